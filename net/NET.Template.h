// The member template of the generated proxy units: one trait per native type, one function per member kind.
//
// A generated member is one line that names its kind, its wire name, its signature ID and its
// arguments, for instance
//   bool Equals(const TDVBaseObject* aObj) { return Kind::Method<bool>(this, "Equals", 1923550299, aObj); }
// The kinds only arrange the arguments; building the request, the call and the answer are the
// runtime's compiled operations (TRight, TCallRight, the stream reader and writer).
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "Oxbrel.Duvolen.BaseObject.h"
#include "Oxbrel.Duvolen.CallRight.h"
#include "Oxbrel.Duvolen.Right.h"
#include "Oxbrel.Duvolen.Streams.h"

namespace NET::Kind {

using Oxbrel::Duvolen::TCallRight;
using Oxbrel::Duvolen::TDataType;
using Oxbrel::Duvolen::TDVBaseObject;
using Oxbrel::Duvolen::TDVObjectClass;
using Oxbrel::Duvolen::TDVStreamReader;
using Oxbrel::Duvolen::TDVStreamWriter;
using Oxbrel::Duvolen::TRight;

// Signature IDs are written down as the unsigned numbers they are; on the wire each travels as the
// Int32 with the same 32 bits (2929408139 goes out as -1365559157).
constexpr std::int32_t WireID(std::uint32_t aID) noexcept {
  return static_cast<std::int32_t>(aID);
}

// A new box holding a primitive value, for the setters. There is no box for an 8-bit signed value.
TDVBaseObject* NewBox(bool aValue);
TDVBaseObject* NewBox(std::uint8_t aValue);
TDVBaseObject* NewBox(std::int8_t aValue) = delete;
TDVBaseObject* NewBox(std::int16_t aValue);
TDVBaseObject* NewBox(std::uint16_t aValue);
TDVBaseObject* NewBox(std::int32_t aValue);
TDVBaseObject* NewBox(std::uint32_t aValue);
TDVBaseObject* NewBox(std::int64_t aValue);
TDVBaseObject* NewBox(std::uint64_t aValue);
TDVBaseObject* NewBox(float aValue);
TDVBaseObject* NewBox(double aValue);
TDVBaseObject* NewBox(long double aValue);
TDVBaseObject* NewBox(char16_t aValue);
TDVBaseObject* NewBox(const std::string& aValue);

// Reads the one object item of an answer as an instance of aClass (a new proxy made as aClass, an
// existing native object that is one, a box where aClass admits it, or nullptr) and frees the call
// on every path. A new result whose call then fails to close is freed again, so nothing leaks.
TDVBaseObject* TakeObject(TCallRight* aCall, TDVObjectClass aClass);

// Frees aValue when it is a box (a value handed to a setter is consumed then); nothing otherwise.
void ReleaseIfBox(TDVBaseObject* aValue) noexcept;

[[noreturn]] void RaiseInvalidEventIndex();
[[noreturn]] void RaiseUnassignedEvent();
[[noreturn]] void RaiseMissingEventArguments();

// The trait of a native type: its tag, its write, its read and the value a setter hands over.
template <class T, class = void> struct TDVType; // no specialization: a type that the template does not carry

template <class T, std::uint8_t TTag, T (TDVStreamReader::*TRead)()> struct TDVPrimitive {
  static constexpr std::uint8_t Tag = TTag;
  static void Write(TDVStreamWriter& aWriter, const T& aValue) { aWriter.Write(aValue); }
  static T Read(TDVStreamReader& aReader) { return (aReader.*TRead)(); }
  // A result of a fixed-width tag is read in place (see TCallRight::SendAndTakeFixed) from its bits.
  static constexpr bool InPlace = TTag <= Oxbrel::Duvolen::dtInt8 || TTag == Oxbrel::Duvolen::dtChar ||
                                  TTag == Oxbrel::Duvolen::dtBoolean;
  static T FromBits(std::uint64_t aBits) noexcept { return static_cast<T>(aBits); }
  static TDVBaseObject* Value(const T& aValue) { return NewBox(aValue); }
};

template <>
struct TDVType<bool> : TDVPrimitive<bool, Oxbrel::Duvolen::dtBoolean, &TDVStreamReader::ReadBoolean> {};
template <>
struct TDVType<std::uint8_t>
    : TDVPrimitive<std::uint8_t, Oxbrel::Duvolen::dtUInt8, &TDVStreamReader::ReadUInt8> {};
template <>
struct TDVType<std::int8_t> : TDVPrimitive<std::int8_t, Oxbrel::Duvolen::dtInt8, &TDVStreamReader::ReadInt8> {
};
template <>
struct TDVType<std::int16_t>
    : TDVPrimitive<std::int16_t, Oxbrel::Duvolen::dtInt16, &TDVStreamReader::ReadInt16> {};
template <>
struct TDVType<std::uint16_t>
    : TDVPrimitive<std::uint16_t, Oxbrel::Duvolen::dtUInt16, &TDVStreamReader::ReadUInt16> {};
template <>
struct TDVType<std::int32_t>
    : TDVPrimitive<std::int32_t, Oxbrel::Duvolen::dtInt32, &TDVStreamReader::ReadInt32> {};
template <>
struct TDVType<std::uint32_t>
    : TDVPrimitive<std::uint32_t, Oxbrel::Duvolen::dtUInt32, &TDVStreamReader::ReadUInt32> {};
template <>
struct TDVType<std::int64_t>
    : TDVPrimitive<std::int64_t, Oxbrel::Duvolen::dtInt64, &TDVStreamReader::ReadInt64> {};
template <>
struct TDVType<std::uint64_t>
    : TDVPrimitive<std::uint64_t, Oxbrel::Duvolen::dtUInt64, &TDVStreamReader::ReadUInt64> {};
template <>
struct TDVType<float> : TDVPrimitive<float, Oxbrel::Duvolen::dtSingle, &TDVStreamReader::ReadSingle> {};
template <>
struct TDVType<double> : TDVPrimitive<double, Oxbrel::Duvolen::dtDouble, &TDVStreamReader::ReadDouble> {};
template <>
struct TDVType<long double>
    : TDVPrimitive<long double, Oxbrel::Duvolen::dtDecimal, &TDVStreamReader::ReadDecimal> {};
template <>
struct TDVType<char16_t> : TDVPrimitive<char16_t, Oxbrel::Duvolen::dtChar, &TDVStreamReader::ReadChar> {};
template <>
struct TDVType<std::string>
    : TDVPrimitive<std::string, Oxbrel::Duvolen::dtString, &TDVStreamReader::ReadString> {};

// Parameter types. A string literal converts to bool before it converts to std::string, and a char,
// wchar_t, char8_t or char32_t is promoted to a number before it converts to char16_t: with plain
// bool, char16_t and const std::string& parameters such an argument silently reaches another .NET
// overload. So a member's Boolean parameter takes exactly a bool, its Char parameter exactly a
// char16_t (a .NET Char is one UTF-16 unit; every other character type is refused), its String
// parameter a std::string or a C string. A number parameter takes exactly its own type where
// another overload takes a Boolean or a Char at the same place (Append(true) must not be
// promoted to Append(Int32)); elsewhere it converts as usual.
template <class T>
concept RefusedCharacter = std::same_as<T, char> || std::same_as<T, wchar_t> || std::same_as<T, char8_t> ||
    std::same_as<T, char32_t>;
template <class T>
concept CString = (std::same_as<std::decay_t<T>, const char*>) || (std::same_as<std::decay_t<T>, char*>);
template <class T, class TNumber>
concept Exactly = std::same_as<T, TNumber>;

class TBoolean {
public:
  template <std::same_as<bool> T> constexpr TBoolean(T aValue) noexcept : mValue(aValue) {}
  constexpr operator bool() const noexcept { return mValue; }

private:
  bool mValue;
};

class TChar {
public:
  template <std::same_as<char16_t> T> constexpr TChar(T aValue) noexcept : mValue(aValue) {}
  template <RefusedCharacter T> TChar(T aValue) = delete; // write a .NET Char as char16_t: u'x'
  constexpr operator char16_t() const noexcept { return mValue; }

private:
  char16_t mValue;
};

// Refers to the caller's std::string, or holds a copy of a C string, until the call is done.
class TString {
public:
  TString(const std::string& aValue) noexcept : mValue(&aValue) {}
  template <CString T> TString(const T& aValue) : mValue(&mCopy), mCopy(aValue) {}
  TString(const TString&) = delete;
  TString& operator=(const TString&) = delete;
  operator const std::string&() const noexcept { return *mValue; }

private:
  const std::string* mValue;
  std::string mCopy;
};

// The parameter type of a member that takes a T (the arrays' element parameters).
template <class T> struct TParam { using Type = T; };
template <> struct TParam<bool> { using Type = TBoolean; };
template <> struct TParam<char16_t> { using Type = TChar; };
template <> struct TParam<std::string> { using Type = TString; };
template <class T> using Param = typename TParam<T>::Type;

// A parameter type travels as the value it holds.
template <> struct TDVType<TBoolean> : TDVType<bool> {};
template <> struct TDVType<TChar> : TDVType<char16_t> {};
template <> struct TDVType<TString> : TDVType<std::string> {};

// Enumerations and flag types travel as the Int32 of their value, zero-extended from their width;
// a result keeps only as many low bits as the type is wide (a one-byte enumeration of 300 is 44).
template <class T> struct TDVType<T, std::enable_if_t<std::is_enum_v<T>>> {
  using TBits = std::make_unsigned_t<std::underlying_type_t<T>>;
  static_assert(sizeof(TBits) <= sizeof(std::int32_t), "an enumeration travels as one Int32");
  static constexpr std::uint8_t Tag = Oxbrel::Duvolen::dtInt32;
  static void Write(TDVStreamWriter& aWriter, T aValue) {
    aWriter.Write(static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<TBits>(aValue))));
  }
  static T Read(TDVStreamReader& aReader) { return static_cast<T>(static_cast<TBits>(aReader.ReadInt32())); }
  static constexpr bool InPlace = true;
  static T FromBits(std::uint64_t aBits) noexcept {
    return static_cast<T>(static_cast<TBits>(static_cast<std::uint32_t>(aBits)));
  }
  static TDVBaseObject* Value(T aValue) {
    return NewBox(static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<TBits>(aValue))));
  }
};

// Proxies (and boxes, and nil) travel as object items; a setter hands over the object itself. A
// result is read by TakeObject and really is an object of the declared class.
template <class T> struct TDVType<T*> {
  static void Write(TDVStreamWriter& aWriter, const T* aValue) {
    aWriter.Write(static_cast<const TDVBaseObject*>(aValue));
  }
  static TDVBaseObject* Value(T* aValue) { return const_cast<std::remove_cv_t<T>*>(aValue); }
};

// A constructor's arguments, written by their types' traits, in order, straight into its creation
// request (see TDVBaseObject::DVCreate); they refer to the constructor's own parameters.
template <class... TArgs> class TArguments {
public:
  explicit TArguments(const TArgs&... aArgs) noexcept : mArgs(aArgs...) {}
  TArguments(const TArguments&) = delete;
  TArguments& operator=(const TArguments&) = delete;
  operator Oxbrel::Duvolen::TDVArguments() const noexcept { return {&WriteAll, this}; }

private:
  static void WriteAll(TDVStreamWriter& aWriter, const void* aSelf) {
    std::apply([&](const TArgs&... aArgs) { (TDVType<TArgs>::Write(aWriter, aArgs), ...); },
               static_cast<const TArguments*>(aSelf)->mArgs);
  }
  std::tuple<const TArgs&...> mArgs;
};

// The parameters of a constructor: nullptr without parameters (an empty list), else its arguments.
template <class... TArgs> auto Params(const TArgs&... aArgs) {
  if constexpr (sizeof...(TArgs) == 0) {
    return nullptr;
  } else {
    return TArguments<TArgs...>(aArgs...);
  }
}

// Reads a member's one result from a call that it owns and frees the call on every path; a
// procedure (void) frees it at once.
template <class R> R Take(TCallRight* aCall) {
  if constexpr (std::is_void_v<R>) {
    aCall->Free();
  } else if constexpr (std::is_pointer_v<R>) {
    using TClass = std::remove_cv_t<std::remove_pointer_t<R>>;
    return static_cast<R>(TakeObject(aCall, Oxbrel::Duvolen::ClassOf<TClass>()));
  } else {
    R value{};
    try {
      value = TDVType<R>::Read(aCall->Answer());
    } catch (...) {
      Oxbrel::Duvolen::FreeAfterError(aCall);
      throw;
    }
    aCall->Free();
    return value;
  }
}

// A result type read in place from the answer: a fixed-width primitive or an enumeration.
template <class R> constexpr bool InPlace() {
  if constexpr (std::is_void_v<R> || std::is_pointer_v<R>) {
    return false;
  } else {
    return TDVType<R>::InPlace;
  }
}

// A method's result: sent, read and the call freed.
template <class R> R EndMethod(TCallRight* aCall) {
  if constexpr (InPlace<R>()) {
    return TDVType<R>::FromBits(Oxbrel::Duvolen::EndMethodCallFixed(aCall, TDVType<R>::Tag));
  } else {
    return Take<R>(Oxbrel::Duvolen::EndMethodCall(aCall));
  }
}

// A property reader's result: sent, read and the call freed.
template <class R> R EndPropGet(TCallRight* aCall) {
  if constexpr (InPlace<R>()) {
    return TDVType<R>::FromBits(Oxbrel::Duvolen::EndGetPropValueFixed(aCall, TDVType<R>::Tag));
  } else {
    return Take<R>(Oxbrel::Duvolen::EndGetPropValue(aCall));
  }
}

// The type name that a static member sends: taken from the class once, as every class answers its
// own constant name; each class (a descendant too) has a name of its own here.
template <class TClass> const std::string& TypeName() {
  static const std::string name = TClass::DVFullTypeName();
  return name;
}

// Writes a member's arguments straight into the request that Begin... opened, each by its type's
// trait; a failing write frees the call, which has sent nothing.
template <class... TArgs> TCallRight* Arguments(TCallRight* aCall, const TArgs&... aArgs) {
  if constexpr (sizeof...(TArgs) > 0) {
    try {
      TDVStreamWriter& writer = *aCall->Params();
      (TDVType<TArgs>::Write(writer, aArgs), ...);
    } catch (...) {
      Oxbrel::Duvolen::FreeAfterError(aCall);
      throw;
    }
  }
  return aCall;
}

// Member kinds. Every kind sends exactly one request.

// A method: the proxy as target, no type name.
template <class R, class... TArgs>
R Method(const TDVBaseObject* aSelf, std::string_view aName, std::uint32_t aID, const TArgs&... aArgs) {
  using namespace Oxbrel::Duvolen;
  return EndMethod<R>(Arguments(BeginMethodCall(aSelf, {}, aName, WireID(aID)), aArgs...));
}

// A static method: no target; the type name of TSelf, the class through which it is called.
template <class R, class TSelf, class... TArgs>
R StaticMethod(std::string_view aName, std::uint32_t aID, const TArgs&... aArgs) {
  using namespace Oxbrel::Duvolen;
  const std::string& typeName = TypeName<TSelf>();
  return EndMethod<R>(Arguments(BeginMethodCall(nullptr, typeName, aName, WireID(aID)), aArgs...));
}

// A property reader; an indexed one sends its index values as the parameter list.
template <class R, class... TIndex>
R PropGet(const TDVBaseObject* aSelf, std::string_view aName, const TIndex&... aIndex) {
  using namespace Oxbrel::Duvolen;
  return EndPropGet<R>(Arguments(BeginGetPropValue(aSelf, {}, aName), aIndex...));
}

// A class-level property reader: no target; always the declaring class's type name.
template <class R, class TDeclaring> R StaticPropGet(std::string_view aName) {
  using namespace Oxbrel::Duvolen;
  return EndPropGet<R>(BeginGetPropValue(nullptr, TypeName<TDeclaring>(), aName));
}

// A property writer: always a writer (holding the index values, if any), then the new value in a
// box of its type. The operation frees both on every path; on the wire the value precedes the list.
template <class TValue, class... TIndex>
void PropSet(TDVBaseObject* aSelf, std::string_view aName, const TValue& aValue, const TIndex&... aIndex) {
  auto* params = new TDVStreamWriter;
  TDVBaseObject* value = nullptr;
  try {
    (TDVType<TIndex>::Write(*params, aIndex), ...);
    value = TDVType<TValue>::Value(aValue);
  } catch (...) {
    delete params;
    throw;
  }
  TRight::SetPropValue(aSelf, {}, aName, value, params);
}

// A static field reader: no target; the declaring class's type name.
template <class R, class TDeclaring> R StaticFieldGet(std::string_view aName) {
  return Take<R>(TRight::GetFieldValue(nullptr, TypeName<TDeclaring>(), aName));
}

// A static field writer: a primitive goes boxed (the operation frees the box), an object as itself
// (the operation frees it only when it is a box).
template <class TDeclaring, class TValue> void StaticFieldSet(std::string_view aName, const TValue& aValue) {
  TDVBaseObject* value = TDVType<TValue>::Value(aValue);
  const std::string* typeName = nullptr;
  try {
    typeName = &TypeName<TDeclaring>();
  } catch (...) {
    ReleaseIfBox(value);
    throw;
  }
  TRight::SetFieldValue(nullptr, *typeName, aName, value);
}

// An event writer: subscribes first, then stores the handler; a failed subscription keeps the old one.
template <class THandler>
void EventSet(const TDVBaseObject* aSelf, std::string_view aName, std::int32_t aIndex, THandler& aField,
              THandler aHandler) {
  TRight::SetEvent(aSelf, aName, aIndex);
  aField = std::move(aHandler);
}

// An event's fire method: no handler raises before anything is read; otherwise the delegate's
// arguments are read in order, one typed read each, and the handler is called once with them.
template <class... TArgs>
void EventFire(const std::function<void(TArgs...)>& aHandler, TDVStreamReader* aParams) {
  if (!aHandler) {
    RaiseUnassignedEvent();
  }
  if constexpr (sizeof...(TArgs) > 0) {
    if (aParams == nullptr) {
      RaiseMissingEventArguments();
    }
    // Braced initialization reads the arguments left to right.
    std::tuple<std::decay_t<TArgs>...> args{TDVType<std::decay_t<TArgs>>::Read(*aParams)...};
    // A copy: the handler may write its own event property while it runs.
    const std::function<void(TArgs...)> handler = aHandler;
    std::apply(handler, args);
  } else {
    const std::function<void(TArgs...)> handler = aHandler;
    handler();
  }
}

// DVFireEvent of a class with events: the event index selects the fire method, in the order given.
template <class TProxy, class... TFire>
void EventDispatch(TProxy& aSelf, std::int32_t aEventID, TDVStreamReader* aParams, TFire... aFire) {
  std::int32_t index = 0;
  const bool fired = ((index++ == aEventID ? ((aSelf.*aFire)(aParams), true) : false) || ...);
  if (!fired) {
    RaiseInvalidEventIndex();
  }
}

// A generated unit's start: the test that it was generated for this runtime's version, then the
// unit's own work (queueing its assembly). It runs once; a failed test leaves it not done and
// raises to whoever starts the program. Finishing the unit lets a later start run it again.
class TDVUnitStart {
public:
  constexpr TDVUnitStart(const char* aUnitName, const char* aGeneratedFor) noexcept
      : mUnitName(aUnitName), mGeneratedFor(aGeneratedFor) {}
  TDVUnitStart(const TDVUnitStart&) = delete;
  TDVUnitStart& operator=(const TDVUnitStart&) = delete;

  void Run(const std::function<void()>& aUnitWork = {});
  void Finish() noexcept;

private:
  const char* mUnitName;
  const char* mGeneratedFor;
  std::mutex mLock;
  bool mDone = false;
};

} // namespace NET::Kind
