// The root of every proxy: identity on the wire is the proxy's own address; freeing it releases the .NET
// object.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

namespace Oxbrel::Duvolen {

class TBox;
class TCallRight;
class TDVStreamReader;
class TDVStreamWriter;

// Selects the constructor that stands for an object that already exists on the .NET side: it sends
// nothing, and the proxy is complete at once.
struct TDVByRef {
  explicit TDVByRef() = default;
};
inline constexpr TDVByRef ByRef{};

// A constructor's arguments, written by Write (given Context) straight into the creation request,
// inside its parameter list.
struct TDVArguments {
  void (*Write)(TDVStreamWriter& aWriter, const void* aContext);
  const void* Context;
};

class TDVBaseObject {
public:
  explicit TDVBaseObject(TDVByRef);
  TDVBaseObject(const TDVBaseObject&) = delete;
  TDVBaseObject& operator=(const TDVBaseObject&) = delete;

  // Releases the .NET object through DVUnlink of the full dynamic type, then the native instance.
  // The native instance goes also when the release request fails; that error then reaches the caller.
  void Free();

  // The .NET full type name of the class; every generated class hides it with its own literal.
  static std::string DVFullTypeName() { return {}; }
  virtual void DVFireEvent(std::int32_t aEventID, TDVStreamReader* aParams);

  bool CtorDone() const noexcept { return mCtorDone; }

  // The object as a box, or nullptr: the test that every object item makes, without a cast.
  virtual const TBox* DVAsBox() const noexcept { return nullptr; }

  // Native instances (proxies and boxes) alive in the process: a diagnostic for ownership checks.
  static std::int64_t LiveInstances() noexcept;

protected:
  // Sends nothing; the proxy counts as complete once built, so freeing it sends the release request.
  TDVBaseObject();
  virtual ~TDVBaseObject();
  virtual void DVUnlink();

  // A generated constructor's request: mCtorDone is false while "ObjectCreate" is in flight and true
  // once it succeeded. When it raises, the constructor raises and C++ destroys the partly built object
  // without any release request; only when the object was made and its answer failed to close is it
  // released again first.
  void DVCreate(std::string_view aTypeName, std::int32_t aCtorID, TDVStreamWriter* aParams);
  // The same request with the arguments written in place: no parameter writer is made. A failing
  // write raises before anything is sent.
  void DVCreate(std::string_view aTypeName, std::int32_t aCtorID, const TDVArguments& aArguments);

  bool mCtorDone = false;

private:
  // Closes the answer of a creation request that was sent and marks the proxy complete.
  void DVCreated(TCallRight* aCall);

  // The reader makes proxies for .NET-born objects and discards one, unreleased, whose link failed.
  friend class TDVStreamReader;
};

// The identity of a native object on the wire: its whole address in the 8-byte payload (a build with
// narrower addresses zero-extends it and takes the low bits back).
inline std::uint64_t IdentityOf(const TDVBaseObject* aObject) noexcept {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(aObject));
}
inline TDVBaseObject* ObjectOfIdentity(std::uint64_t aIdentity) noexcept {
  return reinterpret_cast<TDVBaseObject*>(static_cast<std::uintptr_t>(aIdentity));
}

// Memberless base of the typed array proxies; the declared type of System.Array.
class TDVArray : public TDVBaseObject {
public:
  explicit TDVArray(TDVByRef aByRef) : TDVBaseObject(aByRef) {}

protected:
  TDVArray() = default;
};

// The class reference of TDVBaseObject and its descendants, for TDVStreamReader::ReadObject.
struct TDVClassInfo {
  TDVBaseObject* (*NewByRef)();             // a new instance made with the by-reference constructor
  bool IsRoot;                              // TDVBaseObject itself: primitive items are boxed
  bool (*IsInstance)(const TDVBaseObject*); // the object is of this class or a descendant
};
using TDVObjectClass = const TDVClassInfo*;

template <class T> TDVObjectClass ClassOf() {
  static_assert(std::is_base_of_v<TDVBaseObject, T>);
  static const TDVClassInfo info{[]() -> TDVBaseObject* { return new T(ByRef); },
                                 std::is_same_v<T, TDVBaseObject>,
                                 [](const TDVBaseObject* aObject) {
                                   // An object of exactly the class needs no walk through the hierarchy.
                                   return aObject != nullptr && (typeid(*aObject) == typeid(T) ||
                                                                 dynamic_cast<const T*>(aObject) != nullptr);
                                 }};
  return &info;
}

// The creation and the link requests, sent and handed over open, so that the proxy root and the
// reader can tell a refused request from one whose answer only failed to close. TRight::ObjectCreate
// and TRight::LinkDelphiObject are these requests with the call freed at once; aParams is freed on
// every path.
TCallRight* OpenObjectCreate(TDVBaseObject* aObj, std::string_view aTypeName, std::int32_t aCtorID,
                             TDVStreamWriter* aParams);
TCallRight* OpenObjectCreate(TDVBaseObject* aObj, std::string_view aTypeName, std::int32_t aCtorID,
                             const TDVArguments& aArguments);
TCallRight* OpenLinkDelphiObject(std::uint64_t aID, TDVBaseObject* aObj);

// Reads one object item as a result declared with the class aClass. A new proxy for a .NET-born
// object is made as aClass; a null item gives nullptr. A primitive item becomes a new box and a
// reference names an existing native object; either is returned only when it is an instance of
// aClass. Otherwise EDVException "Object does not fit the declared class." is raised, a new box is
// freed again and the item is left in the stream, so nothing is lost.
TDVBaseObject* ReadResultObject(TDVStreamReader& aReader, TDVObjectClass aClass);

// Reads the one object item of aCall's answer with ReadResultObject and frees the call on every
// path. A new result (a linked proxy or a box) whose call then fails to close is freed again, so
// the error reaches the caller and nothing is left behind.
TDVBaseObject* TakeResultObject(TCallRight* aCall, TDVObjectClass aClass);

// The typed form of ReadResultObject: the result really is a T (or nullptr).
template <class T> T* ReadResultAs(TDVStreamReader& aReader) {
  return static_cast<T*>(ReadResultObject(aReader, ClassOf<T>()));
}

} // namespace Oxbrel::Duvolen
