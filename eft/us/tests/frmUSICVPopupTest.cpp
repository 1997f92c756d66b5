// frmUSICVPopupTest.cpp - ICVerify card sales through CardAuth against the
// simulated ICVerify working the till's request folder: swiped and keyed
// cards, approvals, declines, the countdown and its time-out, a request
// folder that cannot be written, cancelled captures, cards captured on the
// simulated signature pad and the receipt printer claim.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "eft/data/clsAccountHistories.h"
#include "eft/data/clsEncrypt.h"
#include "eft/data/modSessionRows.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/PopupShared.h"
#include "eft/session/tests/HostSaleTest.h"
#include "eft/data/KeptApprovals.h"
#include "eft/us/ICVerifyKeptApprovals.h"
#include "eft/us/clsICVerifyConfig.h"
#include "eft/us/frmUSICVPopup.h"
#include "eft/us/frmUSKeyboardMSR.h"
#include "eft/testing/RootScan.h"
#include "eft/us/tests/SigCapTest.h"
#include "peers/icverify/ICVerifyServer.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/Form.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/Transcript.h"
#include "platform/opos/Devices.h"

namespace vx::eft::testing {
namespace {

using forms::step::Answer;
using forms::step::Call;
using forms::step::Click;
using forms::step::Swipe;
using forms::step::Type;
using forms::step::Wait;
using peers::icverify::ICVerifyServer;
using ICVAnswer = peers::icverify::Answer;

constexpr const char* kFolder = "C:\\ICVerify\\";
// The popup has one button for both uses. It is disabled during the wait and reads "&Close" once
// the sale has ended.
constexpr const char* kClose = "frmUSICVPopup.cmdCancel";
// Track 2 as a reader sends it: the card number, "=", then the expiry as year and month, 2612 for
// December 2026.
constexpr const char* kSwipe = ";4111111111111111=2612101?";

// Joins two lists of steps. The first is taken by value, so the caller's list stays as it was
// unless the result is assigned back to it.
std::vector<forms::Step> Then(std::vector<forms::Step> steps, const std::vector<forms::Step>& more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

// Separate waits of one second, so Seconds(3) is three steps. 0 gives an empty list; n must not be
// negative, as it becomes a vector size.
std::vector<forms::Step> Seconds(int n) { return std::vector<forms::Step>(n, Wait(1000)); }

// Keys a card on the manual screen and accepts it.
std::vector<forms::Step> Keyed() {
    return {Type("frmUSKeyboardMSR.txtPAN", "4111111111111111"), Type("frmUSKeyboardMSR.txtExpiryMonth", "12"),
            Type("frmUSKeyboardMSR.txtExpiryYear", "2030"),     Type("frmUSKeyboardMSR.txtAddress", "1 Main St"),
            Type("frmUSKeyboardMSR.txtZIPCode", "12345"),       Type("frmUSKeyboardMSR.txtCVV", "123"),
            Click("frmUSKeyboardMSR.cmdok")};
}

// Finds the popup among the loaded forms, so it works only while one is open: inside a step, or
// after a popup shown without being modal. With none there is no reference to return, so the
// failure is recorded and an exception ends the step.
frmUSICVPopup& Popup() {
    for (forms::Form* form : forms::LoadedForms()) {
        if (auto* popup = dynamic_cast<frmUSICVPopup*>(form)) return *popup;
    }
    ADD_FAILURE() << "no ICVerify popup is loaded";
    throw std::runtime_error("no ICVerify popup");
}

clsICVerifyExch& Exch() { return frmUSICVPopup::Exch(); }

// A till whose sales run against a simulated ICVerify on the same request folder. A test sets the
// server's answers, queues the operator's steps and then calls Authorise, which plays them while
// the popup is up. Requests, record, log and files are examined afterwards.
class frmUSICVPopupTest : public HostSaleTest {
protected:
    void SetUp() override {
        HostSaleTest::SetUp();
        if (HasFatalFailure()) return;
        // The settings are written before the host and the add-in start, so that start-up reads
        // them.
        Set("ProgramActivate", "9");
        Set("PrepareLog", "1");
        Set("ICVerify Request Dir", kFolder);
        TimeOut("20");
        StartHost();
        AddEntry();
        ASSERT_TRUE(InitialiseObject()) << forms::transcript::Text();
        // Set after InitialiseObject, so that the value holds whatever the start left in these
        // globals.
        NotPresent(false);
        // The simulated ICVerify is given the real folder and the till's number, so both must be
        // known before it starts.
        folder_ = files::MapPath(kFolder).host;
        till_ = vb::CInt(com::GetPath(gobjSession, "Register.Number"));
        StartICVerify();
    }
    // The objects and globals holding the till's parts go first, then the host. The simulated
    // ICVerify goes last and is still there while the rest is taken down.
    void TearDown() override {
        auth_ = nullptr;
        record_ = nullptr;
        gobjPopup = nullptr;
        gobjICVerifyExch = nullptr;
        gobjICVerifyConfig = nullptr;
        forms::ReleaseDefaultInstance<frmUSKeyboardMSR>();
        HostSaleTest::TearDown();
        server_.reset();
    }

    void StartICVerify() {
        server_ = std::make_unique<ICVerifyServer>(
            peers::icverify::Options{folder_, till_, "", std::chrono::milliseconds(2)});
        server_->Start();
    }

    // CardAuth.Automatic for `amount` with a new result record, as the
    // tender screen calls it.
    bool Authorise(double amount, double cash = 0) {
        // The CardAuth object is made once and serves all sales of a test, while the record is new
        // for each call. A value found in the record therefore belongs to the latest sale.
        if (!auth_) auth_ = com::CreateObject("EFT.CardAuth");
        vb::Variant a(Money(amount));
        vb::Variant c(Money(cash));
        record_ = com::CreateObject("EFT.OutRecord");
        vb::Variant r(record_);
        vb::Variant flag(true);
        return vb::CBool(com::Call(auth_, "Automatic", vb::Variant::ByRef(a), vb::Variant::ByRef(r),
                                   vb::Variant::ByRef(c), vb::Variant::ByRef(flag)));
    }
    // Reads a member of the latest record by name. Authorise must have run first; a member the
    // sale did not fill reads as an empty string.
    std::string RecordText(const char* member) const { return vb::CStr(com::Get(record_, member)); }

    // Sets the till's and the register's value together so that they cannot disagree. With True
    // the capture starts on the manual screen.
    static void NotPresent(bool value) {
        gstrMotsValue = value ? "True" : "False";
        gstrRegisterMotsValue = gstrMotsValue;
    }
    // The registry alone would not do once the add-in has started, so the loaded setting is
    // changed along with it. Tests call this between sales to change the wait.
    static void TimeOut(const std::string& seconds) {
        Set("DeviceTimeOut", seconds);
        gLocalSettings.gstrDeviceTimeOut = seconds;
    }

    // The request goes out (the 2000 ms timer) and ICVerify has read request
    // `count` (and, when `answered`, written its answer number `answers`, by
    // default `count`: a silence is no answer).
    forms::Step Sent(std::size_t count, bool answered = true, std::size_t answers = 0) {
        // The counts run from the start of the server and not from the current sale, so tests with
        // several sales pass running totals. After one silence, for example, request 3 goes with
        // answer 2.
        return Call("ICVerify has request " + std::to_string(count), [this, count, answered, answers] {
            ASSERT_TRUE(server_->WaitForRequests(count)) << "ICVerify received no request";
            if (answered) {
                // 0 stands for "as many answers as requests", which is right as long as no request
                // was met with silence.
                ASSERT_TRUE(server_->WaitForAnswers(answers ? answers : count)) << "ICVerify did not answer";
            }
        });
    }
    // Path of one of this till's exchange files, such as ".REQ" or ".ANS". It needs the server
    // object for the base name, but the server may be stopped.
    std::filesystem::path File(const char* extension) const {
        return folder_ / (server_->BaseName() + extension);
    }

    std::filesystem::path folder_;
    int till_ = 1;
    // Replaced as a whole by StartICVerify. Some tests stop it so that a request stays in the
    // folder.
    std::unique_ptr<ICVerifyServer> server_;
    vb::ObjectRef auth_;
    // The result record of the latest Authorise call.
    vb::ObjectRef record_;
};

TEST_F(frmUSICVPopupTest, ApprovedKeyedCardFillsTheRecordsAndTheHistory) {
    server_->SetScript({ICVAnswer::Of('Y', "123456", "", "Y")});
    // Must come before Authorise, because it decides which screen the capture opens on.
    NotPresent(true);
    // The order follows the sale: the card is keyed, the send timer takes 2000 ms, ICVerify
    // answers, and the next tick, 1000 ms later, reads the answer. Waiting for the answer before
    // that tick makes sure the tick finds it.
    Script(Then({Call("the capture starts on the manual screen", [] { EXPECT_EQ(m_State, Manual); })},
                Then(Keyed(), {Wait(2000), Sent(1), Wait(1000), Call("the result is shown", [] {
                                   frmUSICVPopup& p = Popup();
                                   EXPECT_TRUE(p.fraComplete.Visible());
                                   EXPECT_FALSE(p.fraAuthorising.Visible());
                                   EXPECT_EQ(p.lblApprovalCode.Caption(), "123456");
                                   EXPECT_TRUE(p.lblAVSCaption.Visible());
                                   EXPECT_TRUE(p.lblCVVDescription.Visible());
                                   EXPECT_NE(p.lblAVSDescription.Caption(), "");
                                   EXPECT_EQ(p.lblCashBack.Caption(), "");
                                   EXPECT_EQ(p.lblGratuity.Caption(), "");
                                   EXPECT_EQ(p.cmdCancel.Caption(), "&Close");
                                   EXPECT_TRUE(p.cmdCancel.Enabled());
                               }),
                               Call("the approval is kept before its files go", [] {
                                   // Read while the result is still on the screen, before the sale
                                   // has returned to its caller. The kept line holds the card
                                   // masked to its last four digits and the amount with two
                                   // decimals, whereas the request carries "25".
                                   const auto kept = ReadPendingApprovals(ICVerifyKeptApprovalsName());
                                   ASSERT_EQ(kept.size(), 1u);
                                   EXPECT_EQ(kept[0].authCode, "123456");
                                   EXPECT_EQ(kept[0].amount, "25.00");
                                   EXPECT_EQ(kept[0].maskedCard, "XXXXXXXXXXXX1111");
                               }),
                               Click(kClose)})));
    ASSERT_TRUE(Authorise(25)) << forms::transcript::Text();
    EXPECT_EQ(Exch().Status, 3) << "Sucess";
    EXPECT_EQ(Exch().ManualFlag, 1);
    const auto requests = server_->Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The fields are read by position below, up to index 5, so the length is asserted first.
    ASSERT_GE(requests[0].fields.size(), 6u) << requests[0].line;
    EXPECT_EQ(requests[0].fields[0], "C1");
    EXPECT_EQ(requests[0].fields[3], "4111111111111111");
    EXPECT_EQ(requests[0].fields[5], "25");
    struct Expect {
        const char* member;
        std::string value;
    };
    // The same six characters serve as both result and authorisation code. The empty members are
    // listed so that a value turning up in one of them fails the test.
    const Expect fields[] = {{"Result", "123456"},
                             {"AuthorisationCode", "123456"},
                             {"Pan", "4111111111111111"},
                             {"Merchant", ""},
                             // The register's ID (7 in the sample store), not its Number (1).
                             {"TerminalID", "7"},
                             {"Message", ""},
                             {"EFTSequence", ""},
                             {"Referral", ""}};
    for (const Expect& f : fields) {
        SCOPED_TRACE(f.member);
        EXPECT_EQ(RecordText(f.member), f.value);
    }
    ASSERT_TRUE(gobjAccountHistory);
    EXPECT_TRUE(gobjAccountHistory->SaveToDB);
    EXPECT_EQ(gobjAccountHistory->ResultCode, "123456");
    // The history must hold the number coded: it differs from the plain one and decodes back to
    // it.
    EXPECT_NE(gobjAccountHistory->AccountNumber, "4111111111111111");
    EXPECT_EQ(gobjEncrypt->DeCode(gobjAccountHistory->AccountNumber), "4111111111111111");
    EXPECT_EQ(gobjEncrypt->DeCode(gobjAccountHistory->Zip), "12345");
    // Once the sale is over no request, answer or temporary file may remain, since the request
    // carries the full card number.
    for (const char* extension : {".REQ", ".ANS", ".TMP"}) EXPECT_FALSE(std::filesystem::exists(File(extension)));
}

// The add-in key's "US_SendTimerValue" sets how long after the hand-over
// the request is written, and "US_WaitTimerValue" the tick that looks for
// the answer.
TEST_F(frmUSICVPopupTest, TheRequestAndTheAnswersPollFollowTheTimerValues) {
    Set("US_SendTimerValue", "300");
    Set("US_WaitTimerValue", "200");
    server_->SetScript({ICVAnswer::Of('Y', "654321")});
    // Each timer is tested on both sides of its limit. After 299 ms nothing is sent and the 300th
    // sends the request; 199 ms later the poll is still running and the 200th reads the answer and
    // stops it.
    Script({Swipe(kSwipe), Wait(299), Call("not sent yet", [this] {
                EXPECT_TRUE(Popup().tmrSend.Enabled());
                EXPECT_EQ(Popup().tmrSend.Interval(), 300);
                EXPECT_FALSE(std::filesystem::exists(File(".REQ")));
                EXPECT_TRUE(server_->Requests().empty());
            }),
            Wait(1), Sent(1), Wait(199), Call("no answer looked for yet", [] {
                EXPECT_EQ(Popup().tmrWait.Interval(), 200);
                EXPECT_TRUE(Popup().tmrWait.Enabled());
            }),
            Wait(1), Call("the tick at 200 ms read the answer", [] { EXPECT_FALSE(Popup().tmrWait.Enabled()); }),
            Click(kClose)});
    ASSERT_TRUE(Authorise(10)) << forms::transcript::Text();
    EXPECT_EQ(RecordText("AuthorisationCode"), "654321");
}

// The counterpart of the keyed sale above, where the address and CVV lines are shown: a swiped
// card carries neither value to be checked.
TEST_F(frmUSICVPopupTest, SwipedCardHidesTheVerificationLines) {
    server_->SetScript({ICVAnswer::Of('Y', "654321")});
    Script({Swipe(kSwipe), Wait(2000), Sent(1), Wait(1000), Call("the lines are hidden", [] {
                frmUSICVPopup& p = Popup();
                for (forms::Label* l : {&p.lblAVSCaption, &p.lblCVVCaption, &p.lblAVSDescription, &p.lblCVVDescription})
                    EXPECT_FALSE(l->Visible()) << l->Name();
            }),
            Click(kClose)});
    ASSERT_TRUE(Authorise(10)) << forms::transcript::Text();
    EXPECT_EQ(Exch().ManualFlag, 0);
    EXPECT_EQ(RecordText("AuthorisationCode"), "654321");
}

// Both an outright decline and an answer with an unknown letter must return False and leave each
// record member empty.
TEST_F(frmUSICVPopupTest, NotApprovedAnswersFalseAndLeaveTheRecordAlone) {
    struct Row {
        const char* name;
        ICVAnswer answer;
        const char* code;
    };
    // The first character is the result letter and the next six are the code. "Zgarbage" therefore
    // shows "garbag", and the last letter falls off.
    const Row rows[] = {{"decline", ICVAnswer::Of('N', "000005", "DECLINED"), "000005"},
                        {"unknown letter", ICVAnswer::Raw("Zgarbage"), "garbag"}};
    // Runs on through the rows, as the server counts its requests over the whole test.
    std::size_t n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server_->SetScript({row.answer});
        const std::string code = row.code;
        // The box comes up on the tick that reads the answer, so it is answered before the panel
        // behind it is examined.
        Script({Swipe(kSwipe), Wait(2000), Sent(++n), Wait(1000), Answer(1, "is not an approval code"),
                Call("the code is shown", [code] {
                    EXPECT_EQ(Popup().lblApprovalCode.Caption(), code);
                    EXPECT_TRUE(Popup().fraComplete.Visible());
                }),
                Click(kClose)});
        EXPECT_FALSE(Authorise(25)) << forms::transcript::Text();
        EXPECT_EQ(Exch().Status, 2);
        for (const char* member : {"Result", "Pan", "AuthorisationCode", "TerminalID"})
            EXPECT_EQ(RecordText(member), "") << member;
    }
}

// Every answer ICVerify may leave for a card sale: only a clear approval
// posts. Any other answer leaves the caller's record empty, shows the
// cashier a box naming what was wrong with the code and text as received,
// and puts a line in the add-in's log; an approval the till refuses is
// voided through ICVerify once, with the card it still holds (CR for a
// credit sale), and the cashier is told to void it by hand when ICVerify
// refuses or does not answer the void. Nothing of the card stays in the
// root.
TEST_F(frmUSICVPopupTest, OnlyAClearApprovalOfThisSalePosts) {
    // A short time-out keeps the silent rows to three ticks. The waits of 3 and 3000 below depend
    // on this value.
    TimeOut("3");
    // What ICVerify does with the void. None means that no void may be sent at all.
    enum class Void { None, Approved, Refused, Silent };
    struct Row {
        const char* id;
        ICVAnswer answer;
        // Whether the sale is approved and its record filled.
        bool posts;
        Void voids;
        const char* box;   // what the cashier's box says; "" none
    };
    // "P" posts as "Y" does, but a small "y" does not. An approval with fewer than six characters
    // of code is refused and voided, and the rows with "Y12" go through each way the void can end.
    // A card number echoed in an answer must appear masked in the box.
    const Row rows[] = {
        {"approval", ICVAnswer::Of('Y', "123456"), true, Void::None, ""},
        {"approval-not-captured", ICVAnswer::Of('P', "000001", "", "Z"), true, Void::None, ""},
        {"decline", ICVAnswer::Of('N', "000005", "DECLINED"), false, Void::None,
         "the result code \"N\" is not an approval code (code \"N\", text \"N000005DECLINED\"). No card payment "
         "is taken."},
        {"lower-case", ICVAnswer::Of('y', "123456"), false, Void::None, "the result code \"y\""},
        {"decline-echoing-the-card", ICVAnswer::Raw("N4111111111111111"), false, Void::None,
         "(code \"N\", text \"NXXXXXXXXXXXX1111\")"},
        {"unknown-letter", ICVAnswer::Raw("Zgarbage"), false, Void::None, "the result code \"Z\""},
        {"empty", ICVAnswer::Raw(""), false, Void::None, "the result code \"\" is not an approval code"},
        {"approved-without-code", ICVAnswer::Raw("Y"), false, Void::Approved,
         "the answer carries no six-character approval code (code \"Y\", text \"Y\"). The approval has been "
         "reversed"},
        {"approved-with-a-short-code", ICVAnswer::Raw("Y12"), false, Void::Approved,
         "no six-character approval code (code \"Y\", text \"Y12\"). The approval has been reversed"},
        {"short-code-void-refused", ICVAnswer::Raw("Y12"), false, Void::Refused,
         "ICVerify refused its void (\"N000007NO VOID\"): void authorisation \"12\" in ICVerify."},
        {"short-code-void-unanswered", ICVAnswer::Raw("Y12"), false, Void::Silent,
         "ICVerify did not answer its void): void authorisation \"12\" in ICVerify."},
        {"silent", ICVAnswer::Silence(), false, Void::None, "ICVerify did not answer in time"},
    };
    // Two totals are kept because they drift apart: a void is a request of its own, and a silence
    // is a request without an answer.
    std::size_t n = 0;
    std::size_t answers = 0;
    // Counts the log lines of both kinds of refusal, the refused answer and the missing one, so
    // one count serves all rows.
    const auto refusals = [] {
        std::size_t count = 0;
        for (const std::string& line : LogLines()) {
            if (line.find("Approval refused: ICVerify answered") != std::string::npos ||
                line.find("ICVerify did not answer within") != std::string::npos)
                ++count;
        }
        return count;
    };
    std::size_t logged = refusals();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // ICVerify's answers in the order they are used: first the sale, then the void if the row
        // has one.
        std::vector<ICVAnswer> script = {row.answer};
        if (row.voids == Void::Approved) script.push_back(ICVAnswer::Of('Y', "000009"));
        if (row.voids == Void::Refused) script.push_back(ICVAnswer::Of('N', "000007", "NO VOID"));
        if (row.voids == Void::Silent) script.push_back(ICVAnswer::Silence());
        server_->SetScript(script);
        const bool answered = !row.answer.silent;
        if (answered) ++answers;
        // Up to here all rows are alike: the card goes in, the send timer runs out and ICVerify
        // has the request.
        std::vector<forms::Step> steps = {Swipe(kSwipe), Wait(2000), Sent(++n, answered, answers)};
        if (row.voids != Void::None) {
            // The answer is read on the first tick; the void goes out at once.
            steps.push_back(Wait(1000));
            const bool voidAnswered = row.voids != Void::Silent;
            if (voidAnswered) ++answers;
            // The void is counted as the next request. It is awaited without a further 2000 ms,
            // since it does not go through the send timer.
            steps.push_back(Sent(++n, voidAnswered, answers));
            // An answered void is picked up within 250 ms. An unanswered one takes the full
            // time-out of 3 seconds before the box appears.
            steps.push_back(Wait(voidAnswered ? 250 : 3000));
        } else {
            // An answer is read on the first tick; a silence needs all three ticks of the
            // time-out.
            steps = Then(steps, Seconds(answered ? 1 : 3));
        }
        if (*row.box) steps.push_back(Answer(1, row.box));
        steps.push_back(Click(kClose));
        Script(steps);
        EXPECT_EQ(Authorise(25), row.posts) << forms::transcript::Text();
        // Steps left over would mean that a box or a panel the row expects did not come.
        EXPECT_EQ(Operator().RemainingCount(), 0u) << forms::transcript::Text();
        // The code is the six characters after the letter: "Y123456" gives "123456". The substring
        // is taken for posted rows alone; on the empty answer it would throw, as position 1 lies
        // past its end.
        EXPECT_EQ(RecordText("AuthorisationCode"), row.posts ? row.answer.bytes.substr(1, 6) : "");
        EXPECT_EQ(RecordText("Pan"), row.posts ? "4111111111111111" : "");
        const auto requests = server_->Requests();
        ASSERT_EQ(requests.size(), n);
        ASSERT_GE(requests.back().fields.size(), 6u) << requests.back().line;
        // The last request is the void where there was one and the sale itself otherwise. Card and
        // amount must be the same in both.
        EXPECT_EQ(requests.back().fields[0], row.voids == Void::None ? "C1" : "CR");
        EXPECT_EQ(requests.back().fields[3], "4111111111111111");
        EXPECT_EQ(requests.back().fields[5], "25");
        // Each refusal adds exactly one line and an approval none. The log grows over the test, so
        // the row is measured against the count before it.
        EXPECT_EQ(refusals(), logged + (row.posts ? 0 : 1)) << "the add-in's log has a line";
        logged = refusals();
        // Approvals that posted may still be in the kept list from earlier rows. An entry with
        // transaction 0 would be one that no sale took up.
        for (const PendingApproval& a : ReadPendingApprovals(ICVerifyKeptApprovalsName())) {
            EXPECT_NE(a.transaction, 0) << "no refused approval stays kept: " << a.authCode;
        }
        for (const char* extension : {".REQ", ".ANS", ".TMP"}) EXPECT_FALSE(std::filesystem::exists(File(extension)));
        // Searches the test's whole root for the full card number, so a copy in a log or a
        // forgotten file is found too.
        EXPECT_EQ(FilesHolding(root(), {"4111111111111111"}), std::vector<std::string>{});
    }
}

// A till stopped during a sale whose scheme has its own merchant directory
// left its request there: the next start removes it, so the card number it
// holds does not outlast the sale.
TEST_F(frmUSICVPopupTest, StartRemovesARequestLeftInAMerchantDirectory) {
    // Stopped first, so that the simulated ICVerify cannot take the request before the start-up
    // step sees it.
    server_->Stop();
    // The start learns of the extra folder through this row; the file is planted in that folder
    // and not in the till's main one.
    Run("INSERT INTO VxEFT_MerchantDirectories (RequestDirectory, MerchantCode) VALUES ('C:\\ICVerify\\Visa', 'VISA')");
    const std::filesystem::path visa = files::MapPath("C:\\ICVerify\\Visa").host;
    std::filesystem::create_directories(visa);
    const std::filesystem::path left = visa / (server_->BaseName() + ".REQ");
    std::ofstream(left, std::ios::binary) << "\"C1\",\"Cashier\",\"\",\"4111111111111111\",\"2612\",\"25\",\"\",\"\",\"\"\r\n";
    // An empty script: the clean-up is expected to need nothing from the operator.
    Script({});
    RecoverICVerifyTillStart();
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_EQ(FilesHolding(root(), {"4111111111111111"}), std::vector<std::string>{});
}

// The wait ends on the tick that reaches the time-out, with a box.
TEST_F(frmUSICVPopupTest, SilentICVerifyTimesOutOnTheTickOfTheTimeOut) {
    // A time-out as the setting holds it, the last tick on which the wait still runs and the label
    // after the first tick. A lastTick of 0 means that the very first tick ends the wait.
    struct Row {
        const char* timeOut;
        int lastTick;   // the tick before the time-out
        const char* firstLabel;
    };
    // A time-out below 1 second counts as 1.
    const Row rows[] = {{"30", 29, "Time Left: 0:29Minute(s)"},
                        {"60", 59, "Time Left: 0:59Minute(s)"},
                        {"0", 0, ""},
                        {"-5", 0, ""}};
    // Set once, ahead of the loop: the single silence has to serve the requests of all four rows.
    server_->SetScript({ICVAnswer::Silence()}, true);
    std::size_t n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.timeOut);
        TimeOut(row.timeOut);
        std::vector<forms::Step> steps = {Swipe(kSwipe), Call("an earlier wait ran out", [] {
                                              // Leaves a high count behind, as a long earlier wait
                                              // would. The new wait has to start from zero, or it
                                              // would end on its first tick and the labels would
                                              // be wrong.
                                              gintTimerCount = 30000;
                                          }),
                                          Wait(2000), Sent(++n, false)};
        if (row.lastTick > 0) {
            steps.push_back(Wait(1000));
            // The row is held by reference, which is fine here because Authorise plays the step
            // before the loop moves on.
            steps.push_back(Call("the first second", [&row] {
                EXPECT_EQ(Popup().lblTimeLeft.Caption(), row.firstLabel);
            }));
            // One second has passed already. For a time-out of 30 this adds 28, which makes 29
            // ticks with the popup still waiting and its button disabled; the wait after the block
            // is the 30th.
            steps = Then(steps, Seconds(row.lastTick - 1));
            steps.push_back(Call("the last second", [] {
                EXPECT_FALSE(Popup().fraTimeOut.Visible());
                EXPECT_TRUE(Popup().fraAuthorising.Visible());
                EXPECT_FALSE(Popup().cmdCancel.Enabled());
            }));
        }
        // The tick that reaches the time-out: the box comes first, then the panel with its button
        // enabled.
        steps.push_back(Wait(1000));
        steps.push_back(Answer(1, "ICVerify did not answer in time: no card payment is taken."));
        steps.push_back(Call("timed out", [] {
            frmUSICVPopup& p = Popup();
            EXPECT_TRUE(p.fraTimeOut.Visible());
            EXPECT_FALSE(p.tmrWait.Enabled());
            EXPECT_EQ(p.cmdCancel.Caption(), "&Close");
            EXPECT_TRUE(p.cmdCancel.Enabled());
        }));
        steps.push_back(Click(kClose));
        Script(steps);
        EXPECT_FALSE(Authorise(25)) << forms::transcript::Text();
        EXPECT_EQ(Exch().Status, 2);
        EXPECT_EQ(RecordText("Result"), "");
    }
}

TEST_F(frmUSICVPopupTest, RequestICVerifyHasNotTakenIsRemovedAtTheTimeOut) {
    // With ICVerify stopped nobody takes the request, so it is still in the folder when the time
    // runs out.
    server_->Stop();
    TimeOut("2");
    const std::filesystem::path request = File(".REQ");
    // Two ticks after the file was seen the time-out must have removed it. Left there, it could
    // still be charged by an ICVerify that starts later, after the cashier was told that no
    // payment was taken.
    std::vector<forms::Step> steps = {Swipe(kSwipe), Wait(2000), Call("the request waits", [&request] {
                                          EXPECT_TRUE(std::filesystem::exists(request)) << request;
                                      })};
    steps = Then(steps, Seconds(2));
    steps.push_back(Answer(1, "did not answer in time"));
    steps.push_back(Call("timed out", [&request] {
        EXPECT_TRUE(Popup().fraTimeOut.Visible());
        EXPECT_FALSE(std::filesystem::exists(request)) << request;
    }));
    steps.push_back(Click(kClose));
    Script(steps);
    EXPECT_FALSE(Authorise(25)) << forms::transcript::Text();
}

// An answer that arrives after the time-out belongs to the earlier sale. The next sale has to
// clear it away before sending, or it would take that answer for its own.
TEST_F(frmUSICVPopupTest, LateAnswerIsSettledBeforeTheNextRequest) {
    struct Row {
        const char* name;
        const char* late;
        // Whether the cashier is told. A late approval stands for a payment in ICVerify that the
        // till did not take; a late decline needs no action.
        bool told;
    };
    const Row rows[] = {{"approval", "Y777777", true}, {"decline", "N000005DECLINED", false}};
    std::size_t n = 0;
    std::size_t answers = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TimeOut("1");
        // The silence makes the first sale of the row time out, and the approval is for the
        // second.
        server_->SetScript({ICVAnswer::Silence(), ICVAnswer::Of('Y', "123456")});
        std::vector<forms::Step> steps = {Swipe(kSwipe), Wait(2000), Sent(++n, false)};
        steps = Then(steps, Seconds(1));
        steps.push_back(Answer(1, "did not answer in time"));
        steps.push_back(Call("ICVerify answers after the time-out", [this, &row] {
            EXPECT_TRUE(Popup().fraTimeOut.Visible());
            // Written under another name and then renamed, so that the answer file appears
            // complete in one go.
            std::ofstream(folder_ / (server_->BaseName() + ".tmp"), std::ios::binary) << row.late;
            std::filesystem::rename(folder_ / (server_->BaseName() + ".tmp"), File(".ANS"));
        }));
        steps.push_back(Click(kClose));
        Script(steps);
        EXPECT_FALSE(Authorise(25)) << forms::transcript::Text();

        // Raised again so that the second sale has time for its answer.
        TimeOut("20");
        steps = {Swipe(kSwipe), Wait(2000)};
        // The box about the old approval comes when the send timer runs out, before the new
        // request is written, so its step stands ahead of Sent.
        if (row.told) steps.push_back(Answer(1, "authorisation 777777"));
        // The late answer was written by the test and not by the server, so it is not counted: the
        // first row reaches request 2 with answer 1, the second request 4 with answer 2.
        steps = Then(steps, {Sent(++n, true, ++answers), Wait(1000), Call("the new answer is shown", [] {
                                 EXPECT_EQ(Popup().lblApprovalCode.Caption(), "123456");
                             }),
                             Click(kClose)});
        Script(steps);
        EXPECT_TRUE(Authorise(25)) << forms::transcript::Text();
        EXPECT_EQ(RecordText("AuthorisationCode"), "123456");
        const auto kept = ReadPendingApprovals(ICVerifyKeptApprovalsName());
        // The late approval must have been settled and may not be left in the kept list for a
        // later sale.
        for (const PendingApproval& a : kept) EXPECT_NE(a.authCode, "777777");
        // Clears what this row's own sale kept, so that the next row starts with no kept
        // approvals.
        std::filesystem::remove(std::filesystem::path(files::MapPath(ICVerifyKeptApprovalsName()).host));
    }
}

TEST_F(frmUSICVPopupTest, RequestFolderThatDoesNotExistEndsOnTheTimeOutPanel) {
    server_->Stop();
    // Removed after the server has stopped, so that the folder is not taken from under a running
    // server.
    std::filesystem::remove_all(folder_);
    // Writing the request fails as soon as the send timer runs out, so the time-out panel comes
    // without a single tick of the wait. The box is answered without naming its text, which is
    // examined after the sale.
    Script({Swipe(kSwipe), Wait(2000), Answer(1), Call("the wait has ended", [] {
                frmUSICVPopup& p = Popup();
                EXPECT_TRUE(p.fraTimeOut.Visible());
                EXPECT_TRUE(p.cmdCancel.Enabled());
                EXPECT_EQ(p.cmdCancel.Caption(), "&Close");
                EXPECT_FALSE(p.tmrWait.Enabled());
                EXPECT_FALSE(p.tmrSend.Enabled());
            }),
            Click(kClose)});
    EXPECT_FALSE(Authorise(25)) << forms::transcript::Text();
    EXPECT_EQ(Exch().Status, 2);
    const auto prompts = Prompts();
    // Exactly one box: the failed write must not be followed by a second one about the missing
    // answer.
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_NE(prompts[0].find("ICVER"), std::string::npos) << prompts[0];
}

// Covers two ways of ending without a card: the operator cancels the capture window, or no capture
// takes place at all.
TEST_F(frmUSICVPopupTest, CaptureThatEndsWithoutACardWritesNoRequest) {
    Script({Click("frmUSKeyboardMSR.cmdCancel")});
    EXPECT_FALSE(Authorise(25)) << forms::transcript::Text();
    EXPECT_EQ(Exch().Status, 2);
    EXPECT_EQ(RecordText("Result"), "");

    // Without modal popups the capture window captures nothing: the popup,
    // called by name as the card bridge calls it, answers False at once.
    gCardAuth.PopupModal = false;
    // The popup is called directly here, without CardAuth, and takes three arguments where
    // CardAuth takes four.
    const vb::ObjectRef popup = com::CreateObject(kUSICVPopupProgId);
    vb::Variant a(Money(25));
    vb::Variant c(Money(0));
    const vb::ObjectRef record = com::CreateObject("EFT.OutRecord");
    vb::Variant r(record);
    // No step is queued, because the call must return without waiting for anyone.
    Script({});
    EXPECT_FALSE(vb::CBool(com::Call(popup, "Automatic", vb::Variant::ByRef(a), vb::Variant::ByRef(r),
                                     vb::Variant::ByRef(c))))
        << forms::transcript::Text();
    // This is global state, so it is put back before anything else can run a sale.
    gCardAuth.PopupModal = true;
    EXPECT_EQ(Exch().Status, 2);
    EXPECT_EQ(vb::CStr(com::Get(record, "Result")), "");
    // The popup was not shown modally and is still loaded after the call; left there, it would be
    // the one Popup() finds next.
    forms::Unload(Popup());
    EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(frmUSICVPopupTest, ReceiptPrinterThatCannotBeClaimedStopsThePayment) {
    Run("UPDATE Register SET Printer1Name = 'USReceipt', Printer1Type = 0");
    // The host is started again so that it reads the changed register row, and the sale needs its
    // entry again.
    StartHost();
    AddEntry();
    opos::PrinterAnswers refuse;
    // The code the simulated printer returns when it is claimed. The sale must stop on it before
    // any card is asked for.
    refuse.claimAnswer = 102;
    opos::SetPrinterAnswers("USReceipt", refuse);
    Script({Answer(1, "Error Initialising Printer")});
    EXPECT_FALSE(Authorise(25)) << forms::transcript::Text();
    EXPECT_TRUE(server_->Requests().empty());
    EXPECT_EQ(gintActivePrinterType, kOPOSPrinter);
    // The claim comes before the capture: the card window was not even loaded, and no request went
    // out.
    EXPECT_FALSE(forms::DefaultInstance<frmUSKeyboardMSR>().IsLoaded());
    // The answers are set by printer name, outside the fixture, so they are put back to the
    // defaults for later tests.
    opos::SetPrinterAnswers("USReceipt", opos::PrinterAnswers{});
}

TEST_F(frmUSICVPopupTest, ConfigurationReadsTheStoredNodeAndTheTillsFolder) {
    // Loads into a new record each time, so that nothing stays from the previous load. The pointer
    // returned belongs to the object in the global and is good only until the next call, which is
    // why c is assigned again in the loop.
    const auto load = [] {
        gobjICVerifyConfig = com::CreateObject(kICVerifyConfigProgId);
        EXPECT_TRUE(vb::CBool(com::Call(gobjICVerifyConfig, "Load")));
        return &static_cast<clsICVerifyConfig&>(*gobjICVerifyConfig.Get());
    };
    // No row: the defaults, and the folder from the registry.
    const clsICVerifyConfig* c = load();
    // With no stored row the folder still comes from the registry, and both switches are off.
    EXPECT_EQ(c->Path, kFolder);
    EXPECT_FALSE(c->IndividualDirectory);
    EXPECT_FALSE(c->ORLScriptInstalled);

    // The node names a folder of its own, "D:\Node\", which must not turn up in any result below.
    Run("INSERT INTO VxEFT_ProjectConfiguration (ProviderID, Options) VALUES (0, '<Configuration><ICVerify>"
        "<MerchantID></MerchantID><Path>D:\\Node\\</Path><TimeOut>5</TimeOut>"
        "<IndividualDirectory>True</IndividualDirectory><xmlORLScriptInstalled>True</xmlORLScriptInstalled>"
        "</ICVerify></Configuration>')");
    struct Row {
        const char* registry;
        const char* path;
    };
    // The till's folder replaces the node's, even when it is empty.
    for (const Row row : {Row{kFolder, kFolder}, Row{"", ""}}) {
        SCOPED_TRACE(row.registry);
        Set("ICVerify Request Dir", row.registry);
        c = load();
        EXPECT_EQ(c->Path, row.path);
        // An empty merchant element reads as 0.
        EXPECT_EQ(c->MerchantID, 0);
        EXPECT_EQ(c->TimeOut, 5);
        EXPECT_TRUE(c->IndividualDirectory);
        EXPECT_TRUE(c->ORLScriptInstalled);
    }

    // The node built from the exchange: MerchantID and TimeOut are never set.
    gobjICVerifyExch = com::CreateObject(kICVerifyExchProgId);
    // The exchange is new and gets three values. The document must show these, and a time-out of 0
    // rather than the 5 that the record has just loaded.
    Exch().Path = "E:\\Req\\";
    Exch().IndividualDirectory = true;
    Exch().ORLScriptInstalled = false;
    // Despite its name this call builds the document from the exchange and returns it as text.
    EXPECT_EQ(vb::CStr(com::Call(gobjICVerifyConfig, "LoadXML")),
              "<Configuration><ICVerify><MerchantID/><Path>E:\\Req\\</Path><TimeOut>0</TimeOut>"
              "<IndividualDirectory>True</IndividualDirectory><xmlORLScriptInstalled>False</xmlORLScriptInstalled>"
              "</ICVerify></Configuration>");
}

// The simulated pad beside the simulated ICVerify.
using frmUSICVPopupPadTest = OnPadTill<frmUSICVPopupTest>;

TEST_F(frmUSICVPopupPadTest, CardCapturedOnThePadIsApproved) {
    // One set of points is both drawn on the pad and expected in the account history, so the two
    // cannot differ by mistake.
    const std::string points = PadSignaturePoints();
    // One card taken on the pad and what must reach ICVerify, the sale and the history because of
    // it.
    struct Row {
        const char* id;
        std::vector<forms::Step> pad;  // the operator and the customer on the pad
        std::int32_t cardType;
        double cashBack;                // sent to ICVerify and left to the sale
        std::string signature;          // kept in the account history
        const char* pin;                // handed to ICVerify
    };
    // The credit card brings a signature and no PIN. The debit card brings a PIN and 20 of cash
    // back but no signature, so each row also checks that the other's values stay empty.
    const Row rows[] = {
        {"credit card, signature accepted", PadCreditCapture(*pad_, points), 0, 0, points, ""},
        {"debit card, cash back chosen on the pad", PadDebitCapture(*pad_, "20", "4321"), 1, 20, "", "4321"},
    };
    // One approval, set ahead of the loop, answers the sales of both rows.
    server_->SetScript({ICVAnswer::Of('Y', "123456")}, true);
    std::size_t n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // The pad's window has to be gone before the send timer runs, as the popup then takes over
        // the screen.
        Script(Then(row.pad, {Call("the pad window is closed", [] {
                                  EXPECT_FALSE(forms::DefaultInstance<frmUSORLSigCap>().IsLoaded());
                              }),
                              Wait(2000), Sent(++n), Wait(1000), Click(kClose)}));
        ASSERT_TRUE(Authorise(50)) << forms::transcript::Text();
        EXPECT_EQ(Operator().RemainingCount(), 0u) << forms::transcript::Text();
        const auto requests = server_->Requests();
        ASSERT_EQ(requests.size(), n);
        EXPECT_NE(requests.back().line.find("4111111111111111"), std::string::npos) << requests.back().line;
        EXPECT_EQ(Exch().ManualFlag, 0);
        EXPECT_EQ(Exch().CardType, row.cardType);
        EXPECT_EQ(Exch().CashBack().ToDouble(), row.cashBack);
        EXPECT_EQ(Exch().PIN, row.pin);
        // The cash back is handed on to the sale through this global as well as through the
        // exchange; for the credit card both must be 0.
        EXPECT_EQ(gcurrCash.ToDouble(), row.cashBack);
        EXPECT_EQ(RecordText("Pan"), "4111111111111111");
        EXPECT_EQ(RecordText("AuthorisationCode"), "123456");
        ASSERT_TRUE(gobjAccountHistory);
        EXPECT_EQ(gobjAccountHistory->Signature, row.signature);
    }
    // Looked at after both rows. The debit sale has no signature of its own and leaves the
    // variable as the credit sale set it.
    EXPECT_EQ(vb::CStr(Host().GetSession()->Variable(kPadSessionVariable)), AppPathFile("sigdata.bmp"))
        << "the receipt prints the credit card's signature";
}

TEST_F(frmUSICVPopupPadTest, CaptureCancelledOnThePadWritesNoRequest) {
    // Each entry is a named way of leaving the capture on the pad. All run on the same till, so
    // one that left the pad's window loaded would fail here and not in the next.
    for (const auto& [id, steps] : PadCancellations(*pad_)) {
        SCOPED_TRACE(id);
        Script(steps);
        EXPECT_FALSE(Authorise(25)) << forms::transcript::Text();
        EXPECT_EQ(Operator().RemainingCount(), 0u) << forms::transcript::Text();
        EXPECT_EQ(Exch().Status, 2);
        EXPECT_EQ(RecordText("Result"), "");
        EXPECT_FALSE(forms::DefaultInstance<frmUSORLSigCap>().IsLoaded());
    }
    // Checked once at the end, for all the cancellations together: the server counts over the
    // whole test.
    EXPECT_TRUE(server_->Requests().empty());
}

} // namespace
} // namespace vx::eft::testing
