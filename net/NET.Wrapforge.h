// Proxies of the class generator's assembly Wrapforge: the generator bound to a project, and DelphiIDE.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "NET.Template.h"
#include "NET.mscorlib.h"
#include "Oxbrel.Duvolen.BaseObject.h"

namespace NET::Wrapforge {

using NET::mscorlib::TypeNET;
using Oxbrel::Duvolen::TDVBaseObject;
using Oxbrel::Duvolen::TDVByRef;
using Oxbrel::Duvolen::TDVStreamReader;

// The handler of OnMessage: the text that the class generator reports while it works.
using DelphiIdeWithDvp_MessageEventHandler = std::function<void(const std::string& aMsg)>;

// The class generator for one project's generator file (the project's path with ".dvp").
// clang-format off
class DelphiIdeWithDvp : public TDVBaseObject {
public:
  DelphiIdeWithDvp() = default; // stands for no .NET object; freeing it still sends the release request
  explicit DelphiIdeWithDvp(TDVByRef aByRef) : TDVBaseObject(aByRef) {}
  static std::string DVFullTypeName() { return "Wrapforge.DelphiIdeWithDvp"; }

  void DVFireEvent(std::int32_t aEventID, TDVStreamReader* aParams) override { Kind::EventDispatch(*this, aEventID, aParams, &DelphiIdeWithDvp::DVFireEventOnOnMessage); }
  void DVFireEventOnOnMessage(TDVStreamReader* aParams) { Kind::EventFire(FOnOnMessage, aParams); }
  // The handler is stored after the subscription; set it before calling a member that raises events.
  void OnOnMessageWrite(DelphiIdeWithDvp_MessageEventHandler aHandler) { Kind::EventSet(this, "OnMessage", 0, FOnOnMessage, std::move(aHandler)); }
  const DelphiIdeWithDvp_MessageEventHandler& OnOnMessage() const { return FOnOnMessage; }
  explicit DelphiIdeWithDvp(Kind::TString aProjectPN) { DVCreate("Wrapforge.DelphiIdeWithDvp", Kind::WireID(1948756573), Kind::Params(aProjectPN)); }
  void ShowAllAsms() { Kind::Method<void>(this, "ShowAllAsms", 0); }
  void ShowGacAsms() { Kind::Method<void>(this, "ShowGacAsms", 0); }
  void ShowUserAsms() { Kind::Method<void>(this, "ShowUserAsms", 0); }
  void ShowUsedTypes() { Kind::Method<void>(this, "ShowUsedTypes", 0); }
  bool GetAutoGenerate() { return Kind::Method<bool>(this, "GetAutoGenerate", 0); }
  void SetAutoGenerate(Kind::TBoolean aValue) { Kind::Method<void>(this, "SetAutoGenerate", 2929408139, aValue); }
  void ShowAndGenerate() { Kind::Method<void>(this, "ShowAndGenerate", 0); }
  bool AutoGenerate() { return Kind::Method<bool>(this, "AutoGenerate", 0); }
  std::string ToString() { return Kind::Method<std::string>(this, "ToString", 0); }
  bool Equals(const TDVBaseObject* aObj) { return Kind::Method<bool>(this, "Equals", 1923550299, aObj); }
  std::int32_t GetHashCode() { return Kind::Method<std::int32_t>(this, "GetHashCode", 0); }
  TypeNET* GetType() { return Kind::Method<TypeNET*>(this, "GetType", 0); }

private:
  DelphiIdeWithDvp_MessageEventHandler FOnOnMessage;

protected:
  ~DelphiIdeWithDvp() override = default;
};
// clang-format on

// clang-format off
class DelphiIDE : public TDVBaseObject {
public:
  DelphiIDE() = default; // stands for no .NET object; freeing it still sends the release request
  explicit DelphiIDE(TDVByRef aByRef) : TDVBaseObject(aByRef) {}
  static std::string DVFullTypeName() { return "Wrapforge.DelphiIDE"; }

  std::string ToString() { return Kind::Method<std::string>(this, "ToString", 0); }
  bool Equals(const TDVBaseObject* aObj) { return Kind::Method<bool>(this, "Equals", 1923550299, aObj); }
  std::int32_t GetHashCode() { return Kind::Method<std::int32_t>(this, "GetHashCode", 0); }
  TypeNET* GetType() { return Kind::Method<TypeNET*>(this, "GetType", 0); }

protected:
  ~DelphiIDE() override = default;
};
// clang-format on

// The path of Wrapforge.dll that the unit's start queues for loading: fixed when the unit is built
// (the build's own copy unless configured otherwise); a program or test may replace it before the
// unit starts.
std::string AssemblyPath();
void SetAssemblyPath(const std::string& aPath);

// The unit's start: the version test ("NET.Wrapforge", generated for "2.0.29"), then the assembly
// is queued; a failed test stops the start before anything is queued.
void InitializeUnit();
void FinalizeUnit();

} // namespace NET::Wrapforge
