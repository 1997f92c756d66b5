// frmCheckVerificationTest.cpp - the check verification dialog opened as
// the tender screen opens it (SetData with the verification kind, then a
// modal show) on a check tender: the field checks, the verdict by kind, the
// host verification by version with its status messages, and the birth date.
#include "eft/tender/frmCheckVerification.h"

#include <gtest/gtest.h>

#include <array>

#include "eft/data/modSessionStartup.h"
#include "eft/tender/TenderState.h"
#include "eft/tender/tests/TenderDialogTest.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"
#include "platform/vb/Date.h"

namespace vx::eft {
namespace {

using forms::step::Answer;
using forms::step::Call;
using forms::step::Click;
using forms::step::Type;

// Drives the check dialog through a scripted operator and checks what it leaves behind. Script
// queues the steps, then Open creates the form, hands it the kind, text and amount, and shows it
// modally while the steps play, so Script has to come first. Checks on the open form sit inside
// Call steps; the tender line, the host's recorded calls and the prompts are read after Open
// returns. The global gdblPOS2009Version picks the host call, and Start begins a fresh sale so
// that one row does not colour the next. The birth date rule is also tested directly, without a
// form.
constexpr const char* kInvalidNumber = "Invalid Number. Please ReEnter";

// Builds the name a script step uses for one element of the control array: Box(2) gives
// "frmCheckVerification.txtChkDetails(2)".
std::string Box(int i) { return "frmCheckVerification.txtChkDetails(" + std::to_string(i) + ")"; }

class frmCheckVerificationTest : public testing::TenderDialogTest {
protected:
    // A fatal assertion in the base SetUp only leaves that function, so the flag is tested before
    // a sale is started on a half-built fixture.
    void SetUp() override {
        TenderDialogTest::SetUp();
        if (HasFatalFailure()) return;
        Start();
    }

    // Run again by tests that loop over rows. The account starts as "OLD", so an empty account
    // afterwards proves that the dialog cleared it and did not merely leave it alone.
    void Start() {
        StartSale({{"Check", 2, 1}, {"Cash", 1}});
        Line(1).SetAmountIn(Money(20));
        Line(1).accountNumber = "OLD";
        // Cleared last, so that calls recorded while the sale was set up do not show in the lists
        // the tests compare.
        Host().tenderCalls.clear();
        forms::transcript::Clear();
    }

    // Opens the dialog for verification kind `kind`; the last text of every
    // box is kept in texts_.
    void Open(std::int16_t kind) {
        dialog_ = Create(kCheckVerificationProgId);
        // Named variables, because SetData takes its arguments by reference and they must outlive
        // the call.
        vb::Variant mode(kind), text(std::string("Check")), amount(Money(20));
        com::Call(dialog_, "SetData", vb::Variant::ByRef(mode), vb::Variant::ByRef(text), vb::Variant::ByRef(amount));
        frmCheckVerification& form = Form();
        // The marker tells a box that never raised a change from one that was changed to "".
        texts_.fill("(untouched)");
        for (int i = 0; i < 6; ++i) {
            // Hooked after SetData and before the show, so only changes from the show onwards are
            // recorded. The index is captured by value because each handler needs its own slot.
            form.txtChkDetails[i].Change = [this, &form, i] { texts_[i] = form.txtChkDetails[i].Text(); };
        }
        ShowModal(dialog_);
    }
    // The reference is good only while dialog_ holds the form; the next Open replaces it.
    frmCheckVerification& Form() { return *vb::Ref<frmCheckVerification>::From(dialog_); }

    // Types a whole cheque: transit, account, check number, licence, state
    // and (when given) the birth date.
    static std::vector<forms::Step> Cheque(const std::string& account = "123", const std::string& birth = "150380",
                                           const std::string& transit = "0210") {
        std::vector<forms::Step> s = {Type(Box(0), transit), Type(Box(1), account), Type(Box(2), "1001"),
                                      Type(Box(3), "D55"), Type(Box(4), "WA")};
        // An empty birth date adds no step at all, so box 5 stays untouched instead of being typed
        // with "".
        if (!birth.empty()) s.push_back(Type(Box(5), birth));
        return s;
    }
    // Joins the parts in order into one list, which lets a whole Cheque() stand next to single
    // clicks and answers.
    void Script(std::vector<std::vector<forms::Step>> parts) {
        std::vector<forms::Step> all;
        for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        TenderDialogTest::Script(std::move(all));
    }
    void ExpectBoxesEmptied() {
        for (int i = 0; i < 6; ++i) {
            // Boxes never typed in hold "" already and raise no change.
            if (texts_[i] != "(untouched)") {
                EXPECT_EQ(texts_[i], "") << "box " << i;
            }
        }
    }

    vb::ObjectRef dialog_;
    std::array<std::string, 6> texts_;
};

// Reasons "2" and "1" are shown as words, "5" as the bare code, an empty reason as a general
// sentence, and "8" raises no box. In every row the dialog still closes and the account is
// emptied.
TEST_F(frmCheckVerificationTest, NewerHostFailureReasonsAndWhatTheHostReceives) {
    struct Row {
        const char* id;
        std::string reason;
        std::string message;  // "" no box
    };
    const std::string prefix = "Check Verification Failed With Status Code '";
    const Row rows[] = {
        {"do-not-accept", "2", prefix + "Do Not Accept'"},
        {"call-manager", "1", prefix + "Call Manager'"},
        {"reason-5", "5", prefix + "5'"},
        {"no-reason", "", "Check verification failed."},
        {"reason-8", "8", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        gdblPOS2009Version = 2.0;
        Start();
        // Queued before the dialog opens, so that the refusal is waiting when OK asks the host.
        Host().QueueOutcome("ValidateCheckInfo", {false, 0, row.reason});
        std::vector<forms::Step> answer;
        // With no message expected the answer part stays empty, and the prompt count below
        // confirms that no box came up.
        if (!row.message.empty()) answer.push_back(Answer(forms::vbOK, row.message));
        Script({Cheque(), {Click("frmCheckVerification.cmdOK")}, answer});
        Open(1);
        EXPECT_FALSE(Form().IsLoaded());
        EXPECT_EQ(Line(1).accountNumber, "");
        ExpectBoxesEmptied();
        // The host's order differs from the typing order: account, licence, state, check number,
        // transit, an empty field, then the birth date. The second call is made even though the
        // first was refused.
        const std::vector<std::string> calls = {"ValidateCheckInfo(123|D55|WA|1001|0210||150380)",
                                                "ValidateCheckPositiveNegative()"};
        EXPECT_EQ(Host().tenderCalls, calls);
        EXPECT_EQ(Prompts().size(), row.message.empty() ? 0u : 1u);
        EXPECT_TRUE(Host().status->ok);  // cleared after the failure
    }
    // Accepted: the trimmed account number goes to the tender.
    Start();
    // The blanks around 123 pass the field check and are gone from the stored number. No refusal
    // is queued, so the host accepts.
    Script({Cheque(" 123 "), {Click("frmCheckVerification.cmdOK")}});
    Open(2);
    EXPECT_EQ(Line(1).accountNumber, "123");
    EXPECT_TRUE(Prompts().empty());
}

// Versions 1.1 and 0 both use VerifyCheck, with five fields and no birth date. The outcome shows
// in validationState as well as in the account number.
TEST_F(frmCheckVerificationTest, OlderHostVerifiesFiveFieldsByValidationState) {
    struct Row {
        const char* id;
        double version;
        bool ok;
    };
    for (const Row& row : {Row{"host-1.1-ok", 1.1, true}, Row{"classic-refused", 0, false}}) {
        SCOPED_TRACE(row.id);
        gdblPOS2009Version = row.version;
        Start();
        Host().QueueOutcome("VerifyCheck", {row.ok});
        // Visibility has to be read in a step, while the dialog is still open; the cheque is typed
        // without a birth date because box 5 is hidden.
        Script({Cheque("123", ""), {Call("no birth date", [this] {
                    EXPECT_FALSE(Form().txtChkDetails[5].Visible());
                    EXPECT_FALSE(Form().Label1[7].Visible());
                })},
                {Click("frmCheckVerification.cmdOK")}});
        Open(1);
        EXPECT_EQ(Host().tenderCalls.front(), "VerifyCheck(123|D55|WA|1001|0210)");
        EXPECT_EQ(Line(1).accountNumber, row.ok ? "123" : "");
        // Acceptance leaves 11 on the tender line and refusal leaves 0, so both outcomes can be
        // told apart without looking at the account.
        EXPECT_EQ(Line(1).validationState, row.ok ? 11 : 0);
        EXPECT_TRUE(Prompts().empty());  // a refusal here shows nothing
    }
}

// The account must be present and hold digits only, while the transit number must merely be
// present. A failed check puts the focus on the box at fault and asks the host nothing.
TEST_F(frmCheckVerificationTest, FieldChecksKeepTheDialogOpenOnTheFailingBox) {
    struct Row {
        const char* id;
        std::string account, transit;
        int failing;
    };
    const Row rows[] = {
        {"letters-in-account", "12A", "0210", 1},
        {"empty-account", "", "0210", 1},
        {"empty-transit", "123", "", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        Start();
        std::vector<forms::Step> cheque = {Type(Box(1), row.account), Type(Box(2), "1001"), Type(Box(3), "D55"),
                                           Type(Box(4), "WA")};
        // The transit step goes in front to keep the usual box order; for the empty-transit row
        // box 0 is never touched.
        if (!row.transit.empty()) cheque.insert(cheque.begin(), Type(Box(0), row.transit));
        // The answer follows the click because the message comes up while OK is being handled.
        // Cancel then ends the modal show, which a refused OK leaves running.
        Script({cheque, {Click("frmCheckVerification.cmdOK"), Answer(forms::vbOK, kInvalidNumber)},
                {Call("still open",
                      [&] {
                          EXPECT_TRUE(Form().IsLoaded());
                          EXPECT_EQ(Form().ActiveControl(), &Form().txtChkDetails[row.failing]);
                      }),
                 Click("frmCheckVerification.cmdCancel")}});
        Open(1);
        EXPECT_EQ(Line(1).accountNumber, "");
        EXPECT_TRUE(Host().tenderCalls.empty());
    }
    // Transit, check, licence and state take any characters.
    Start();
    Script({{Type(Box(0), "A-1"), Type(Box(1), "77"), Type(Box(2), "#9"), Type(Box(3), "X Y"), Type(Box(4), "?"),
             Click("frmCheckVerification.cmdOK")}});
    // Kind 0 accepts without asking the host, so the result rests on the field checks alone.
    Open(0);
    EXPECT_EQ(Line(1).accountNumber, "77");
}

// Kind 0 accepts and kind 3 refuses without a host call; kinds 1 and 2 leave the verdict to the
// host, which accepts here as no refusal is queued.
TEST_F(frmCheckVerificationTest, VerdictByKind) {
    struct Row {
        const char* id;
        std::int16_t kind;
        bool accepted, asksHost;
    };
    const Row rows[] = {
        {"kind-0", 0, true, false},
        {"kind-1", 1, true, true},
        {"kind-2", 2, true, true},
        {"kind-3", 3, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        Start();
        Script({Cheque("123", ""), {Click("frmCheckVerification.cmdOK")}});
        Open(row.kind);
        EXPECT_EQ(Line(1).accountNumber, row.accepted ? "123" : "");
        EXPECT_EQ(Host().tenderCalls.empty(), !row.asksHost);
    }
}

TEST_F(frmCheckVerificationTest, CancelEmptiesTheAccountAndTheBoxes) {
    Script({{Type(Box(1), "123"), Type(Box(0), "0210"), Click("frmCheckVerification.cmdCancel")}});
    Open(1);
    EXPECT_EQ(Line(1).accountNumber, "");
    ExpectBoxesEmptied();
    // ExpectBoxesEmptied skips untouched boxes, so this line also proves that the typed account
    // box did raise a change.
    EXPECT_EQ(texts_[1], "");
    EXPECT_TRUE(Host().tenderCalls.empty());
}

// The birth date is checked when the focus leaves its box. "1503" is refused, so the "0210" meant
// for box 0 is not entered; "80" is then added to the text already there, giving "150380", and
// moving to box 0 succeeds.
TEST_F(frmCheckVerificationTest, BirthDateBoxOnANewerHost) {
    gdblPOS2009Version = 2.0;
    Start();
    // Too short: refused, the focus stays; then a good one; an empty one
    // would not have stopped OK either.
    Script({{Call("shown",
                  [this] {
                      EXPECT_TRUE(Form().txtChkDetails[5].Visible());
                      EXPECT_TRUE(Form().Label1[7].Visible());
                      EXPECT_EQ(Form().Label1[7].Caption(), "&Birth date (ddmmyy):");
                      EXPECT_EQ(Form().txtChkDetails[5].MaxLength(), 6);
                  }),
             Type(Box(5), "1503"), Type(Box(0), "0210"), Answer(forms::vbOK, "Please enter a valid Birth Date"),
             Call("focus stays", [this] { EXPECT_EQ(Form().ActiveControl(), &Form().txtChkDetails[5]); }),
             Type(Box(5), "80"), Type(Box(0), "")},
            Cheque("123", ""),
            {Click("frmCheckVerification.cmdOK")}});
    Open(1);
    // The transit arrives as a single "0210", typed by the later Cheque, and the birth date as the
    // two pieces joined.
    EXPECT_EQ(Host().tenderCalls.front(), "ValidateCheckInfo(123|D55|WA|1001|0210||150380)");

    // Never touched: OK goes on and the host receives an empty birth date.
    Start();
    Script({Cheque("123", ""), {Click("frmCheckVerification.cmdOK")}});
    Open(1);
    EXPECT_EQ(Host().tenderCalls.front(), "ValidateCheckInfo(123|D55|WA|1001|0210||)");
    EXPECT_EQ(Line(1).accountNumber, "123");
}

// Needs no fixture, since the reference date is passed in. Blanks are trimmed, five characters are
// read as if a leading zero stood in front, and day and month must exist in the calendar. A
// two-digit year falls in this century unless that lies after today: 150325 is today and stays in
// 2025, while 160325 would be tomorrow and becomes 1925.
TEST(BirthDateValidTest, TodayIsTheReferenceAndTheCenturyKeepsTheDateInThePast) {
    const vb::Date today = vb::MakeDate(2025, 3, 15);
    struct Row {
        const char* id;
        const char* text;
        bool valid;
    };
    const Row rows[] = {
        {"adult-1980", "150380", true},
        {"blanks-around", " 150380 ", true},
        {"five-characters", "10325", true},      // 1 March 2025
        {"today", "150325", true},
        {"tomorrow-goes-back-a-century", "160325", true},  // 16 March 1925
        {"leap-day-2004", "290204", true},
        {"empty-is-optional", "", true},
        {"four-characters", "1503", false},
        {"seven-characters", "1503801", false},
        {"day-0", "000380", false},
        {"month-0", "150080", false},
        {"month-13", "151380", false},
        {"year-0", "150300", false},
        {"no-31-november", "311180", false},
        {"no-leap-day-2003", "290203", false},
        {"letters", "ab0380", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(BirthDateValid(row.text, today), row.valid);
    }
}

} // namespace
} // namespace vx::eft
