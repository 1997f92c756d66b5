// QuilletState.h - what every `Quillet` control object of the process
// shares: the changed flags, the last method and bridge source, the error
// dialog's position, the receipt state filled by replies and the enable
// flags of two methods.
//
// Exports: QuilletModuleState, ModuleState, ChangedFlag, SetChangedFlag,
// ClearChangedFlags, ResetQuilletState.
//
// One instance a process, without a lock: every control runs on the host's
// UI thread. Tests reset it between cases (ResetQuilletState).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vx::quillet {

inline constexpr int kChangedFlagCount = 200;

struct QuilletModuleState {
    std::array<std::uint8_t, kChangedFlagCount> changed{};   // by property DISPID
    std::string lastMethod;                  // the envelope's method element
    std::string lastSource;                  // source of the last bridge message
    std::int32_t boxX = 0, boxY = 0;         // where the error dialog opens
    bool settlementCollecting = false;       // settlement receipt collection
    std::string settlementText;
    std::int32_t lineWidth = 0;              // print line width (mapping row 121)
    std::string receiptType;                 // receipt type (mapping row 122)
    bool showDialogEnabled = true;
    bool reservedMethod1Enabled = true;
};

QuilletModuleState& ModuleState();

bool ChangedFlag(int dispid);
void SetChangedFlag(int dispid);
void ClearChangedFlags();

// Back to the state of a process that made no control yet.
void ResetQuilletState();

} // namespace vx::quillet
