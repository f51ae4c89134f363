// The root of every proxy: identity on the wire is the proxy's own address; freeing it releases the .NET object.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

namespace Oxbrel::Duvolen {

class TDVStreamReader;
class TDVStreamWriter;

// Selects the constructor that stands for an object that already exists on the .NET side: it sends
// nothing, and the proxy is complete at once.
struct TDVByRef {
  explicit TDVByRef() = default;
};
inline constexpr TDVByRef ByRef{};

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

protected:
  TDVBaseObject();
  virtual ~TDVBaseObject();
  virtual void DVUnlink();

  // A generated constructor's request: mCtorDone is false while "ObjectCreate" is in flight and true
  // once it succeeded. When it raises, the constructor raises and C++ destroys the partly built object
  // without any release request.
  void DVCreate(const std::string& aTypeName, std::int32_t aCtorID, TDVStreamWriter* aParams);

  bool mCtorDone = false;
};

// Memberless base of the typed array proxies; the declared type of System.Array.
class TDVArray : public TDVBaseObject {
public:
  explicit TDVArray(TDVByRef aByRef) : TDVBaseObject(aByRef) {}

protected:
  TDVArray() = default;
};

// The class reference of TDVBaseObject and its descendants, for TDVStreamReader::ReadObject.
struct TDVClassInfo {
  TDVBaseObject* (*NewByRef)(); // a new instance made with the by-reference constructor
  bool IsRoot;                  // TDVBaseObject itself: primitive items are boxed
};
using TDVObjectClass = const TDVClassInfo*;

template <class T>
TDVObjectClass ClassOf() {
  static_assert(std::is_base_of_v<TDVBaseObject, T>);
  static const TDVClassInfo info{[]() -> TDVBaseObject* { return new T(ByRef); },
                                 std::is_same_v<T, TDVBaseObject>};
  return &info;
}

} // namespace Oxbrel::Duvolen
