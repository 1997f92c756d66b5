// ReceiptTest.cpp - the fixture of the renderer's tests (see ReceiptTest.h).
#include "eft/receipts/tests/ReceiptTest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "eft/data/clsDatabase.h"
#include "eft/data/clsEncrypt.h"
#include "eft/data/clsSQL.h"
#include "eft/data/modSessionSettings.h"
#include "eft/receipts/clsReceipt.h"
#include "eft/session/clsOPOS.h"
#include "eft/shared/SessionObjects.h"
#include "eft/data/modSessionStartup.h"
#include "host/HostDatabase.h"
#include "host/StoreSeed.h"
#include "platform/ado/Parameters.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Transcript.h"
#include "platform/vb/VbError.h"

namespace vx::eft::testing {

// Lets the receipt renderer draw on a real report control while a recorder in between notes what
// it was told to do. NewReceipt hands the recorder to the renderer as its Printer and the renderer
// to the window, so calls run from renderer to recorder to report control, and page events run
// back from the control through the window to the renderer. SetUp builds the store and the
// add-in's globals before the window exists. The query helpers read the recorder's list, which
// keeps the order of the calls.
vb::Variant RecordingControl::Invoke(std::int32_t dispid, vb::InvokeKind kind, std::span<vb::Variant> args) {
    ControlCall call{dispid, kind, {}};
    for (const vb::Variant& arg : args) call.args.push_back(vb::CStr(arg));
    calls.push_back(std::move(call));
    return target_->Invoke(dispid, kind, args);
}

void frmJournalWindow::Design() {
    // The window exists before NewReceipt gives it a renderer and keeps existing for a moment
    // after TearDown takes it away, so both events must tolerate an empty reference.
    vpReport.PageBegins = [this] {
        if (receipt) com::Call(receipt, "EventNewPage");
    };
    vpReport.PageEnds = [this] {
        if (receipt) com::Call(receipt, "EventEndPage");
    };
}

namespace {

// The statements of a seed file: one a line, "--" lines are comments.
std::vector<std::string> SeedStatements(const std::string& file) {
    std::ifstream in(std::string(VX_RECEIPT_FIXTURES) + "/" + file);
    // A gtest ASSERT needs a void function, so a missing file is reported here and gives an empty
    // list instead of ending the test.
    EXPECT_TRUE(in) << "no fixture " << file;
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.rfind("--", 0) == 0) continue;
        if (line.back() == ';') line.pop_back();
        out.push_back(line);
    }
    return out;
}

} // namespace

// Works in the order the parts depend on each other: the store is seeded before the connection
// opens, and the connection is open before the table and the sales are written through it. The
// window and its recorder come last, so a failed connection leaves window_ empty, which TearDown
// allows for.
void ReceiptTest::SetUp() {
    EftTest::SetUp();
    host::SeedOptions options;
    options.schema = StoreSchema();
    host::SeedSampleStore(options);

    gobjLog = vb::MakeObject<clsLog>();
    gobjTranslate = vb::MakeObject<clsTranslate>();
    gobjEncrypt = vb::MakeObject<clsEncrypt>();
    gobjSQL = vb::MakeObject<clsSQL>();
    gobjDatabase = vb::MakeObject<clsDatabase>();
    ASSERT_TRUE(gobjDatabase->ConnectionSuccessful(vb::Variant(host::HostConnectionSettings{}.ConnectionString())))
        << forms::transcript::Text();
    gobjOPOS = std::make_shared<clsOPOS>();
    std::int32_t affected = 0;
    // AddAccountHistory inserts into this table, so it has to exist before a test uses that
    // helper.
    gobjDatabase->Execute(gobjSQL->CreateVxEFT_AccountHistoryTable(), affected);
    const bool vur = StoreSchema() == host::Schema::Vur2009;
    for (const std::string& sql : SeedStatements(vur ? "vur2009_sales.sql" : "classic_sales.sql")) {
        gobjDatabase->Execute(sql, affected);
    }

    gflagPOS2009 = vur;
    gflagTablesChecked = true;
    // Starting from a fresh record keeps fields set by an earlier test out of this one, as these
    // globals live as long as the process. The same holds for gConfiguration below, where
    // FooterLine2 stays at its default between two filled lines.
    gStore = udtStore{};
    gStore.StoreName = "Vx Sample Store";
    gStore.StoreAddress1 = "1 High Street";
    gStore.StoreCity = "Wellington";
    gStore.StoreState = "WN";
    gStore.StoreZip = "6011";
    gStore.StorePhone = "04 555 0100";
    gConfiguration = udtConfiguration{};
    gConfiguration.FooterLine1 = "Thank you";
    gConfiguration.FooterLine3 = "Please call again";
    gConfiguration.CreditCardLine1 = "I agree to pay the above";
    gConfiguration.CreditCardLine2 = "total amount";

    window_ = forms::NewInstance<frmJournalWindow>();
    control_ = vb::MakeObject<RecordingControl>(forms::DispatchOf(window_->vpReport));
}

void ReceiptTest::TearDown() {
    // The window refers to the renderer, which was given the recorder, which in turn holds the
    // window's own report control. Dropping the renderer first opens that ring before the window
    // is destroyed.
    if (window_) window_->receipt.Reset();
    window_.reset();
    control_ = nullptr;
    EftTest::TearDown();
}

void ReceiptTest::AddAccountHistory(std::int32_t lngTransaction, double dblAmount, const std::string& strCard,
                                    const std::string& strApproval, const std::string& strExpiry, double dblCashBack,
                                    double dblGratuity) {
    // Stored as Add stores it: coded once.
    const std::string coded = gobjEncrypt->Code(strCard);
    // An empty result is accepted just for an empty card number; for other input it means the
    // cipher failed, and the row must not be stored.
    ASSERT_EQ(coded.empty(), strCard.empty()) << "the cipher cannot code " << strCard;
    auto command = vb::MakeObject<ado::Command>();
    command->SetActiveConnection(gobjDatabase->Connection());
    command->SetCommandText(
        "INSERT INTO VxEFT_AccountHistory (TransactionNumber, TransactionType, AccountNumber, ExpiryDate, Amount, "
        "CustomText1, CashBack, Gratuity) VALUES (?, 1, ?, ?, ?, ?, ?, ?)");
    // Values and types pair up by index and must follow the order of the placeholders.
    // TransactionType is the literal 1 in the statement, so eight columns take seven parameters.
    const vb::Variant values[] = {vb::Variant(lngTransaction),
                                  vb::Variant(coded),
                                  vb::Variant(strExpiry),
                                  vb::Variant(vb::CCur(vb::Variant(dblAmount))),
                                  vb::Variant(strApproval),
                                  vb::Variant(vb::CCur(vb::Variant(dblCashBack))),
                                  vb::Variant(vb::CCur(vb::Variant(dblGratuity)))};
    const std::int32_t types[] = {ado::adInteger,  ado::adVarWChar, ado::adVarWChar, ado::adCurrency,
                                  ado::adVarWChar, ado::adCurrency, ado::adCurrency};
    for (std::size_t i = 0; i < std::size(values); ++i) {
        // Only the text parameters need a size; the numeric ones pass 0.
        auto p = command->CreateParameter("p" + std::to_string(i), types[i], ado::adParamInput,
                                          types[i] == ado::adVarWChar ? 50 : 0);
        p->SetValue(values[i]);
        command->Parameters()->Append(p);
    }
    command->Execute(nullptr, vb::Variant::Missing(), ado::adExecuteNoRecords);
}

vb::ObjectRef ReceiptTest::NewReceipt() {
    vb::ObjectRef receipt = com::CreateObject("EFT.clsReceipt");
    const bool vur = StoreSchema() == host::Schema::Vur2009;
    EXPECT_TRUE(vb::CBool(com::Call(receipt, vur ? "PrepareReceiptCommandsPOS2009" : "PrepareReceiptCommands")))
        << forms::transcript::Text();
    com::SetRef(receipt, "Printer", vb::ObjectRef(control_));
    // From here the page events of the window reach this renderer; a second call of NewReceipt
    // takes them over for the newer one.
    window_->receipt = receipt;
    return receipt;
}

void ReceiptTest::Render(const vb::ObjectRef& receipt, std::int32_t lngTransaction) {
    // PrintReceipt gets its number by reference, so the variable has to live until the call
    // returns.
    vb::Variant number(lngTransaction);
    std::array<vb::Variant, 1> args{vb::Variant::ByRef(number)};
    com::InvokeByName(receipt, "PrintReceipt", vb::InvokeKind::Method, args);
}

clsReceipt& ReceiptTest::Of(const vb::ObjectRef& receipt) {
    // The cast gives null both for an empty reference and for an object of another class, and both
    // end in the exception.
    auto* object = dynamic_cast<clsReceipt*>(receipt.Get());
    if (!object) throw std::logic_error("not a renderer");
    return *object;
}

std::vector<ControlCall> ReceiptTest::CallsTo(std::int32_t dispid) const {
    std::vector<ControlCall> out;
    for (const ControlCall& call : control_->calls) {
        if (call.dispid == dispid) out.push_back(call);
    }
    return out;
}

std::vector<std::string> ReceiptTest::TableBodies() const {
    std::vector<std::string> out;
    // The body is the third argument of such a call; at() throws when a call was recorded with
    // fewer.
    for (const ControlCall& call : CallsTo(134)) out.push_back(call.args.at(2));
    return out;
}

int ReceiptTest::IndexOf(std::int32_t dispid, std::size_t from) const {
    // To find the next call after a hit, pass the hit's index plus one; a start beyond the end
    // gives -1.
    for (std::size_t i = from; i < control_->calls.size(); ++i) {
        if (control_->calls[i].dispid == dispid) return static_cast<int>(i);
    }
    return -1;
}

vb::Variant ReceiptTest::Single(const std::string& sql) { return gobjDatabase->GetSingleValue(vb::Variant(sql)); }

std::vector<std::string> ReceiptTest::BoxPrompts() {
    std::vector<std::string> prompts;
    for (const auto& box : forms::transcript::Boxes()) prompts.push_back(box.prompt);
    return prompts;
}

} // namespace vx::eft::testing
