// Pulls the IDE integration's units in and runs their initialization after the runtime's.
#pragma once

namespace IDEIntegration {

// DVLog, then DVMenuMgr; a failing unit raises after the units started before it are finalized.
// Each runs once; FinalizeIDEUnits undoes them in reverse order.
void InitializeIDEUnits();
void FinalizeIDEUnits();

} // namespace IDEIntegration
