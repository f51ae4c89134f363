// The services root of one release library and the entry point through which the host sets it.
#include <ide/Dialogs.h>
#include <ide/Package.h>
#include <ide/ToolsAPI.h>

#include <string>

namespace ToolsAPI {

IBorlandIDEServices* BorlandIDEServices = nullptr;

} // namespace ToolsAPI

extern "C" void DuvolenIdeAttachHost(const TDuvolenIdeHostLink* aLink) {
  if (aLink == nullptr || aLink->Size < sizeof(TDuvolenIdeHostLink)) {
    ToolsAPI::BorlandIDEServices = nullptr;
    Vcl::SetShowMessageHandler(nullptr);
    return;
  }
  ToolsAPI::BorlandIDEServices = aLink->Services;
  if (aLink->ShowMessage == nullptr) {
    Vcl::SetShowMessageHandler(nullptr);
    return;
  }
  Vcl::SetShowMessageHandler([show = aLink->ShowMessage, context = aLink->Context](const std::string& aText) {
    show(context, aText.data(), aText.size());
  });
}
