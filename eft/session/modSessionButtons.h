// modSessionButtons.h - the add-in's custom buttons in the host's table
// CustomButtons: the command a cashier starts outside a sale (settlement,
// gift-card balance, admin functions, changed tenders, MPSB settlement).
//
// Exports: EnterButton, RemoveButtons, the button commands (kButton...).
//
// Model. A button is a row (ID, Number, Caption, Command, Description,
// Style) whose Command names the add-in's class the host runs through
// Process(session); Style 7 is a COM command. EnterButton adds the button of
// the till's program type (gLocalSettings.gintProgramActivateValue) once,
// numbered one above the highest Number, and converts the older settlement
// button, whose command named the add-in's folder joined with
// "VxEFTSettlement", a blank and the register's receipt printer name
// (gstrActivePrinterName). RemoveButtons deletes every button the add-in
// owns. Both run the catalogue's texts on the shared connection as commands
// with every value a parameter, never spliced into the text, since folder
// paths, printer names and the translated caption may hold quotes.
#pragma once

namespace vx::eft {

inline constexpr const char* kButtonSettlement = "EFT.clsSettlement";
inline constexpr const char* kButtonNzAdmin = "EFT.clsShowNzAdminTasks";
inline constexpr const char* kButtonGiftCardBalance = "EFT.clsDrvShwBalance";
inline constexpr const char* kButtonUkChangedTenders = "EFT.clsShowUKChangedTender";
inline constexpr const char* kButtonMpsbSettlement = "EFT.clsMPSBSettlement";

// Adds the button of the active program type when it is missing: 1 the
// settlement (converting the older settlement button instead when it
// exists), 2-6 and 12 the UK changed tenders, 10 the New Zealand admin
// functions, 11 the gift-card balance, 13 the MPSB settlement (its caption
// translated); other types write nothing. True when it ended normally; a
// run-time error shows the error box "EnterButton in ModSession" with the
// failing step and answers False.
bool EnterButton();

// Deletes the rows of the five commands above, in the order settlement, New
// Zealand admin, gift-card balance, UK changed tenders, MPSB settlement,
// whatever the program type; the older settlement button stays. Answers
// True; a failing delete raises to the caller.
bool RemoveButtons();

} // namespace vx::eft
