// The compile hook: before each compile, the class generator regenerates the project's units.
#pragma once

#include <string>

#include <ide/ToolsAPI.h>

namespace IDEIntegration {

// Registered once per package load; the IDE holds it until RemoveNotifier, and calls it on its main
// thread. OnMsg runs on whichever thread delivers the generator's message events.
class TDVIdeNotifier final : public ToolsAPI::TNotifierObject<ToolsAPI::IOTAIDENotifier> {
public:
  TDVIdeNotifier() = default;

  // Returns at once: writes nothing and leaves aCancel as it came.
  void FileNotification(ToolsAPI::TOTAFileNotification aNotifyCode, const std::string& aFileName,
                        bool& aCancel) override;
  // With .NET installed and the project's ".dvp" file present, runs the generator's automatic
  // generation; aCancel is true afterwards when it reports failure or raises.
  void BeforeCompile(const ToolsAPI::TInterfacePtr<ToolsAPI::IOTAProject>& aProject, bool& aCancel) override;
  void AfterCompile(bool aSucceeded) override;

  // One generator message: a title line in the IDE's message view.
  void OnMsg(const std::string& aMsg);
  // True when aFileName is open as a project that is not a project group; aProject receives it.
  bool IsProjectFile(const std::string& aFileName, ToolsAPI::TInterfacePtr<ToolsAPI::IOTAProject>& aProject);

private:
  ~TDVIdeNotifier() override = default;
};

// The text that starts the message box and log line of a failed compile hook.
inline constexpr const char* BeforeCompileErrorText = "Duvolen BeforeCompile error:";

} // namespace IDEIntegration
