// Project lookup through the IDE's services, the project's generator file, and generator creation.
#pragma once

#include <string>

#include <ide/ToolsAPI.h>

namespace NET::Wrapforge {
class DelphiIdeWithDvp;
}

namespace IDEIntegration {

// The extension of a project's generator file.
inline constexpr const char* DvpExt = ".dvp";

class TDVOTAPI {
public:
  TDVOTAPI() = delete;

  // The first open module that is a project group, or nullptr.
  static ToolsAPI::TInterfacePtr<ToolsAPI::IOTAProjectGroup> GetProjectGroup();
  // The open group's active project (nullptr when that call raises), else the first open project.
  static ToolsAPI::TInterfacePtr<ToolsAPI::IOTAProject> GetCurrentProject();
  // The current project's generator file, or "" without a current project.
  static std::string GetDvpPN();
  // A new generator proxy for the generator file aProject ("" looks the current project's up
  // first). The caller owns the result and frees it with Free().
  static NET::Wrapforge::DelphiIdeWithDvp* GetDvGen(const std::string& aProject);
};

// The generator file of a project file: its extension replaced by ".dvp".
std::string DvpPathOf(const std::string& aProjectFileName);

} // namespace IDEIntegration
