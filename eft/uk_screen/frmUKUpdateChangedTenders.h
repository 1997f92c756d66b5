// frmUKUpdateChangedTenders.h - the window of the "Update Changed Tenders"
// button: the changed tenders of the register's batch not yet applied, and
// the hook class behind the button ("EFT.clsShowUKChangedTender").
//
// Exports: frmUKUpdateChangedTenders, clsShowUKChangedTender,
// kShowUKChangedTenderProgId.
//
// Model. A changed tender is a tender line of a host sale whose tender is
// to be switched from cash to another tender after the sale; the rows of
// VxEFT_ChangedTenders list them per batch. The button's Process keeps the
// host session, takes the register's batch number (16-bit) and shows the
// window modally. Loading binds the grid to the batch's open rows (column 0,
// the row's ID, hidden; columns 1 to 5 a fifth of the grid's width each,
// again at every resize). OK applies every shown row in a database
// transaction of its own: the sale's first tender line of that amount gets
// the new tender and description, the batch's totals move the amount from
// the "Cash" tender to the new one, and the row is marked applied; a failing
// row is reported, rolled back and ends the run, the rows before it staying
// applied. OK and Cancel close the window.
#pragma once

#include "platform/com/MemberTable.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/Grid.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

inline constexpr const char* kShowUKChangedTenderProgId = "EFT.clsShowUKChangedTender";

class frmUKUpdateChangedTenders : public forms::Form {
public:
    frmUKUpdateChangedTenders();

    forms::Grid grdTender{this, "grdTender"};
    forms::CommandButton cmdok{this, "cmdok"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};

    // Fills the grid from the open rows of gintBatchNumber; starts the add-in
    // first when it has no database yet. A failure is reported; the grid
    // keeps what it had.
    void LoadChangedTenderGrid();
    // Applies every grid row whose batch number is not blank, one database
    // transaction each.
    void UpdateVxEFT_ChangedTenders();

protected:
    void Design() override;
    void Form_Load() override;
    void Form_Resize() override;

private:
    void SetColumnWidths();
};

class clsShowUKChangedTender : public com::Dispatchable<clsShowUKChangedTender> {
public:
    static const com::MemberTable& Members();

    // With a session: keeps it in gobjSession, takes the register's batch
    // number and shows the window modally, answering True once it has
    // closed. Without one: False, nothing shown. An error is reported (no
    // procedure name); it answers False when it came before the window.
    bool Process(const vb::ObjectRef& objSession);
};

} // namespace vx::eft
