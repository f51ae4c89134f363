// Project lookup through the IDE's services, the project's generator file, and generator creation.
#include "DVOTAPI.h"

#include <NET.Wrapforge.h>
#include <rtl/Exception.h>

#include "DVLog.h"
#include "DVPaths.h"

namespace IDEIntegration {

using namespace ToolsAPI;

namespace {

// Guards against a host that does not offer its services. Each check carries a fixed line number,
// so that a failure report names the same check in every build.
void AssertAssigned(const void* aPointer, int aLine) {
  if (aPointer == nullptr) {
    throw rtl::EAssertionFailed("Assertion failure (IDEIntegration\\DVOTAPI, line " + std::to_string(aLine) +
                                ")");
  }
}

// The first open module that supports I, or nullptr.
template <class I> TInterfacePtr<I> FirstModuleOf(int aServicesLine, int aCastLine) {
  AssertAssigned(BorlandIDEServices, aServicesLine);
  const TInterfacePtr<IOTAModuleServices> modules = InterfaceCast<IOTAModuleServices>(BorlandIDEServices);
  AssertAssigned(modules.get(), aCastLine);
  TInterfacePtr<I> found;
  const std::int32_t count = modules->ModuleCount();
  for (std::int32_t i = 0; i < count; ++i) {
    if (Supports<I>(modules->Modules(i), found)) {
      return found;
    }
  }
  return nullptr;
}

} // namespace

std::string DvpPathOf(const std::string& aProjectFileName) {
  return ChangeFileExt(aProjectFileName, DvpExt);
}

TInterfacePtr<IOTAProjectGroup> TDVOTAPI::GetProjectGroup() {
  return FirstModuleOf<IOTAProjectGroup>(91, 94);
}

TInterfacePtr<IOTAProject> TDVOTAPI::GetCurrentProject() {
  TDVLog::Enter("OtaGetCurrentProject");
  TInterfacePtr<IOTAProject> result;
  const TInterfacePtr<IOTAProjectGroup> group = GetProjectGroup();
  if (!group) {
    result = FirstModuleOf<IOTAProject>(62, 64);
  } else {
    try {
      result = group->ActiveProject();
    } catch (...) {
      // A group that cannot name its active project leaves no current project.
      result = nullptr;
    }
  }
  TDVLog::Exit("OtaGetCurrentProject");
  return result;
}

std::string TDVOTAPI::GetDvpPN() {
  std::string result;
  const TInterfacePtr<IOTAProject> project = GetCurrentProject();
  if (project) {
    result = DvpPathOf(project->FileName());
  }
  TDVLog::Log("  GetDvpPN: " + result, "  ");
  return result;
}

NET::Wrapforge::DelphiIdeWithDvp* TDVOTAPI::GetDvGen(const std::string& aProject) {
  std::string project = aProject;
  TDVLog::Log("  GetDvGen: " + project, "  ");
  if (project.empty()) {
    TDVLog::Log("    Getting active project.", "  ");
    project = GetDvpPN();
    TDVLog::Log("    Got: " + project, "  ");
  }
  TDVLog::Log("  DelphiIDE.Create", "  ");
  return new NET::Wrapforge::DelphiIdeWithDvp(project);
}

} // namespace IDEIntegration
