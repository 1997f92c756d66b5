// frmMerchantDirectories.h - the ICVerify merchant directories: the list
// window ("EFT.frmMerchantDirectories", "Merchant Directories") and its edit
// window frmMerchantDirectory ("Merchant Information") over the add-in table
// VxEFT_MerchantDirectories, which assigns a request folder to each card
// scheme's merchant code.
//
// Exports: frmMerchantDirectories, frmMerchantDirectory,
// kMerchantDirectoriesProgId.
//
// Model. The console's ICVerify menu shows the list modally. Its list
// (ctlList, identifiers hidden) holds every row; New opens the edit window
// empty, Properties (or Enter or a double click on a row) opens it on the
// current row, Delete asks "Do you wish to delete? This process cannnot be
// undone." and deletes the current row on Yes; the list is read again after
// each. With no current row Properties and Delete do nothing. The edit
// window is one module-wide instance (the default instance); m_lngID is the
// row being edited, 0 for a new one, and goes back to 0 when the window
// unloads. OK checks the two boxes (trimmed: the code and the folder must be
// given, no other row may have the code, the folder must exist), then
// updates or inserts the row with the trimmed texts and closes; Cancel
// closes. The texts reach the database only as statement parameters and
// the row identifier as a whole number, so no typed text can change a
// statement. The folder is stored as typed (trimmed): the till adds the
// trailing "\" when it uses it. Help does nothing.
//
// Failures: a run-time error of a handler shows the error box (no procedure
// name, statement 0) and the window stays open.
#pragma once

#include <cstdint>

#include "eft/console/ctlList.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormDispatchable.h"

namespace vx::eft {

inline constexpr const char* kMerchantDirectoriesProgId = "EFT.frmMerchantDirectories";

class frmMerchantDirectory : public forms::Form {
public:
    frmMerchantDirectory() : forms::Form("frmMerchantDirectory") {}

    forms::Frame fraMerchant{this, "fraMerchant"};
    forms::Label lblMerchantCode{this, "lblMerchantCode"};
    forms::TextBox txtMerchantCode{this, "txtMerchantCode"};
    forms::Label lblRequestDir{this, "lblRequestDir"};
    forms::TextBox txtRequestDir{this, "txtRequestDir"};
    forms::CommandButton cmdOk{this, "cmdOk"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};
    forms::CommandButton cmdHelp{this, "cmdHelp"};

    // Edits row `lngID`: keeps it in m_lngID and shows its code and folder
    // (the boxes unchanged when there is no such row).
    void ShowMerchantDetails(std::int32_t& lngID);
    // The row being edited; 0 for a new row.
    std::int32_t EditedID() const { return m_lngID; }

protected:
    void Design() override;
    void Form_Load() override;
    void Form_Unload(int& Cancel) override;

private:
    void cmdOk_Click();
    // The boxes' checks; a failure shows its message and answers false.
    bool ValidateInput();

    std::int32_t m_lngID = 0;
};

class frmMerchantDirectories : public forms::Form, public forms::FormDispatchable<frmMerchantDirectories> {
public:
    frmMerchantDirectories() : forms::Form("frmMerchantDirectories") {}

    // The automation interface: the form's own members only.
    static const com::MemberTable& Members();

    ctlList grdDirectories{this, "grdDirectories"};
    forms::CommandButton cmdNew{this, "cmdNew"};
    forms::CommandButton cmdProperties{this, "cmdProperties"};
    forms::CommandButton cmdDelete{this, "cmdDelete"};
    forms::CommandButton cmdClose{this, "cmdClose"};
    forms::CommandButton cmdHelp{this, "cmdHelp"};

protected:
    void Design() override;
    void Form_Load() override;

private:
    // Reads every row into the list.
    void LoadList();
    void cmdNew_Click();
    void cmdProperties_Click();
    void cmdDelete_Click();
};

} // namespace vx::eft
