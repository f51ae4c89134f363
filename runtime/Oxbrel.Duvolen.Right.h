// The named remote operations of the .NET side, one static method each.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Oxbrel::Duvolen {

class TDVBaseObject;
class TDVStreamWriter;
class TCallRight;

// A writer handed over as aParams is freed by the operation on every path; SetPropValue and
// SetFieldValue also free aObj and aValue when they are boxes. A returned TCallRight is the caller's.
class TRight {
public:
  TRight() = delete;

  // Bridge management.
  static std::string GetAsmVersion(const std::string& aPath);
  static std::int32_t Ping();
  static void SetUserPath(const std::string& aPath);
  static void SetEventHandler(const void* aCallback);
  static void LoadAssembly(const std::string& aAsmPathName);
  static void LoadAssemblyFromGAC(const std::string& aAsmName);

  // Objects.
  static void ObjectCreate(TDVBaseObject* aObj, std::string_view aTypeName, std::int32_t aCtorID,
                           TDVStreamWriter* aParams);
  static void ObjectDestroy(TDVBaseObject* aObject);
  static void LinkDelphiObject(std::uint64_t aID, TDVBaseObject* aObj);
  static TCallRight* MethodCall(const TDVBaseObject* aObj, std::string_view aClassName,
                                std::string_view aMethodName, std::int32_t aMethodID,
                                TDVStreamWriter* aParams);
  static TCallRight* GetPropValue(const TDVBaseObject* aObj, std::string_view aClassName,
                                  std::string_view aPropName, TDVStreamWriter* aParams);
  static TCallRight* GetFieldValue(const TDVBaseObject* aObj, std::string_view aClassName,
                                   std::string_view aPropName);
  static void SetPropValue(TDVBaseObject* aObj, std::string_view aClassName, std::string_view aPropName,
                           TDVBaseObject* aValue, TDVStreamWriter* aParams);
  static void SetFieldValue(TDVBaseObject* aObj, std::string_view aClassName, std::string_view aPropName,
                            TDVBaseObject* aValue);
  static void SetEvent(const TDVBaseObject* aObj, std::string_view aEventName, std::int32_t aEventIdx);
  static void CopyFromDelphiArray(const void* aSrc, std::int32_t aSrcLength, const TDVBaseObject* aDest,
                                  std::int32_t aSrcStart, std::int32_t aDestStart, std::int32_t aLength);
  static void CopyToDelphiArray(const TDVBaseObject* aSrc, void* aDest, std::int32_t aDestLength,
                                std::int32_t aSrcStart, std::int32_t aDestStart, std::int32_t aLength);
  static TDVBaseObject* ObjectMatch(std::int32_t aTempObjID);
  static void ObjectTransform(std::int32_t aTempObjID, const TDVBaseObject* aObject);

  // Local test run by each generated unit's initialization; sends nothing.
  static void CheckVersion(const std::string& aUnitName, const std::string& aUnitVer);
};

// The member requests of the proxy template in two steps, so that the arguments go straight into
// the request: Begin... makes the call with the leading items and the opened argument list, the
// template writes the arguments to Params(), End... closes the list and sends. Each frees the call
// when it raises. TRight::MethodCall and TRight::GetPropValue are these with a list copied between.
TCallRight* BeginMethodCall(const TDVBaseObject* aObj, std::string_view aClassName,
                            std::string_view aMethodName, std::int32_t aMethodID);
TCallRight* EndMethodCall(TCallRight* aCall);
TCallRight* BeginGetPropValue(const TDVBaseObject* aObj, std::string_view aClassName,
                              std::string_view aPropName);
TCallRight* EndGetPropValue(TCallRight* aCall);
// End... with the one result of a fixed-width type (aTag an integer, Char or Boolean tag) read at
// once and the call freed on every path: the value's bits, zero-extended. The errors are those of
// End... followed by the read and the release.
std::uint64_t EndMethodCallFixed(TCallRight* aCall, std::uint8_t aTag);
std::uint64_t EndGetPropValueFixed(TCallRight* aCall, std::uint8_t aTag);

} // namespace Oxbrel::Duvolen
