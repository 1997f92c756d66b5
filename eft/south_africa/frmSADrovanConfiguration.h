// frmSADrovanConfiguration.h - the South-African provider's settings window
// ("Drovan Configuration"), opened modally from the configuration console:
// the budget-period and pre-authorisation switches (the provider's options
// document, clsSADrovanConfig), the gift-cards-only-for-keyed-entry switch
// (the add-in key's "GCManual") and the budget-period table
// VxEFT_BudgetPeriod.
//
// Exports: frmSADrovanConfiguration.
//
// Model. The load fills the boxes from gobjDrovanConfig and gstrGCManual and
// binds the grid to the stored periods (columns EFTType hidden, BGID the
// key, not editable, BudgetPeriod editable; a new row is appended once the
// last row holds a period). OK puts the two switches on the shared exchange
// (gobjDrovanExch), saves its document (SaveConfiguration), saves the
// periods (update by BGID, else insert) and, unless the budget period is on
// with no period in row 1 ("Please Enter Budget Period", the window stays),
// writes "GCManual", says that a restart is needed and closes. Cancel closes
// and saves nothing. The running provider keeps the switches it loaded.
// With another provider active the window makes the exchange and the
// configuration record (loaded) for its own life and lets them go when it
// closes. Rows removed from the grid are never deleted from the table; a
// row whose period was never typed is no period and is not stored.
//
// Failures. A failure of the load, of OK or of saving the periods shows the
// error box (no procedure name, statement 0); the window stays open and
// rows saved before the failure stay.
#pragma once

#include "platform/forms/Controls.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormDispatchable.h"
#include "platform/forms/Grid.h"

namespace vx::eft {

// Made by ProgID, as the console's menu opens it.
inline constexpr const char* kSADrovanConfigurationProgId = "EFT.frmSADrovanConfiguration";

class frmSADrovanConfiguration : public forms::Form, public forms::FormDispatchable<frmSADrovanConfiguration> {
public:
    frmSADrovanConfiguration();
    static const com::MemberTable& Members();

    // Stores every grid row with a period, by its key; sets m_blnPeriodsSaved
    // unless row 1 holds no period.
    void SaveVxEFT_BudgetPeriod();

    void Form_Load() override;
    void Form_Unload(int& Cancel) override;
    void chkEnableBudgetPeriod_Click();
    void grdBudgetPeriod_BeforeEdit(int Row, int Col, int& Cancel);
    void grdBudgetPeriod_AfterEdit(int Row, int Col);
    void cmdok_Click();
    void cmdCancel_Click();

    forms::Frame Frame2{this, "Frame2"};
    forms::CheckBox chkGCOnly{this, "chkGCOnly"};
    forms::CheckBox chkEnablePreAuthCode{this, "chkEnablePreAuthCode"};
    forms::CheckBox chkEnableBudgetPeriod{this, "chkEnableBudgetPeriod"};
    forms::Label lblLegend{this, "lblLegend"};
    forms::Grid grdBudgetPeriod{this, "grdBudgetPeriod"};
    forms::CommandButton cmdok{this, "cmdok"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};
    forms::CommandButton cmdHelp{this, "cmdHelp"};

    bool m_blnLoading = false;
    bool m_blnPeriodsSaved = false;

protected:
    void Design() override;

private:
    // Appends a row when the last row's period is a number of at least 1.
    void AppendRowAfterPeriod();
    // The provider objects made for this window's life (another provider
    // active); let go at the unload.
    bool madeExchange_ = false;
    bool madeConfig_ = false;
};

} // namespace vx::eft
