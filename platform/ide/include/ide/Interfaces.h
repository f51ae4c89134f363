// Counted interfaces of the IDE layer: identifiers, IInterface, the reference holder and checked casts.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include <rtl/Exception.h>

// Symbols that a release library or a package offers to others across the shared-object boundary.
#define DUVOLEN_IDE_API __attribute__((visibility("default")))

namespace ToolsAPI {

// The IDE releases that packages are built for; the value is the release's package number.
enum class TIdeRelease : std::int32_t { R2009 = 120, XE = 150, R10_1 = 240 };

// A 128-bit interface identifier.
struct TGUID {
  std::uint32_t D1;
  std::uint16_t D2;
  std::uint16_t D3;
  std::uint8_t D4[8];

  friend constexpr bool operator==(const TGUID& aLeft, const TGUID& aRight) noexcept {
    if (aLeft.D1 != aRight.D1 || aLeft.D2 != aRight.D2 || aLeft.D3 != aRight.D3) {
      return false;
    }
    for (int i = 0; i < 8; ++i) {
      if (aLeft.D4[i] != aRight.D4[i]) {
        return false;
      }
    }
    return true;
  }
};

// The root of every interface. An interface is an abstract class with a static
// `ForRelease(TIdeRelease)` that gives its identifier in that release, and a `Parent` alias naming
// the interface it extends. Counted objects are freed by their last Release, never by delete, so
// destructors are protected throughout.
class IInterface {
public:
  using Parent = void;
  static constexpr TGUID ForRelease(TIdeRelease) noexcept {
    return {0x23FFBC19, 0x3525, 0x44C8, {0xB3, 0xF1, 0x15, 0x83, 0x93, 0xA2, 0x2E, 0x09}};
  }

  // On success stores the object's aIID face in *aObject, counts one reference for it and returns
  // true; otherwise stores nullptr and returns false.
  virtual bool QueryInterface(const TGUID& aIID, void** aObject) noexcept = 0;
  // Both return the count after the change; the Release that returns 0 has freed the object.
  virtual std::int32_t AddRef() noexcept = 0;
  virtual std::int32_t Release() noexcept = 0;

protected:
  virtual ~IInterface() = default;
};

// Holds one counted reference to an interface (nullptr holds none). Built from a raw pointer it
// counts a reference of its own, so a freshly created object (count 0) is kept alive by its first
// holder, as the IDE expects of a new notifier.
template <class I> class TInterfacePtr {
public:
  TInterfacePtr() noexcept = default;
  TInterfacePtr(std::nullptr_t) noexcept {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, I*>>>
  TInterfacePtr(U* aObject) noexcept : mPtr(aObject) {
    if (mPtr != nullptr) {
      mPtr->AddRef();
    }
  }
  TInterfacePtr(const TInterfacePtr& aOther) noexcept : TInterfacePtr(aOther.mPtr) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, I*>>>
  TInterfacePtr(const TInterfacePtr<U>& aOther) noexcept : TInterfacePtr(aOther.get()) {}
  TInterfacePtr(TInterfacePtr&& aOther) noexcept : mPtr(std::exchange(aOther.mPtr, nullptr)) {}
  ~TInterfacePtr() { reset(); }

  TInterfacePtr& operator=(TInterfacePtr aOther) noexcept {
    std::swap(mPtr, aOther.mPtr);
    return *this;
  }

  // Takes over a reference that has already been counted (the result of QueryInterface).
  static TInterfacePtr Adopt(I* aObject) noexcept {
    TInterfacePtr result;
    result.mPtr = aObject;
    return result;
  }

  void reset() noexcept {
    if (I* old = std::exchange(mPtr, nullptr)) {
      old->Release();
    }
  }
  I* get() const noexcept { return mPtr; }
  I* operator->() const noexcept { return mPtr; }
  I& operator*() const noexcept { return *mPtr; }
  explicit operator bool() const noexcept { return mPtr != nullptr; }
  friend bool operator==(const TInterfacePtr& aPtr, std::nullptr_t) noexcept { return aPtr.mPtr == nullptr; }

private:
  I* mPtr = nullptr;
};

// The message of the interface cast error.
inline constexpr const char* IntfNotSupportedMsg = "Interface not supported";

// Asks aObject for the interface aIID without raising; nullptr when it is not offered.
inline void* QueryByIID(IInterface* aObject, const TGUID& aIID) noexcept {
  void* face = nullptr;
  if (aObject == nullptr || !aObject->QueryInterface(aIID, &face)) {
    return nullptr;
  }
  return face;
}

// True when I is J or one of J's ancestors.
template <class I, class J> constexpr bool IsAncestorOrSelf() {
  if constexpr (std::is_same_v<I, J>) {
    return true;
  } else if constexpr (std::is_void_v<typename J::Parent>) {
    return false;
  } else {
    return IsAncestorOrSelf<I, typename J::Parent>();
  }
}

// Looks aIID up along J and its ancestors, using the identifiers of aRelease; on a match stores
// the face of aSelf (a J) for that ancestor.
template <class J> bool FindFace(J* aSelf, TIdeRelease aRelease, const TGUID& aIID, void** aObject) noexcept {
  if (J::ForRelease(aRelease) == aIID) {
    *aObject = aSelf;
    return true;
  }
  if constexpr (std::is_void_v<typename J::Parent>) {
    return false;
  } else {
    return FindFace<typename J::Parent>(aSelf, aRelease, aIID, aObject);
  }
}

// A counted object implementing the interfaces Is... under the identifiers of one release, given at
// run time (the host serves any release) or fixed at compile time (a package, see ToolsAPI.h).
// The count is atomic; the object frees itself when it drops to 0.
template <class... Is> class TInterfacedObject : public Is... {
public:
  static_assert(sizeof...(Is) > 0, "an object implements at least one interface");

  bool QueryInterface(const TGUID& aIID, void** aObject) noexcept override {
    if (aObject == nullptr) {
      return false;
    }
    *aObject = nullptr;
    const TIdeRelease release = InterfaceRelease();
    // The first listed interface answers for IInterface and every ancestor they share.
    const bool found = (FindFace<Is>(static_cast<Is*>(this), release, aIID, aObject) || ...);
    if (found) {
      AddRef();
    }
    return found;
  }
  std::int32_t AddRef() noexcept override { return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }
  std::int32_t Release() noexcept override {
    const std::int32_t left = mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
      delete this;
    }
    return left;
  }
  std::int32_t RefCount() const noexcept { return mRefCount.load(std::memory_order_acquire); }

protected:
  TInterfacedObject() = default;
  ~TInterfacedObject() override = default;
  TInterfacedObject(const TInterfacedObject&) = delete;
  TInterfacedObject& operator=(const TInterfacedObject&) = delete;

  // The release whose identifiers this object answers to.
  virtual TIdeRelease InterfaceRelease() const noexcept = 0;

private:
  std::atomic<std::int32_t> mRefCount{0};
};

} // namespace ToolsAPI
