// Message boxes: ShowMessage, and the hook through which the host shows and records them.
#pragma once

#include <functional>
#include <string>

#include <ide/Interfaces.h>

namespace Vcl {

// Shows a modal message box with aText (line breaks as CR LF) and returns when it is closed.
DUVOLEN_IDE_API void ShowMessage(const std::string& aText);

// Where ShowMessage sends its text. The host installs one when it loads a package; tests may
// install their own. Without one the text goes to standard error. Returns the previous handler.
using TShowMessageHandler = std::function<void(const std::string& aText)>;
DUVOLEN_IDE_API TShowMessageHandler SetShowMessageHandler(TShowMessageHandler aHandler);

} // namespace Vcl
