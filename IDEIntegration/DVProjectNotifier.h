// A project notifier that reports renamed modules in a message box; nothing creates or registers it.
#pragma once

#include <string>

#include <ide/ToolsAPI.h>

namespace IDEIntegration {

class TDVProjectNotifier final : public ToolsAPI::TModuleNotifierObject<ToolsAPI::IOTAProjectNotifier> {
public:
  TDVProjectNotifier(ToolsAPI::TInterfacePtr<ToolsAPI::IOTAProject> aProject, std::string aFileName);

  void ModuleRenamed(const std::string& aNewName) override;
  void ModuleAdded(const std::string& aFileName) override;
  void ModuleRemoved(const std::string& aFileName) override;
  void ModuleRenamed(const std::string& aOldName, const std::string& aNewName) override;

  const ToolsAPI::TInterfacePtr<ToolsAPI::IOTAProject>& Project() const noexcept { return mProject; }
  const std::string& FileName() const noexcept { return mFileName; }

private:
  ~TDVProjectNotifier() override = default;

  ToolsAPI::TInterfacePtr<ToolsAPI::IOTAProject> mProject;
  std::string mFileName;
};

} // namespace IDEIntegration
