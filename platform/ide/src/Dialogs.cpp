// Message boxes: the text goes to the handler the host or a test installed.
#include <ide/Dialogs.h>

#include <cstdio>
#include <mutex>

namespace Vcl {

namespace {

std::mutex gHandlerLock;
TShowMessageHandler gHandler;

} // namespace

void ShowMessage(const std::string& aText) {
  TShowMessageHandler handler;
  {
    std::lock_guard<std::mutex> lock(gHandlerLock);
    handler = gHandler;
  }
  if (handler) {
    handler(aText);
  } else {
    std::fprintf(stderr, "ShowMessage: %s\n", aText.c_str());
  }
}

TShowMessageHandler SetShowMessageHandler(TShowMessageHandler aHandler) {
  std::lock_guard<std::mutex> lock(gHandlerLock);
  std::swap(gHandler, aHandler);
  return aHandler;
}

} // namespace Vcl
