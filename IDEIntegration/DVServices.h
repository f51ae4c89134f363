// Reaching one of the IDE's services from BorlandIDEServices by a checked cast.
#pragma once

#include <ide/ToolsAPI.h>
#include <rtl/Exception.h>

namespace IDEIntegration {

// The service I of the IDE; raises the interface cast error when the IDE does not offer it,
// also when no services root is published at all.
template <class I> ToolsAPI::TInterfacePtr<I> IdeService() {
  if (ToolsAPI::BorlandIDEServices == nullptr) {
    throw rtl::EIntfCastError(ToolsAPI::IntfNotSupportedMsg);
  }
  return ToolsAPI::InterfaceCast<I>(ToolsAPI::BorlandIDEServices);
}

} // namespace IDEIntegration
