// AUSReceiptsTest.cpp - the Australian popup's receipts: the control's
// receipt event with the real control hosted on the popup, the print timer
// run on virtual time, the register's printer objects (recording stand-ins),
// the popup's own OPOS printer and the Windows default printer (their spool
// files), the card-range lookup and the manual-entry keys.
#include "eft/aus/frmAUSPopup.h"
#include "eft/aus/frmQuorvelUKPopup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "eft/aus/tests/AUSClient.h"
#include "eft/data/modSessionSettings.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/AUSReceiptText.h"
#include "eft/session/PopupShared.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsRegistry.h"
#include "eft/testing/EftTest.h"
#include "eft/uk_screen/tests/RecordingRegister.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/com/ModuleLoader.h"
#include "platform/files/Versions.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/opos/Devices.h"
#include "platform/opos/Printer.h"
#include "platform/opos/Spool.h"

namespace vx::eft::testing {
namespace {

using namespace vx::forms::step;

constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";
const std::string kCrLf = "\r\n";
// A run of n line ends; Pairs(2) is the tail of a stored receipt block and Pairs(4) part of the
// feed added when it prints.
std::string Pairs(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += kCrLf;
    return s;
}

// Runs the real popup with its control against a recording session. A receipt goes in through the
// control's property and the popup's event handler, the print timer is run on by RunTimer, and the
// outcome is read from the registry, the session's call list or a printer's spool.
class AUSReceiptsTest : public EftTest {
protected:
    void SetUp() override {
        EftTest::SetUp();
        // The popup hosts the control, so its module has to be registered before the popup is
        // created further down.
        com::AddModuleDirectory(VX_QUILLET_MODULE_DIR);
        ASSERT_EQ(com::RegisterServer(files::kQuilletModule), com::S_OK);
        // The trailing backslash matters: file names such as IINTable.txt are appended to this
        // directly.
        gstrDataDirectory = "C:\\EDC\\";
        std::filesystem::create_directories(files::MapPath(gstrDataDirectory).host);
        gobjRegistry = vb::MakeObject<clsRegistry>();
        ASSERT_EQ(gobjRegistry->CreateNewKey(2, kAddInKey, vb::Variant()), 0);
        gstrPCRValue = "True";
        gstrPrinter1Value = "True";
        gstrPrinter2Value = "False";
        ASSERT_TRUE(opos::RegisterPrinter("Office", true));
        session_ = vb::MakeObject<RecordingSession>();
        gobjSession = vb::ObjectRef(session_);
        ref_ = com::CreateObject(kAUSPopupProgId);
        // popup_ is a borrowed pointer into the object that ref_ keeps alive, so it must not be
        // used after ref_ is released.
        popup_ = dynamic_cast<frmAUSPopup*>(ref_.Get());
        ASSERT_NE(popup_, nullptr);
        popup_->Load();
        StartTransaction();
    }
    void TearDown() override {
        // A test that unloads the popup itself sets popup_ to null, which skips this step.
        // Otherwise the form is unloaded while ref_ still holds it.
        if (popup_ && popup_->IsLoaded()) forms::Unload(*popup_);
        ref_ = {};
        gobjSession = {};
        EftTest::TearDown();
    }
    // What a transaction's start sets for the receipts.
    void StartTransaction() {
        // One flag for each copy and printer. A print on an OPOS printer clears its flag, so the
        // same copy does not print there again until the flags are set anew.
        popup_->mblnMerchantCopyPrinter1 = popup_->mblnCustomerCopyPrinter1 = true;
        popup_->mblnMerchantCopyPrinter2 = popup_->mblnCustomerCopyPrinter2 = true;
        popup_->mstrCopy.clear();
    }
    // The control hands over `receipt` as it does: its text in Receipt, then "R".
    void Receipt(const std::string& receipt) {
        com::Let(popup_->VxQuillet.ComObject(), "Receipt", vb::Variant(receipt));
        // The handler is called directly with the type letter; the receipt's text is not passed
        // but waits in the control's property.
        popup_->VxQuillet_PrintReceiptEvent("R");
    }
    // Long enough for the print timer to fire and switch itself off, without any real waiting.
    static void RunTimer() { forms::ThreadQueue::Current().RunFor(60); }
    static std::string Stored() {
        // The starting text is no possible receipt, so a value that was not read cannot pass for a
        // stored one.
        std::string value = "<none>";
        gobjRegistry->GetData(2, kAddInKey, "AUSEFTReceipt", value);
        return value;
    }
    // Both host printers write to this one list; calls of the second carry the prefix "2:", which
    // lets a test tell them apart and check the order.
    CallList& Calls() { return session_->calls; }
    vb::Ref<RecordingSession> session_;
    vb::ObjectRef ref_;
    frmAUSPopup* popup_ = nullptr;
};

// An empty or blank receipt name falls back to the title "POS Receipt"; another name is used as it
// stands. The event stores the block and starts the timer, and the printing itself waits for the
// timer.
TEST_F(AUSReceiptsTest, CustomerCopyIsStoredAndPrintedOnHostPrinterOne) {
    for (const auto& [name, title] : std::vector<std::pair<std::string, std::string>>{
             {"", "POS Receipt"}, {"   ", "POS Receipt"}, {"Shop Copy", "Shop Copy"}}) {
        SCOPED_TRACE(name);
        gConfiguration.ReceiptName = name;
        Calls().clear();
        Receipt("ABC");
        // For the name "Shop Copy" this is "Shop Copy", a line end, "ABC" and two line ends.
        const std::string block = title + kCrLf + "ABC" + Pairs(2);
        EXPECT_EQ(Stored(), block);
        EXPECT_EQ(gstrAUSLastReceipt, block);
        EXPECT_TRUE(popup_->tmrEFTPOS.Enabled());
        EXPECT_EQ(gLocalSettings.gstrAUSEFTReceipt, "");
        // The round before cleared the printer flags when it printed. Setting them again before
        // the timer runs lets this round's copy out.
        StartTransaction();
        RunTimer();
        EXPECT_FALSE(popup_->tmrEFTPOS.Enabled());
        // The whole sequence is compared, so order counts: the device is released before it is
        // claimed, and released and disabled again after the cut. The text "ABC" is followed by
        // seven line ends: two of the block, four of feed and one more.
        EXPECT_EQ(Calls(), (CallList{"Release", "claim", "CO.DeviceEnabled=True",
                                     "PrintNormal 2," + block + Pairs(4) + kCrLf, "CO.CutPaper 100", "Release",
                                     "CO.DeviceEnabled=False"}));
    }
}

// The merchant option alone fills the merchant text but stores nothing. The host receipt option
// alone stores the block without starting the timer. The type is compared with its case, so "r"
// does nothing even with all options on, and "C" announces a title without taking the receipt.
TEST_F(AUSReceiptsTest, RegisterOptionsDecideWhatIsKept) {
    struct Case {
        const char* name;
        bool mcr;
        const char* pcr;
        bool apr;
        const char* type;
        bool stored, timer, printed;
    };
    for (const Case& c : {Case{"merchant only", true, "False", false, "R", false, false, false},
                          Case{"host receipt only", false, "False", true, "R", true, false, false},
                          Case{"all off", false, "False", false, "R", false, false, false},
                          Case{"lower-case r", true, "True", true, "r", false, false, false},
                          Case{"announcement", true, "True", true, "C", false, false, false}}) {
        SCOPED_TRACE(c.name);
        gflagMCR = c.mcr;
        gstrPCRValue = c.pcr;
        gflagAPR = c.apr;
        gstrAUSLastReceipt = "before";
        // An earlier value is put in place first, so the cases that must not store show it
        // unchanged, and a wrong write is seen.
        gobjRegistry->SetValueAndData(2, kAddInKey, "AUSEFTReceipt", "earlier");
        Calls().clear();
        // Receipt() is not used here because it sends the type "R", while these cases vary the
        // letter.
        com::Let(popup_->VxQuillet.ComObject(), "Receipt", vb::Variant(std::string("ABC")));
        popup_->VxQuillet_PrintReceiptEvent(c.type);
        EXPECT_EQ(Stored(), c.stored ? "POS Receipt" + kCrLf + "ABC" + Pairs(2) : "earlier");
        EXPECT_EQ(popup_->tmrEFTPOS.Enabled(), c.timer);
        EXPECT_EQ(popup_->mstrCustomerCopy, "");
        // The merchant text depends on the merchant option and an exact "R", whatever the other
        // two options say.
        EXPECT_EQ(popup_->mstrMerchantReceipt, c.mcr && std::string(c.type) == "R"
                                                   ? "Merchant Receipt" + kCrLf + "ABC" + Pairs(2)
                                                   : "");
        RunTimer();
        EXPECT_TRUE(Calls().empty());
        // With the timer off nothing uses up the merchant text, and the next case expects it to be
        // empty, so it is cleared by hand.
        popup_->mstrMerchantReceipt.clear();
    }
}

// A letter other than "R" sent ahead sets the title of the receipt that follows: "L" and then "X"
// gives "Logon Receipt", a line end, "X" and two line ends. The customer copy is switched off, so
// the last receipt comes from the merchant copy.
TEST_F(AUSReceiptsTest, AnnouncedTitleGoesToTheLastReceiptOfAMerchantCopy) {
    gflagMCR = true;
    gstrPCRValue = "False";
    for (const auto& [letter, title] : std::vector<std::pair<std::string, std::string>>{
             {"C", "Customer Receipt"}, {"L", "Logon Receipt"}, {"M", "Merchant Receipt"},
             {"S", "Settlement Receipt"}, {"A", "Audit Receipt"}}) {
        popup_->VxQuillet_PrintReceiptEvent(letter);
        Receipt("X");
        EXPECT_EQ(gstrAUSLastReceipt, title + kCrLf + "X" + Pairs(2)) << letter;
    }
}

// Every case hands over the same receipt twice with both copies switched on. An OPOS printer
// prints each copy once, which makes 2; the Windows printer ignores the earlier print and makes 2
// copies times 2, which is 4. Type 2 prints nothing and keeps the flags, while a disabled printer
// prints nothing and still loses them.
TEST_F(AUSReceiptsTest, CopiesPrintOncePerOPOSPrinterAndEveryTimeOnWindows) {
    gflagMCR = true;
    struct Case {
        const char* name;
        std::int32_t type1;
        bool enabled1;
        const char* printer2;
        int opos1, opos2, windows;
        bool flagsKept;
    };
    for (const Case& c : {Case{"OPOS printer 1", 0, true, "False", 2, 0, 0, false},
                          Case{"both OPOS", 0, true, "True", 2, 2, 0, false},
                          Case{"Windows printer 1", 1, true, "False", 0, 0, 4, true},
                          Case{"type 2", 2, true, "False", 0, 0, 0, true},
                          Case{"print disabled", 0, false, "False", 0, 0, 0, false}}) {
        SCOPED_TRACE(c.name);
        gstrPrinter2Value = c.printer2;
        session_->printer1->printerType = c.type1;
        session_->printer1->printEnabled = c.enabled1;
        session_->printer1->on = false;
        // The flags are set once per case and not between the two hand-overs, so the second one
        // meets the flags the first has left.
        StartTransaction();
        Calls().clear();
        // The spool file outlives a case, so it is removed to count the documents of this case
        // alone.
        std::filesystem::remove(opos::SpoolPath("Office"));
        for (int handOver = 0; handOver < 2; ++handOver) {
            Receipt("ABC");
            RunTimer();
        }
        int prints1 = 0, prints2 = 0, releases = 0;
        for (const std::string& call : Calls()) {
            // The match is on the start of the call, so "2:PrintNormal" is not counted for the
            // first printer.
            prints1 += call.starts_with("PrintNormal");
            prints2 += call.starts_with("2:PrintNormal");
            releases += call == "Release";
        }
        EXPECT_EQ(prints1, c.opos1);
        EXPECT_EQ(prints2, c.opos2);
        // A print begins with a Release, so none at all shows that a disabled printer's device was
        // left alone.
        if (!c.enabled1) {
            EXPECT_EQ(releases, 0);
        }
        int documents = 0;
        for (const opos::SpoolRecord& r : opos::ReadSpool("Office")) documents += r.op == "doc-end";
        EXPECT_EQ(documents, c.windows);
        EXPECT_EQ(popup_->mblnCustomerCopyPrinter1, c.flagsKept);
        EXPECT_EQ(popup_->mblnMerchantCopyPrinter1, c.flagsKept);
    }
}

// With gflagPOS2009 set, the popup drives its own OPOS printer instead of the session's. The text
// is the same as on the host printer, the session's call list stays empty, and the device is
// disabled again at the end.
TEST_F(AUSReceiptsTest, OwnOPOSPrinterIsOpenedClaimedPrintedAndReset) {
    gflagPOS2009 = true;
    gstrPrinterOneName = "AUSRct";
    gintPrinterOneType = 0;
    ASSERT_TRUE(opos::RegisterDevice("POSPrinter", "AUSRct"));
    Receipt("ABC");
    RunTimer();
    const std::string text = "POS Receipt" + kCrLf + "ABC" + Pairs(2) + Pairs(4) + kCrLf;
    std::vector<std::string> ops;
    for (const opos::SpoolRecord& r : opos::ReadSpool("AUSRct")) ops.push_back(r.op);
    ASSERT_FALSE(ops.empty());
    std::string printed;
    // The text may be spread over several records, so they are joined before the comparison; a
    // second copy would make the result too long.
    for (const opos::SpoolRecord& r : opos::ReadSpool("AUSRct"))
        if (r.op == "text") printed += r.Text("data");
    EXPECT_EQ(printed, text);
    EXPECT_TRUE(Calls().empty());
    EXPECT_FALSE(popup_->OPOSPOSPrinter1.DeviceEnabled());
    EXPECT_NE(opos::PaperText("AUSRct").find(opos::kCutLine), std::string::npos);
    // The mode and line width set for the print can still be read from the control after its
    // device is disabled.
    EXPECT_EQ(popup_->OPOSPOSPrinter1.MapMode(), 4);
    EXPECT_EQ(popup_->OPOSPOSPrinter1.RecLineChars(), 45);
    EXPECT_FALSE(popup_->mblnCustomerCopyPrinter1);
}

// Here gstrReceiptPrinterAvailable selects the popup's own printer, without gflagPOS2009. The
// claim times out, so no text may reach the device, yet the copy's flag is cleared as if it had
// printed.
TEST_F(AUSReceiptsTest, RefusedClaimOfTheOwnPrinterPrintsNothingAndClearsTheFlag) {
    gstrReceiptPrinterAvailable = "True";
    gstrPrinterOneName = "AUSRefusing";
    gintPrinterOneType = 0;
    ASSERT_TRUE(opos::RegisterDevice("POSPrinter", "AUSRefusing"));
    opos::SetPrinterAnswers("AUSRefusing", {.claimAnswer = opos::OPOS_E_TIMEOUT});
    // The second round meets the flag already cleared and must leave the device just as disabled.
    for (int handOver = 0; handOver < 2; ++handOver) {
        Receipt("ABC");
        RunTimer();
        EXPECT_FALSE(popup_->OPOSPOSPrinter1.DeviceEnabled());
    }
    for (const opos::SpoolRecord& r : opos::ReadSpool("AUSRefusing")) EXPECT_NE(r.op, "text");
    EXPECT_FALSE(popup_->mblnCustomerCopyPrinter1);
    // An own printer of Windows type prints on the default printer.
    gintPrinterOneType = 1;
    // The flags are not set again before this receipt, so it also shows that the Windows path
    // prints with a cleared flag. The new text "DEF" marks this receipt in the spool.
    Receipt("DEF");
    RunTimer();
    EXPECT_NE(opos::PaperText("Office").find("DEF"), std::string::npos);
}

// An error raised by the first printer is shown to the cashier and does not stop the run. The
// merchant copy is not switched on, so the second printer gets exactly one print.
TEST_F(AUSReceiptsTest, FailingHostPrinterIsReportedAndTheNextPrinterStillPrints) {
    gstrPrinter2Value = "True";
    session_->printer1->onPrint = [] { vb::Raise(5, "receiptprinter", "Printer offline"); };
    // Two messages come up: the first has to carry the printer's own error text, the second is
    // answered without a text to match.
    Script({Answer(forms::vbOK, "Printer offline"), Answer(forms::vbOK)});
    Receipt("ABC");
    RunTimer();
    int prints2 = 0;
    for (const std::string& call : Calls()) prints2 += call.starts_with("2:PrintNormal");
    EXPECT_EQ(prints2, 1);
}

// PrintTransaction is called without a receipt event or the timer, so it prints the work text just
// as it finds it, with no title or feed. The cut follows as a separate print of an escape
// sequence.
TEST_F(AUSReceiptsTest, PrintTransactionPrintsTheWorkTextAndCuts) {
    gstrPrinterOneName = "AUSRct";
    ASSERT_TRUE(opos::RegisterDevice("POSPrinter", "AUSRct"));
    gLocalSettings.gstrAUSEFTReceipt = "WORK";
    popup_->PrintTransaction();
    std::vector<std::string> data;
    for (const opos::SpoolRecord& r : opos::ReadSpool("AUSRct"))
        if (r.op == "text") data.push_back(r.Text("data"));
    EXPECT_EQ(data, (std::vector<std::string>{"WORK", "\x1b|fP"}));
    EXPECT_FALSE(popup_->OPOSPOSPrinter1.DeviceEnabled());
}

// A table line holds the lower bound, the upper bound, an unused "x", the issue length, the start
// length and the card name. Bounds are compared as text: "4123456789012345" lies between "4" and
// "4999" because "1" sorts before "9", though as a number it is far above 4999. The first matching
// line wins, and no match or no table leaves the boxes as they were.
TEST_F(AUSReceiptsTest, TypedCardNumberLooksUpItsRangeAsText) {
    struct Case {
        const char* name;
        const char* table;  // nullptr: no table file
        const char* pan;
        const char* card;
        int issueLength;    // -1: boxes untouched
    };
    for (const Case& c : {Case{"text order", "4;4999;x;2;0;VISA\r\n", "4123456789012345", "VISA", 2},
                          Case{"first line wins", "4;4999;x;3;0;FIRST\r\n41;42;x;2;0;SECOND\r\n", "4123", "FIRST", 3},
                          Case{"upper bound inclusive", "50;51;x;0;4;MC\r\n", "51", "MC", 0},
                          Case{"no match", "5;5999;x;2;0;MC\r\n", "4123456789012345", "", -1},
                          Case{"no table", nullptr, "4123456789012345", "", -1}}) {
        SCOPED_TRACE(c.name);
        const auto path = files::MapPath(gstrDataDirectory + "IINTable.txt").host;
        // The file of the case before would otherwise still be there for the case that needs no
        // table.
        std::filesystem::remove(path);
        if (c.table) std::ofstream(path, std::ios::binary) << c.table;
        // A match shows the boxes and sets their lengths, so they are put back to a known state
        // before each case.
        popup_->txtIssue.Visible(false);
        popup_->txtIssue.Enabled(false);
        popup_->txtIssue.MaxLength(0);
        popup_->txtStart.Visible(false);
        popup_->txtStart.MaxLength(0);
        popup_->lblinfo5.Caption("");
        // Setting the text is enough to run the lookup; no key press or loss of focus is needed.
        popup_->txtPAN.Text(c.pan);
        EXPECT_EQ(popup_->lblinfo5.Caption(), c.card);
        // A length of 0 still counts as a match: the "MC" line shows both boxes although its issue
        // length is 0.
        EXPECT_EQ(popup_->txtIssue.Visible(), c.issueLength >= 0);
        EXPECT_EQ(popup_->txtIssue.Enabled(), c.issueLength >= 0);
        EXPECT_EQ(popup_->txtIssue.MaxLength(), c.issueLength > 0 ? c.issueLength : 0);
        EXPECT_EQ(popup_->txtStart.Visible(), c.issueLength >= 0);
        // The 4 is the fifth field of "50;51;x;0;4;MC", the one line here with a start length
        // other than 0.
        EXPECT_EQ(popup_->txtStart.MaxLength(), std::string(c.name) == "upper bound inclusive" ? 4 : 0);
    }
}

TEST_F(AUSReceiptsTest, EnterInAManualBoxMovesTheFocusOnAndThePlaceholderOnlyTranslates) {
    gstrMotsValue = "True";
    popup_->Show();
    // The frame is shown first, since a control that is not visible cannot take the focus.
    popup_->fraManual.Visible(true);
    popup_->txtExpiry.SetFocus();
    // "~" stands for the Enter key. The key is only queued here, so the DoEvents calls have to
    // deliver it before the focus is checked.
    forms::SendKeys("~");
    forms::DoEvents();
    forms::DoEvents();
    EXPECT_EQ(popup_->ActiveControl(), &popup_->txtIssue);

    vb::ObjectRef placeholder = com::CreateObject(kQuorvelUKPopupProgId);
    auto* form = dynamic_cast<frmQuorvelUKPopup*>(placeholder.Get());
    ASSERT_NE(form, nullptr);
    form->Load();
    EXPECT_EQ(form->Caption(), "Quorvel");
    EXPECT_FALSE(form->Visible());
    forms::Unload(*form);
}

// The result right after the receipt: the popup is unloaded before the
// timer could run, and the copy still prints, once.
TEST_F(AUSReceiptsTest, ReceiptJustBeforeTheResultPrintsWhenThePopupUnloads) {
    // The fixture's own popup is taken away first, so the printing seen below comes from the popup
    // created here. The null pointer also tells TearDown that there is nothing left to unload.
    forms::Unload(*popup_);
    popup_ = nullptr;
    ref_ = {};
    gstrMotsValue = "False";
    gCardAuth.Synchronous = true;
    gCardAuth.PopupModal = true;
    // The client switches the test to the real clock, so RunTimer has no part here. The
    // announcement, the receipt and the result are sent in this order.
    AUSClient client(kAUSApproved, {"PrePrintReceiptEvent QvlReservedString5=C", "PrintReceiptEvent Receipt=ABC"});
    Script({client.AwaitResult()});
    vb::ObjectRef popup = com::CreateObject(kAUSPopupProgId);
    vb::ObjectRef record(vb::MakeObject<OutRecord>());
    vb::Variant a(vb::Currency::FromDouble(5)), c{vb::Currency()}, r(record);
    EXPECT_TRUE(vb::CBool(
        com::Call(popup, "Automatic", vb::Variant::ByRef(a), vb::Variant::ByRef(r), vb::Variant::ByRef(c))));
    // Unloading must send out a copy the timer has not printed yet, so the checks come after it.
    forms::Unload(*dynamic_cast<forms::Form*>(popup.Get()));
    EXPECT_EQ(Stored(), "POS Receipt" + kCrLf + "ABC" + Pairs(2));
    int prints = 0;
    // Exactly one print is expected: none would mean the copy was lost with the popup, two that
    // the timer and the unloading both printed it.
    for (const std::string& call : Calls()) prints += call.starts_with("PrintNormal 2,POS Receipt");
    EXPECT_EQ(prints, 1);
}

} // namespace
} // namespace vx::eft::testing
