// Proxies of mscorlib: System.Object, the typed arrays, StringBuilder, DateTime and Type.
#pragma once

#include <cstdint>
#include <string>

#include "Oxbrel.Duvolen.BaseObject.h"

namespace NET::mscorlib {

using Oxbrel::Duvolen::TDVArray;
using Oxbrel::Duvolen::TDVBaseObject;
using Oxbrel::Duvolen::TDVByRef;

// The proxy of System.Object.
class TDVObject : public TDVBaseObject {
public:
  TDVObject(); // sends "ObjectCreate" for System.Object
  explicit TDVObject(TDVByRef aByRef) : TDVBaseObject(aByRef) {}
  static std::string DVFullTypeName() { return "System.Object"; }
  // The members of System.Object follow with the member template.
};

// The declared type of every .NET type without a proxy of its own.
class Unreferenced : public TDVObject {
public:
  using TDVObject::TDVObject;
};

void InitializeUnit();
void FinalizeUnit();

} // namespace NET::mscorlib
