// QuilletState.cpp - the module-wide state of the control.
#include "quillet/QuilletState.h"

namespace vx::quillet {

QuilletModuleState& ModuleState() {
    // Built on the first call and kept for the process, so references to it stay valid.
    static QuilletModuleState state;
    return state;
}

bool ChangedFlag(int dispid) {
    // The range test comes first: -1 or 200 answers false and never indexes the array.
    return dispid >= 0 && dispid < kChangedFlagCount && ModuleState().changed[static_cast<std::size_t>(dispid)] != 0;
}

void SetChangedFlag(int dispid) {
    if (dispid >= 0 && dispid < kChangedFlagCount) ModuleState().changed[static_cast<std::size_t>(dispid)] = 1;
}

void ClearChangedFlags() { ModuleState().changed.fill(0); }

// Assigning a fresh object also turns both method flags back on.
void ResetQuilletState() { ModuleState() = QuilletModuleState(); }

} // namespace vx::quillet
