// modSessionButtons.cpp - EnterButton and RemoveButtons.
#include "eft/session/modSessionButtons.h"

#include <string>
#include <vector>

#include "eft/data/clsDatabase.h"
#include "eft/data/clsSQL.h"
#include "eft/data/modSessionRows.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/data/modSessionStartup.h"

#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Parameters.h"
#include "platform/vb/VbError.h"

namespace vx::eft {
namespace {

// One row of the add-in's buttons.
struct Button {
    const char* caption;
    // Identifies the button in the store: EnterOne counts rows by this text and RemoveButtons
    // deletes by it. The caption may be translated and so cannot serve as the key.
    const char* command;
    const char* description;
};

// Written by both the insert and the update, so a converted older button ends up with the same
// style as a new one.
constexpr std::int16_t kComStyle = 7;
constexpr Button kSettlement{"EFTPOS Settlement", kButtonSettlement, "Settlement of Credit Card transactions"};
constexpr Button kGiftCard{"Gift Card Balance", kButtonGiftCardBalance, "Drv Gift Card Balance"};
constexpr Button kUkChanged{"Update Changed Tenders", kButtonUkChangedTenders, "UK EFT Changed Tenders."};
constexpr Button kNzAdmin{"EFTPOS Admin Functions", kButtonNzAdmin, "Nz EFT Admin Tasks."};
constexpr Button kMpsb{"MPSB Settlement", kButtonMpsbSettlement, "MPSB Settlement Transaction."};

// ADO rejects a variable-length parameter of size 0, so empty text is declared with size 1, while
// "abc" gets size 3. The name is empty because the markers are matched by position.
vb::Ref<ado::Parameter> Text(const std::string& value) {
    return vb::MakeObject<ado::Parameter>("", ado::adVarChar, ado::adParamInput,
                                          static_cast<std::int32_t>(value.size() > 0 ? value.size() : 1),
                                          vb::Variant(value));
}

// Size 0 is enough because a numeric type fixes its own length. Button numbers and styles are
// passed as adSmallInt, row IDs as the default adInteger.
vb::Ref<ado::Parameter> Whole(std::int32_t value, std::int32_t type = ado::adInteger) {
    return vb::MakeObject<ado::Parameter>("", type, ado::adParamInput, 0, vb::Variant(value));
}

// Runs catalogue text `sql` on the shared connection with `parameters`
// bound to its markers in order; the Recordset of its results.
vb::Ref<ado::Recordset> Run(const std::string& sql, const std::vector<vb::Ref<ado::Parameter>>& parameters) {
    // Error 91 is "object variable not set". EnterButton turns it into an error box, while
    // RemoveButtons lets it through to its caller.
    if (!gobjDatabase) vb::Raise(91);
    auto command = vb::MakeObject<ado::Command>();
    command->SetActiveConnection(gobjDatabase->Connection());
    command->SetCommandType(ado::adCmdText);
    command->SetCommandText(sql);
    for (const auto& parameter : parameters) command->Parameters()->Append(parameter);
    return command->Execute();
}

// Takes the reference itself and clears it, so a second call on the same variable does nothing.
void CloseIfOpen(vb::Ref<ado::Recordset>& rs) {
    if (rs && rs->State() != 0) rs->Close();
    rs = nullptr;
}

// CheckButtonExists for `command`: the count of its rows; `maxNumber`
// receives the number a new button takes. `rs` keeps the last result.
std::int32_t CountButtons(const std::string& command, std::int16_t& maxNumber, vb::Ref<ado::Recordset>& rs) {
    CloseIfOpen(rs);
    rs = Run(gobjSQL->CheckButtonExists(), {Text(command)});
    // Has to be read before NextRecordset, since moving on gives up the first result. The query
    // returns two results: the count, then the number for a new button.
    const std::int32_t count = vb::CLng(rs->Field(vb::Variant("cntButtons")));
    vb::Ref<ado::Recordset> next = rs->NextRecordset();
    rs = next;
    // Kept in 16 bits to match the adSmallInt parameter of the insert; a larger number raises an
    // overflow here.
    maxNumber = vb::CInt(rs->Field(vb::Variant("MaxNumber")));
    return count;
}

void InsertButton(const Button& button, const std::string& caption, std::int16_t number,
                  vb::Ref<ado::Recordset>& rs) {
    CloseIfOpen(rs);
    // The values follow the order of the statement's markers: number, caption, command,
    // description, style. Reordering them would put text into the wrong columns.
    rs = Run(gobjSQL->CreateCustomPOSButtons(),
             {Whole(number, ado::adSmallInt), Text(caption), Text(button.command), Text(button.description),
              Whole(kComStyle, ado::adSmallInt)});
}

// Adds `button` unless a row carries its command. The count, the number it
// gives and the insert are one write of the store: two registers setting up
// together would otherwise both find no row, or both take the same number.
void EnterOne(const Button& button, const std::string& caption, vb::Ref<ado::Recordset>& rs) {
    if (!gobjDatabase) vb::Raise(91);
    const vb::Ref<ado::Connection> connection = gobjDatabase->Connection();
    connection->BeginTrans();
    try {
        std::int16_t maxNumber = 0;
        // Any count other than 0 leaves the table as it is, so repeated set-ups add no second row.
        if (CountButtons(button.command, maxNumber, rs) == 0) InsertButton(button, caption, maxNumber, rs);
        // The result is closed before the transaction ends, on this path and on the rollback path
        // alike.
        CloseIfOpen(rs);
        connection->CommitTrans();
    } catch (...) {
        // Catches every exception type so that the transaction is not left open on the shared
        // connection, then passes the error on to EnterButton.
        CloseIfOpen(rs);
        connection->RollbackTrans();
        throw;
    }
}

} // namespace

bool EnterButton() {
    int step = 1;
    vb::Ref<ado::Recordset> rs;
    try {
        // Comes from the "ProgramActivate" setting, where an empty value was read as 2. A mode
        // without a case, such as 7, adds nothing and still answers True.
        const std::int32_t mode = gLocalSettings.gintProgramActivateValue;
        switch (mode) {
            case 2: case 3: case 4: case 5: case 6: case 12:
                step = 2;
                EnterOne(kUkChanged, kUkChanged.caption, rs);
                break;
            case 10:
                step = 3;
                EnterOne(kNzAdmin, kNzAdmin.caption, rs);
                break;
            case 13:
                step = 4;
                if (!gobjTranslate) vb::Raise(91);
                // Only this caption is translated. The row is still matched by its command, so
                // changing the language does not add a second button.
                EnterOne(kMpsb, gobjTranslate->TranslateString(kMpsb.caption), rs);
                break;
            case 1: {
                step = 5;
                // An older settlement button carries a program path, a space and the printer name
                // as its command. It is found only while the active printer name is the one stored
                // in it.
                const std::string older = AppPathFile("VxEFTSettlement") + " " + gstrActivePrinterName;
                std::int16_t maxNumber = 0;
                if (CountButtons(older, maxNumber, rs) != 0) {
                    step = 6;
                    CloseIfOpen(rs);
                    rs = Run(gobjSQL->SelectCustomPOSButtonID(), {Text(older)});
                    const std::int32_t id = vb::CLng(rs->Field(vb::Variant("ID")));
                    step = 7;
                    CloseIfOpen(rs);
                    // Changes the older row in place: it gets the current command and style and
                    // keeps its ID, instead of a second settlement button being added. The markers
                    // take command, style and ID in that order.
                    rs = Run(gobjSQL->UpdateCustomPOSButtons(),
                             {Text(kButtonSettlement), Whole(kComStyle, ado::adSmallInt), Whole(id)});
                } else {
                    step = 8;
                    EnterOne(kSettlement, kSettlement.caption, rs);
                }
                break;
            }
            case 11:
                step = 9;
                EnterOne(kGiftCard, kGiftCard.caption, rs);
                break;
            default: break;
        }
        step = 10;
        CloseIfOpen(rs);
        return true;
    } catch (const vb::VbError& e) {
        // Released without calling Close, which could raise again from inside the handler.
        rs = nullptr;
        msgError(e, "EnterButton in ModSession", step);
        return false;
    }
}

bool RemoveButtons() {
    // Goes through all five commands whatever the current mode is, so buttons left from an earlier
    // mode are removed too. There is no handler here, so an error ends the loop and reaches the
    // caller.
    for (const char* command :
         {kButtonSettlement, kButtonNzAdmin, kButtonGiftCardBalance, kButtonUkChangedTenders, kButtonMpsbSettlement}) {
        vb::Ref<ado::Recordset> rs = Run(gobjSQL->DropButton(), {Text(command)});
        CloseIfOpen(rs);
    }
    return true;
}

} // namespace vx::eft
