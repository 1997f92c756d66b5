// JournalTenderButton.cpp - the journal viewer's tender button.
#include "eft/session/tests/JournalTenderButton.h"

#include "eft/data/PreparedCommands.h"
#include "eft/data/modSessionSettings.h"
#include "eft/session/frmTenderInformation.h"
#include "eft/session/frmTenderList.h"
#include "eft/shared/MessageBoxes.h"
#include "platform/ado/Parameters.h"

namespace vx::eft::testing {

// Fetches the tender rows of one receipt and hands the same recordset first to the list window,
// when there is a choice to make, and then to the details window. Both windows are shown modally,
// so each call to Show returns before the next stage begins. The step counter goes to the error
// box as its line number: 1 is the query, 2 the list, 3 the details and 4 the closing.
void PressTenderButton(std::int32_t lngTransactionNumber, const std::string& strDevice) {
    int step = 1;
    try {
        const vb::Ref<ado::Command>& command = gflagPOS2009 ? gcmdGetTenderEntryDetailsPOS2009 : gcmdGetTenderEntryDetails;
        // An unset command raises 91 inside the try block, so the user gets the error box with
        // step 1.
        if (!command) vb::Raise(91);
        command->Parameters()->Item(vb::Variant(0))->SetValue(vb::Variant(lngTransactionNumber));
        vb::Ref<ado::Recordset> rsTenders = command->Execute();
        step = 2;
        if (rsTenders->EOF()) {
            msgResponse("No tenders were found for this receipt", 0);
            rsTenders->Close();
            return;
        }
        if (rsTenders->RecordCount() > 1) {
            frmTenderList& list = forms::DefaultInstance<frmTenderList>();
            list.ShowTenders(rsTenders);
            list.Show(forms::vbModal);
        }
        step = 3;
        frmTenderInformation& details = forms::DefaultInstance<frmTenderInformation>();
        details.Device(strDevice);
        details.ShowTenderDetails(rsTenders);
        details.Show(forms::vbModal);
        step = 4;
        // The state check keeps a recordset that is already closed from being closed a second
        // time.
        if (rsTenders && rsTenders->State() == ado::adStateOpen) rsTenders->Close();
    } catch (const vb::VbError& e) {
        msgError(e, "", step);
    }
}

} // namespace vx::eft::testing
