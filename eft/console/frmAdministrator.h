// frmAdministrator.h - the console's window that installs the add-in into a
// store's host or removes it again ("EFT.frmAdministrator", "Vx EFT -
// Administrator").
//
// Exports: frmAdministrator, kAdministratorProgId (the hook entries it
// writes and blanks are eft/data/AddInHooks.h).
//
// Model. The main window's store menu shows it modally. "&Create" makes the
// nine tables in one transaction, adds the column groups an older database
// lacks (TableUpgrades), writes the five hook entries into the host's hook
// list (clsRegistry.SetHookKey) and prepares the register's options row and
// the settings row; then the main window shows the installed state.
// "&Remove" drops the nine tables and the custom buttons (after a question)
// and blanks the eight hook names, then closes the console. On the VUR 2009
// host schema only the tables are made or dropped: no hook, no register
// row, no button removal, no question.
//
// Failures: a failed table or column transaction has been rolled back and
// shown by the database service and does not stop Create. Any hook entry
// the registry refuses ends the step with "Install Failure!!!" (Create) or
// the removal failure message (Remove), the other entries still tried; the
// window then stays open with its choices. Other run-time errors show the
// error box (no procedure name) and the step fails.
#pragma once

#include "eft/data/AddInHooks.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormDispatchable.h"

namespace vx::eft {

inline constexpr const char* kAdministratorProgId = "EFT.frmAdministrator";

class frmAdministrator : public forms::Form, public forms::FormDispatchable<frmAdministrator> {
public:
    frmAdministrator() : forms::Form("frmAdministrator") {}
    static const com::MemberTable& Members();

    forms::Frame Frame1{this, "Frame1"};
    forms::ControlArray<forms::OptionButton> optSetup{this, "optSetup", {0, 1}};
    forms::Label lblInstall{this, "lblInstall"};
    forms::CheckBox chkTable{this, "chkTable"};
    forms::CheckBox chkRegistry{this, "chkRegistry"};
    forms::CommandButton cmdOK{this, "cmdOK"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};
    forms::CommandButton cmdHelp{this, "cmdHelp"};

    // The steps of OK, each True on success.
    bool CreateTables();
    bool DropTables();
    bool CreateHooks();
    bool RemoveHooks();
    // The register's options row and the settings row, when the last table
    // check passed; reloads gConfiguration.
    void PrepareRegisterRows();

protected:
    void Design() override;
    void Form_Load() override;

private:
    bool AddColumnsAPRMCR();
    bool AddColumnMaximumNoOfUsers();
    bool AddColumnCCSCNP();
    bool AddColumnsPrinter();
    bool AddColumnUpdated();
    bool AddColumnEComm();
    bool AddColumnCorvaneRegister();
    void optSetup_Click(int Index);
    void chkBox_Click();
    void cmdOK_Click();
    // Create or Remove on either schema; True when the task completed.
    bool RunCreate();
    bool RunRemove();
    void Completed();
};

} // namespace vx::eft
