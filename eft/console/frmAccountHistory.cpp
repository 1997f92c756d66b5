// frmAccountHistory.cpp - the account-history pick list and its
// registration.
#include "eft/console/frmAccountHistory.h"

#include <string>

#include "eft/EftModule.h"
#include "eft/data/clsEncrypt.h"
#include "eft/data/modSessionStartup.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Grid.h"
#include "platform/forms/PlainLayout.h"
#include "platform/vb/VbError.h"

namespace vx::eft {
namespace {

// Lists a customer's earlier cards and hands the accepted one to the exchange object of the active
// payment provider. ShowAccountNumbers loads the window, binds the rows and decodes the expiry
// column inside the grid, while column 0 stays coded until a row is accepted. OK and the list's
// ShowRecord share one handler, which reads the grid's current row. Both click handlers look the
// exchange up afresh and write to it before they unload the window.
constexpr std::int32_t kICVerify = 9;
// The grid settings the list sets by dispatch identifier.
constexpr std::int32_t kGridSetting88 = 88;
constexpr std::int32_t kGridSetting61 = 61;

com::ClassInfo Describe() {
    return DescribeForm<frmAccountHistory>(kAccountHistoryWindowProgId, "{7d41b9e2-6c3a-4f15-b8d7-0e92a5c36f18}");
}

// The exchange of the refund being prepared.
const vb::ObjectRef& Exchange() {
    const vb::ObjectRef& exchange =
        gLocalSettings.gintProgramActivateValue == kICVerify ? gobjICVerifyExch : gobjPCChargeExch;
    // 91 is Visual Basic's "Object variable not set"; raising it here lets the click handlers show
    // a missing exchange like other run-time errors.
    if (!exchange) vb::Raise(91);
    return exchange;
}

std::string Decoded(const std::string& text) {
    if (!gobjEncrypt) vb::Raise(91);
    return gobjEncrypt->DeCode(text);
}

} // namespace

VX_EFT_CLASS(Describe);

const com::MemberTable& frmAccountHistory::Members() {
    static const com::MemberTable table =
        com::MemberTableBuilder<frmAccountHistory>("frmAccountHistory")
            .Sub("ShowAccountNumbers", {com::ByRef(com::ArgType::Object, "rs")},
                 [](frmAccountHistory& f, auto a) { f.ShowAccountNumbers(a[0].GetObject()); })
            .Build();
    return table;
}

void frmAccountHistory::Design() {
    Caption("Select Credit Card");
    grdAccounts.Container(&ElasticOne2);
    ElasticOne2.Container(&ElasticOne1);
    // The coded account numbers stay hidden: the cashier picks by expiry.
    grdAccounts.DisplayFirstColumn(false);
    cmdOK.Caption("&OK");
    cmdHelp.Caption("&Help");
    cmdCancel.Caption("&Cancel");
    cmdOK.Click = [this] { cmdOK_Click(); };
    forms::PlainLayout(*this)
        .Frame(ElasticOne1)
        .Frame(ElasticOne2)
        .Line(grdAccounts, 6000, 2400)
        .End()
        .End()
        .Buttons({&cmdOK, &cmdHelp, &cmdCancel})
        .Apply();
    grdAccounts.ShowRecord = [this] { cmdOK_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
}

void frmAccountHistory::Form_Load() {
    if (gobjTranslate) gobjTranslate->Translate(*this);
}

void frmAccountHistory::ShowAccountNumbers(const vb::ObjectRef& rs) {
    // Loaded first: a later load would start the list afresh.
    Load();
    grdAccounts.DataSource(rs);
    forms::Grid& grid = grdAccounts.grdList();
    // The expiry dates need column 1, so a recordset with a single field stays as DataSource bound
    // it.
    if (grid.Cols() < 2) return;
    // The plain date replaces the coded one in the cell, which is why cmdOK_Click decodes column 0
    // but copies column 1 as it stands.
    for (int row = 1; row < grid.Rows(); ++row) grid.TextMatrix(row, 1, Decoded(grid.TextMatrix(row, 1)));
    grid.ColHidden(0, true);
    grid.ColHidden(1, false);
    grid.Store(kGridSetting88, vb::Variant(true));
    grid.Store(kGridSetting61, vb::Variant(std::int32_t{1}));
    // Sized after the decoding, so that the widths fit the text the cashier sees.
    grid.AutoSize(1, grid.Cols() - 1, 60);
    // Two rows mean the heading and one card. The call comes after the decoding, so the sort works
    // on plain dates, and it makes row 1 current, which gives OK a row before the cashier moves.
    if (grid.Rows() >= 2) grdAccounts.ClickColumn(1);
}

void frmAccountHistory::cmdOK_Click() {
    try {
        const forms::Grid& grid = grdAccounts.grdList();
        if (grid.Rows() > 1 && grid.Row() >= 1 && grid.Cols() >= 2) {
            const vb::ObjectRef& exchange = Exchange();
            com::Let(exchange, "OriginalAccountNumber", Decoded(grid.TextMatrix(grid.Row(), 0)));
            com::Let(exchange, "OriginalExpiryDate", grid.TextMatrix(grid.Row(), 1));
        }
        forms::Unload(*this);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmAccountHistory::cmdCancel_Click() {
    try {
        const vb::ObjectRef& exchange = Exchange();
        // These are not the properties OK fills: OriginalAccountNumber and OriginalExpiryDate keep
        // their values on Cancel.
        com::Let(exchange, "AccountNumber", std::string());
        com::Let(exchange, "ExpiryDate", std::string());
        forms::Unload(*this);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

} // namespace vx::eft
