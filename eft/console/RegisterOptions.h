// RegisterOptions.h - the per-register options grid of the global settings
// window: one row per host register, one check-box column per option of the
// add-in's table VxEFT_Configuration, which cells the active provider lets
// the operator change, the options that follow MOTS, and the write-back.
//
// Exports: RegisterOptions, kRegisterOptionsGrey, kRegisterOptionsWhite.
//
// Model. The object is given the window's grid and the two legend lines it
// changes (APR's and CCSCNP's) and hooks the grid's BeforeEdit and Click
// events. LoadRegisterOptionsGrid binds the grid to the catalogue's join of
// the host's Register table with VxEFT_Configuration, so every register is
// listed, with empty option cells when it has no options row yet; it lays
// the grid out for gLocalSettings.gintProgramActivateValue as it stands at
// that moment. Grid columns: 0 Description (read only), 1 ID (hidden), 2
// MOTS, 3 PCR, 4 APR, 5 MCR, 6 AVS, 7 CV2, 8 TouchScreen, 9 CCSCNP, 10
// Printer1, 11 Printer2, 12 EComm; a ticked cell holds -1, an unticked one 0
// (an empty cell counts as 0 when saved). SaveVxEFT_Configuration writes each
// data row by the prepared update command, then by the prepared insert when
// the update changed no row, the two in one transaction of the shared
// connection (one write of the store, which other registers share); CCSCNP is written as 0 by the update while the
// row's MOTS is unticked, as the cell holds by the insert. The values reach
// the database only as whole-number parameters.
//
// Failures: loading and saving report a run-time error through the error box
// (no procedure name, statement 0) and end; rows saved before it stay saved.
// Everything runs on the console's user-interface thread.
#pragma once

#include <cstdint>

#include "platform/forms/Controls.h"
#include "platform/forms/Grid.h"

namespace vx::eft {

inline constexpr std::int32_t kRegisterOptionsGrey = 0xE0E0E0;
inline constexpr std::int32_t kRegisterOptionsWhite = 0xFFFFFF;

class RegisterOptions {
public:
    // Hooks the grid's BeforeEdit and Click events; the three controls must
    // outlive the object (they are the same window's).
    RegisterOptions(forms::Grid& grdOptions, forms::Label& lblLegendAPR, forms::Label& lblLegendCCSCNP);
    RegisterOptions(const RegisterOptions&) = delete;
    RegisterOptions& operator=(const RegisterOptions&) = delete;

    // Fills and lays out the grid. False after a reported failure.
    bool LoadRegisterOptionsGrid();
    // Writes every data row to VxEFT_Configuration. False after a reported
    // failure (the rows before the failing one stay written).
    bool SaveVxEFT_Configuration();

    // The grid's BeforeEdit rule: sets `cancel` for a cell the active
    // provider does not let the operator change; the description column
    // shows why it is read only.
    void BeforeEdit(int row, int col, int& cancel);
    // The grid's Click rule: the options that follow MOTS in the current row.
    void Click();

private:
    // True when any data row's MOTS is not ticked.
    bool AnyMotsUnticked() const;

    forms::Grid& grid_;
    forms::Label& legendAPR_;
    forms::Label& legendCCSCNP_;
};

} // namespace vx::eft
