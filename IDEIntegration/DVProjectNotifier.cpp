// A project notifier that reports renamed modules in a message box; nothing creates or registers it.
#include "DVProjectNotifier.h"

#include <utility>

#include <ide/Dialogs.h>

namespace IDEIntegration {

TDVProjectNotifier::TDVProjectNotifier(ToolsAPI::TInterfacePtr<ToolsAPI::IOTAProject> aProject,
                                       std::string aFileName)
    : mProject(std::move(aProject)), mFileName(std::move(aFileName)) {}

void TDVProjectNotifier::ModuleRenamed(const std::string& aNewName) {
  Vcl::ShowMessage(aNewName);
}

void TDVProjectNotifier::ModuleAdded(const std::string& /*aFileName*/) {}

void TDVProjectNotifier::ModuleRemoved(const std::string& /*aFileName*/) {}

void TDVProjectNotifier::ModuleRenamed(const std::string& aOldName, const std::string& aNewName) {
  Vcl::ShowMessage(aOldName + "\r\n" + aNewName);
}

} // namespace IDEIntegration
