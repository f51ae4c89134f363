// Use of one generator proxy: it is freed on every path, which releases its .NET object.
#pragma once

#include <NET.Wrapforge.h>

namespace IDEIntegration {

// Runs aAction on aGen, then frees aGen. When the action raises, aGen is freed too and the action's
// error goes on (an error of that release is dropped in its favour); otherwise an error of the
// release reaches the caller.
template <class F> void UseAndFree(NET::Wrapforge::DelphiIdeWithDvp* aGen, F&& aAction) {
  try {
    aAction(*aGen);
  } catch (...) {
    try {
      aGen->Free();
    } catch (...) {
    }
    throw;
  }
  aGen->Free();
}

} // namespace IDEIntegration
