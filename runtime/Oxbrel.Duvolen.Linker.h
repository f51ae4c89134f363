// Pulls the runtime and proxy units in and runs their initialization in link order.
#pragma once

namespace Oxbrel::Duvolen {

// Runtime units first, then the generated units; a failing initialization raises to the loader.
// Each unit initializes once; FinalizeUnits undoes them in reverse order.
void InitializeUnits();
void FinalizeUnits();

} // namespace Oxbrel::Duvolen
