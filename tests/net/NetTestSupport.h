// Shared helpers of the proxy tests: items of every native type, answers, and result rendering.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "NET.Wrapforge.h"
#include "NET.mscorlib.h"
#include "ObjectTestSupport.h"

namespace net_test {

using namespace objects_test;
using namespace NET::mscorlib;
using NET::Wrapforge::DelphiIDE;
using NET::Wrapforge::DelphiIdeWithDvp;

// The item that the runtime's own writer makes for a value of exactly this type.
template <class T> std::string Item(const T& aValue) {
  TDVStreamWriter writer;
  writer.Write(aValue);
  return WrittenBytes(writer);
}

inline std::string Null() {
  return Hex("CF");
}

// The request items of a member that sends its parameter list, from the target on.
inline std::string Target(const TDVBaseObject* aSelf) {
  return aSelf == nullptr ? Null() : Ref(aSelf);
}
inline std::string List(const std::string& aItems) {
  return Hex("CD") + aItems + Hex("00");
}

// Answers: a method's value follows the answer's list tag; a property's or field's stands alone.
inline void QueueMethodAnswer(const std::string& aItem) {
  QueueBytes("MethodCall", Hex("CD") + aItem + Hex("00 00"));
}

// A .NET object that has no proxy yet.
inline std::string NetObject(std::uint64_t aID = 0x51) {
  return Hex("CE") + LE64(aID);
}

// Renders a member's result; an object result tells whether it was made as the declared class and
// is freed (when new), so each row leaves nothing behind.
inline std::string Render(bool aValue) {
  return aValue ? "true" : "false";
}
inline std::string Render(const std::string& aValue) {
  return "\"" + aValue + "\"";
}
template <class T>
requires std::is_arithmetic_v<T> std::string Render(T aValue) {
  std::ostringstream text;
  if constexpr (std::is_floating_point_v<T>) {
    text << static_cast<long double>(aValue);
  } else {
    text << static_cast<long long>(aValue) << (std::is_unsigned_v<T> ? "u" : "");
  }
  return text.str();
}
template <class T>
requires std::is_enum_v<T> std::string Render(T aValue) {
  return "enum " + std::to_string(static_cast<std::uint64_t>(
                       static_cast<std::make_unsigned_t<std::underlying_type_t<T>>>(aValue)));
}
template <class T> std::string Render(T* aValue) {
  if (aValue == nullptr) {
    return "nil";
  }
  const std::string text =
      typeid(*aValue) == typeid(T) ? "new, as declared" : std::string("new, as ") + typeid(*aValue).name();
  aValue->Free();
  return text;
}

// For each result type: the answer item the double hands back, and how the result must render.
template <class R> struct TSample;
template <class T, T Value> struct TValueSample {
  static std::string Answer() { return Item(Value); }
  static std::string Expected() { return Render(Value); }
};
template <> struct TSample<bool> : TValueSample<bool, true> {};
template <> struct TSample<std::uint8_t> : TValueSample<std::uint8_t, 200> {};
template <> struct TSample<std::int8_t> : TValueSample<std::int8_t, -2> {};
template <> struct TSample<std::int16_t> : TValueSample<std::int16_t, -300> {};
template <> struct TSample<std::uint16_t> : TValueSample<std::uint16_t, 60000> {};
template <> struct TSample<std::int32_t> : TValueSample<std::int32_t, -123456> {};
template <> struct TSample<std::uint32_t> : TValueSample<std::uint32_t, 3000000000u> {};
template <> struct TSample<std::int64_t> : TValueSample<std::int64_t, -5000000000> {};
template <> struct TSample<std::uint64_t> : TValueSample<std::uint64_t, 10000000000000000000u> {};
// clang takes no floating-point template arguments yet: those values come from a function.
template <class T, T (*TValue)()> struct TFunctionSample {
  static std::string Answer() { return Item(TValue()); }
  static std::string Expected() { return Render(TValue()); }
};
constexpr float SingleSample() {
  return 1.5f;
}
constexpr double DoubleSample() {
  return 2.25;
}
constexpr long double DecimalSample() {
  return 3.5L;
}
template <> struct TSample<float> : TFunctionSample<float, &SingleSample> {};
template <> struct TSample<double> : TFunctionSample<double, &DoubleSample> {};
template <> struct TSample<long double> : TFunctionSample<long double, &DecimalSample> {};
template <> struct TSample<char16_t> : TValueSample<char16_t, u'Z'> {};
template <> struct TSample<std::string> {
  static std::string Answer() { return Item(std::string("r")); }
  static std::string Expected() { return Render(std::string("r")); }
};
// Enumerations get an Int32 with bits above the low byte: a one-byte type keeps only 0x2C.
template <class E>
requires std::is_enum_v<E>
struct TSample<E> {
  static std::string Answer() { return Int32(0x0102032C); }
  static std::string Expected() { return Render(static_cast<E>(sizeof(E) == 1 ? 0x2C : 0x0102032C)); }
};
template <class T> struct TSample<T*> {
  static std::string Answer() { return NetObject(); }
  static std::string Expected() { return "new, as declared"; }
};
template <> struct TSample<void> {
  static std::string Answer() { return {}; }
  static std::string Expected() { return "done"; }
};

// Runs a member and renders what it returned.
template <class F> std::string RunAndRender(F& aCall) {
  if constexpr (std::is_void_v<decltype(aCall())>) {
    aCall();
    return "done";
  } else {
    return Render(aCall());
  }
}

} // namespace net_test
