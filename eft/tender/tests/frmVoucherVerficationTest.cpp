// frmVoucherVerficationTest.cpp - the voucher verification dialog opened as
// the tender screen opens it (SetData, then a modal show) on a voucher
// tender of 20: the lookup in host.db against the test's date, the host's
// status codes by version, the expired-voucher question, OK and Cancel.
#include "eft/tender/frmVoucherVerfication.h"

#include <gtest/gtest.h>

#include "eft/data/modSessionStartup.h"
#include "eft/tender/TenderState.h"
#include "eft/tender/tests/TenderDialogTest.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"

namespace vx::eft {
namespace {

using forms::step::Answer;
using forms::step::Call;
using forms::step::Click;
using forms::step::Type;

// Each test lays down the operator's steps with Script, queues a host outcome where it needs one,
// then calls Open, whose modal show returns once those steps have closed the dialog. What must be
// seen while the dialog is up is therefore checked in a Call step; the checks after Open read the
// tender line, the host's status and its recorded calls. Tests that open the dialog more than once
// clear the transcript and call Start before each further round, so earlier prompts and calls are
// not counted again.
constexpr const char* kExpiredQuestion = "This voucher has expired.\r\nDo you wish to continue?";

class frmVoucherVerficationTest : public testing::TenderDialogTest {
protected:
    void SetUp() override {
        TenderDialogTest::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so without this check the
        // code below would run on a half-built fixture.
        if (HasFatalFailure()) return;
        Start();
        // Vouchers expiring the day before, on and after the test's date
        // (15 March 2025).
        db_->Execute("DELETE FROM Voucher");
        // The IDs resurface in the recorded host calls: E15 found gives VerifyVoucher(12), E16
        // gives VerifyVoucher(13), and a number the lookup does not find gives 0.
        for (const char* row : {"11, 'E14', '2025-03-14'", "12, 'E15', '2025-03-15'", "13, 'E16', '2025-03-16'"}) {
            db_->Execute(std::string("INSERT INTO Voucher (ID, Number, ExpirationDate, Balance) VALUES (") + row + ", 100)");
        }
    }

    // The calls are cleared last, so that the first one recorded afterwards is the dialog's own
    // and not one made while the sale was set up.
    void Start() {
        StartSale({{"Voucher", 8}, {"Cash", 1}});
        Line(1).SetAmountIn(Money(20));
        Host().tenderCalls.clear();
    }

    // SetData takes its three values by reference, so they need named variants that outlive the
    // call. dialog_ keeps the object after the show ends, which lets tests ask Form() whether it
    // is still loaded.
    void Open(std::string voucherText = "") {
        dialog_ = Create(kVoucherVerificationProgId);
        vb::Variant text(std::string("Voucher")), amount(Money(20)), voucher(std::move(voucherText));
        com::Call(dialog_, "SetData", vb::Variant::ByRef(text), vb::Variant::ByRef(amount), vb::Variant::ByRef(voucher));
        ShowModal(dialog_);
    }
    frmVoucherVerfication& Form() { return *vb::Ref<frmVoucherVerfication>::From(dialog_); }
    host::Status& Status() { return *Host().status; }

    static std::vector<forms::Step> Enter(const std::string& number) {
        return {Type("frmVoucherVerfication.txtVoucherNumber", number), Click("frmVoucherVerfication.cmdOK")};
    }
    // Joins groups of steps into one script; an empty group adds nothing, so a table row may pass
    // one. This overload hides the base method of the same name, hence the qualified call.
    void Script(std::vector<std::vector<forms::Step>> parts) {
        std::vector<forms::Step> all;
        for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        TenderDialogTest::Script(std::move(all));
    }
    // The check has to run as a step: once Open has returned, a later Cancel has closed the dialog
    // and the refusal can no longer be told from an acceptance.
    std::vector<forms::Step> StillOpen() {
        return {Call("still open", [this] { EXPECT_TRUE(Form().IsLoaded()); })};
    }

    vb::ObjectRef dialog_;
};

TEST_F(frmVoucherVerficationTest, SetDataShowsTenderAmountAndTheVoucherGiven) {
    Script({{Call("opened",
                  [this] {
                      EXPECT_EQ(Form().Caption(), "Voucher Verification");
                      EXPECT_EQ(Form().lblTender.Caption(), "Voucher");
                      EXPECT_EQ(Form().lblAmount.Caption(), Cur(20));
                      EXPECT_EQ(Form().txtVoucherNumber.Text(), "E16");
                  }),
             Click("frmVoucherVerfication.cmdOK")}});
    Open("E16");
    EXPECT_FALSE(Form().IsLoaded());
    EXPECT_EQ(Line(1).voucherNumber, "E16");
}

// A voucher is good through its expiry day: on 15 March E14 (the 14th) is not found, while E15
// (the 15th) is. The blanks around E16 show that the typed number is trimmed before the lookup.
TEST_F(frmVoucherVerficationTest, LookupFindsOnlyVouchersNotExpiredByDay) {
    struct Row {
        const char* id;
        std::string typed;
        std::string call;
        bool closes;
    };
    const Row rows[] = {
        {"expired-yesterday", "E14", "VerifyVoucher(0)", false},
        {"expires-today", "E15", "VerifyVoucher(12)", true},
        {"expires-tomorrow", " E16 ", "VerifyVoucher(13)", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        forms::transcript::Clear();
        Start();
        std::vector<forms::Step> after;
        // Only a refused number leaves the dialog open, so only that row needs a message answered
        // and a Cancel to end the modal show.
        if (!row.closes) {
            after = {Answer(forms::vbOK, "Voucher Number E14 was not found in the database."),
                     Click("frmVoucherVerfication.cmdCancel")};
        }
        Script({Enter(row.typed), after});
        Open();
        // Only the first call is compared, because the refused row's Cancel adds a Reset() after
        // it.
        EXPECT_EQ(Host().tenderCalls.front(), row.call);
        EXPECT_EQ(Prompts().size(), row.closes ? 0u : 1u);
    }
}

// The version decides both the host method and the code that means not found: 331 from
// VerifyVoucher up to 1.1, 333 from ValidateVoucher at 2.0. The first two rows queue nothing and
// rely on the test host's own answer to ID 0.
TEST_F(frmVoucherVerficationTest, NotFoundCodeByHostVersionShowsTheTrimmedNumber) {
    struct Row {
        const char* id;
        double version;
        bool scripted;  // the newer host's code comes from the script
        std::string call;
    };
    const Row rows[] = {
        {"classic-331", 0, false, "VerifyVoucher(0)"},
        {"host-1.1-331", 1.1, false, "VerifyVoucher(0)"},
        {"newer-333", 2.0, true, "ValidateVoucher(0)"},
    };
    const std::string message =
        "Voucher Number ABC was not found in the database. Please enter a valid voucher number";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        forms::transcript::Clear();
        gdblPOS2009Version = row.version;
        Start();
        if (row.scripted) Host().QueueOutcome("ValidateVoucher", {false, 333});
        Script({Enter(" ABC "), {Answer(forms::vbOK, message)}, StillOpen(), {Click("frmVoucherVerfication.cmdCancel")}});
        Open();
        // Stops the test here if no prompt came, since the next line would index an empty list.
        ASSERT_EQ(Prompts().size(), 1u);
        EXPECT_EQ(Prompts()[0], message);
        EXPECT_EQ(Host().tenderCalls.front(), row.call);
    }
    // A newer host's 331 is not its not-found code: no message, still open.
    forms::transcript::Clear();
    gdblPOS2009Version = 2.0;
    Start();
    Host().QueueOutcome("ValidateVoucher", {false, 331});
    Script({Enter("ABC"), StillOpen(), {Click("frmVoucherVerfication.cmdCancel")}});
    Open();
    EXPECT_TRUE(Prompts().empty());
}

// E14 is past its date, so the lookup passes ID 0; the question comes from the queued code 909
// alone. Answering Yes still stores the typed number on the line and keeps the amount of 20.
TEST_F(frmVoucherVerficationTest, ExpiredVoucherAsksWhetherToContinue) {
    // No: the tender is reset in order and the dialog stays for another number.
    Host().QueueOutcome("VerifyVoucher", {false, 909, "", "E14"});
    Script({Enter("E14"), {Answer(forms::vbNo, kExpiredQuestion)}, StillOpen(),
            {Click("frmVoucherVerfication.cmdCancel")}});
    Open();
    ASSERT_EQ(forms::transcript::Boxes().size(), 1u);
    const forms::BoxRecord box = forms::transcript::Boxes()[0];
    EXPECT_EQ(box.prompt, kExpiredQuestion);
    EXPECT_EQ(box.title, forms::App::Title());
    // The low four bits of a message box style hold its button set; the mask drops the icon and
    // default-button bits.
    EXPECT_EQ(box.style & 0xF, forms::vbYesNo);
    const std::vector<std::string> noCalls = {"VerifyVoucher(0)", "ResetValidatedVoucher()", "ResetValidations()",
                                              "Reset()", "Reset()"};
    EXPECT_EQ(Host().tenderCalls, noCalls);  // the last Reset is Cancel's

    // Yes: accepted; the status is cleared.
    forms::transcript::Clear();
    Start();
    Host().QueueOutcome("VerifyVoucher", {false, 909, "", "E14"});
    Script({Enter("E14"), {Answer(forms::vbYes, kExpiredQuestion)}});
    Open();
    EXPECT_FALSE(Form().IsLoaded());
    EXPECT_TRUE(Status().ok);
    EXPECT_EQ(Status().code, 0);
    EXPECT_EQ(Line(1).voucherNumber, "E14");
    EXPECT_EQ(Line(1).AmountIn(), Money(20));
}

// The balance in the message is the outcome's third value, 15. Unlike a Yes to the expired
// question, this path closes the dialog with the host's code still in the status.
TEST_F(frmVoucherVerficationTest, InsufficientBalanceNamesItAndCloses) {
    struct Row {
        const char* id;
        double version;
        int code;
    };
    for (const Row& row : {Row{"classic-332", 0, 332}, Row{"newer-334", 2.0, 334}}) {
        SCOPED_TRACE(row.id);
        forms::transcript::Clear();
        gdblPOS2009Version = row.version;
        Start();
        // The outcome must be queued under the method the dialog will call, and 1.1 itself still
        // counts as the older host.
        Host().QueueOutcome(row.version > 1.1 ? "ValidateVoucher" : "VerifyVoucher", {false, row.code, "15", "E16"});
        Script({Enter("E16"),
                {Answer(forms::vbOK,
                        "The indicated voucher has an insufficient balance of 15. The tender amount will be changed")}});
        Open();
        EXPECT_FALSE(Form().IsLoaded());
        EXPECT_EQ(Status().code, row.code);
        EXPECT_EQ(Line(1).voucherNumber, "E16");
    }
}

// 500 stands for a code the dialog has no message for: it shows nothing, stays open and waits for
// another number or Cancel.
TEST_F(frmVoucherVerficationTest, OtherCodesRefuseSilently) {
    Host().QueueOutcome("VerifyVoucher", {false, 500});
    Script({Enter("E16"), StillOpen(), {Click("frmVoucherVerfication.cmdCancel")}});
    Open();
    EXPECT_TRUE(Prompts().empty());
}

// The empty number never reaches the host: the full call list holds just the lookup of E16 typed
// afterwards.
TEST_F(frmVoucherVerficationTest, EmptyNumberIsAskedForAgain) {
    Script({{Click("frmVoucherVerfication.cmdOK"), Answer(forms::vbOK, "Please enter a valid voucher number."),
             Call("focus in the box",
                  [this] {
                      EXPECT_TRUE(Form().IsLoaded());
                      EXPECT_EQ(Form().ActiveControl(), &Form().txtVoucherNumber);
                  })},
            Enter("E16")});
    Open();
    EXPECT_EQ(Host().tenderCalls, std::vector<std::string>{"VerifyVoucher(13)"});
}

// The status starts as a failure so that its clearing can be seen, and the line starts at 20. The
// typed E16 is dropped without a lookup, which leaves Reset() as the sole host call.
TEST_F(frmVoucherVerficationTest, CancelResetsTheTenderSoBothAmountsAreZero) {
    Status().Set(false, 331);
    Script({{Type("frmVoucherVerfication.txtVoucherNumber", "E16"), Click("frmVoucherVerfication.cmdCancel")}});
    Open();
    EXPECT_FALSE(Form().IsLoaded());
    EXPECT_EQ(Line(1).AmountIn(), vb::Currency());
    EXPECT_EQ(Line(1).AmountOut(), vb::Currency());
    EXPECT_TRUE(Status().ok);
    EXPECT_EQ(Status().code, 0);
    EXPECT_EQ(Host().tenderCalls, std::vector<std::string>{"Reset()"});
}

} // namespace
} // namespace vx::eft
