// The control through its dispatch interface, created by ProgID and sited
// on a host form: construction and resets, bridge mode, the request life
// cycle with its busy window, the error table and dialog, a lost peer, the
// trace, the own window, registration and release.
#include "platform/com/ClassesRoot.h"
#include "platform/com/Creation.h"
#include "platform/com/HResult.h"
#include "platform/com/LateBinding.h"
#include "platform/files/Versions.h"
#include "platform/forms/Clock.h"
#include "platform/forms/Gdi.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/Transcript.h"
#include "platform/forms/WinOperator.h"
#include "platform/forms/WinUser.h"
#include "platform/vb/VbError.h"
#include "quillet/CXmlDocument.h"
#include "quillet/QuilletState.h"
#include "quillet/testing/QuilletTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace vx::quillet {
namespace {

using namespace forms::win32;
namespace step = forms::step;
using testing::QuilletTest;
using Events = std::vector<std::string>;

// Drives the control mostly through late-bound gets, lets and calls on ctl and checks the outcome
// in three places: the properties read back as text, the events collected in f->fired, and the
// envelopes and counters kept by link. The host form f and the reference ctl are made once the
// base fixture is up and dropped before it goes down. A test that expects a dialog hands its steps
// to Script before the call that opens it, because that call returns only when the dialog has
// closed. Time is the forms clock, which tests read or advance themselves.
class CQuilletCtrlTest : public QuilletTest {
protected:
    void SetUp() override {
        QuilletTest::SetUp();
        f = SiteControl();
        ctl = f->Control();
    }
    // The reference goes first and the form second, so both are gone before the base fixture is
    // torn down. FinalReleaseDisconnectsTheLinkOnce has emptied both by then, and emptying them
    // again does nothing.
    void TearDown() override {
        ctl = vb::ObjectRef();
        f.reset();
        QuilletTest::TearDown();
    }
    // Turns the error dialog off unless asked, because a new control has it enabled and a failing
    // request would then open it inside the call under test.
    void Bridge(bool errorDialog = false) {
        com::Let(ctl, "QvlReservedString2", "MERROW_BRIDGE");
        com::Let(ctl, "EnableErrorDialog", errorDialog);
    }
    std::string Text(const char* name) { return vb::CStr(com::Get(ctl, name)); }
    // Counts over the whole transcript, including beeps from earlier steps, so callers take the
    // count beforehand and compare the difference.
    int Beeps() {
        const auto entries = forms::transcript::Entries();
        return static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                              [](const auto& e) { return e.kind == "beep" && e.text == "MessageBeep 48"; }));
    }
    // The three lines of the open message dialog, and where it stands.
    struct Seen {
        std::vector<std::string> lines;
        RECT placed{};
        bool topmost = false;
        int defaultButton = 0;
        std::string font;   // of the second line as drawn
    };
    // The returned step keeps a reference to seen, which must therefore outlive the call that runs
    // the script. The lines are appended, so each dialog needs a Seen of its own.
    std::function<void()> Observe(Seen& seen) {
        return [&seen] {
            HWND dlg = forms::act::FindDialog(std::this_thread::get_id());
            for (int id : {206, 207, 208}) seen.lines.push_back(WindowText(GetDlgItem(dlg, id)));
            GetWindowRect(dlg, &seen.placed);
            seen.topmost = (GetWindowLongPtr(dlg, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
            seen.defaultButton = DefaultButtonOf(dlg);
            // The font comes from the last entry of the display list, and stays empty if the item
            // has drawn nothing yet.
            const auto drawn = DisplayList(GetDlgItem(dlg, 207));
            if (!drawn.empty()) seen.font = drawn.back().font;
        };
    }

    std::shared_ptr<testing::frmQuilletHost> f;
    vb::ObjectRef ctl;
};

// Returns 0 when the call raises nothing, so an expected 438 also fails if the call unexpectedly
// succeeds. Exceptions of other types pass through to the test.
std::int32_t ErrorNumberOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const vb::VbError& e) {
        return e.Number();
    }
    return 0;
}

TEST_F(CQuilletCtrlTest, ConstructionGivesTheDefaultsAndTheModuleVersion) {
    // A control just made, before its form loads and sends the reset-state
    // notification (which runs the full reset: Ready becomes TRUE).
    auto fresh = forms::NewInstance<testing::frmQuilletHost>();
    // Text reads through ctl, so ctl has to point at the fresh control here; f keeps the one made
    // in SetUp.
    ctl = fresh->Control();
    struct Row {
        const char* name;
        const char* value;
    };
    // Values are compared as CStr renders them, so Booleans read True or False and a zero amount
    // reads as a bare 0.
    const Row rows[] = {
        {"DialogType", "Standard"}, {"Timeout", "45"},          {"Ready", "False"},
        {"Installed", "True"},      {"EnableErrorDialog", "True"}, {"ReceiptAutoPrint", "True"},
        {"EnableManualPan", "True"}, {"EnableTopmost", "True"},  {"LoggedOn", "False"},
        {"Success", "False"},       {"AmtPurchase", "0"},       {"TxnType", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Text(row.name), row.value);
    }
    // The expected numbers come from the module's own version info, so a new version needs no
    // change in this test.
    files::VersionInfo info;
    ASSERT_TRUE(files::GetFileVersionInfo(files::kQuilletModule, info));
    EXPECT_EQ(vb::CLng(com::Get(ctl, "VersionMajor")), info.fileVersion[0]);
    EXPECT_EQ(vb::CLng(com::Get(ctl, "VersionMinor")), info.fileVersion[1]);
    EXPECT_EQ(vb::CLng(com::Get(ctl, "VersionRevision")), info.fileVersion[2]);
    EXPECT_FALSE(fresh->Object().Busy());
    // Two blanks, not an empty string, stand for no outstanding request; DoReset brings the
    // letters back to the same value.
    EXPECT_EQ(fresh->Object().PendingLetters(), "  ");
    // By DISPID: 14 is DialogType, 49 is no member.
    EXPECT_EQ(vb::CStr(com::InvokeById(ctl, 14, vb::InvokeKind::PropertyGet, {})), "Standard");
    EXPECT_EQ(ErrorNumberOf([&] { com::InvokeById(ctl, 49, vb::InvokeKind::PropertyGet, {}); }), 438);
    fresh->Load();
    EXPECT_EQ(Text("Ready"), "True");
    // Sited invisible: the host gave it no window.
    EXPECT_EQ(fresh->ctlQuillet.Window(), 0u);
}

TEST_F(CQuilletCtrlTest, DoResetResetsAllButTheKeptPropertiesAndWritesMarkModifiedByTheTable) {
    const auto modifiedNotices = [&] {
        const auto& log = f->ctlQuillet.Log();
        return std::count(log.begin(), log.end(), "set modified");
    };
    // Only the difference counts, since siting the control may already have logged notices.
    const auto before = modifiedNotices();
    // TotalPurchase neither notifies nor sets Modified, while TxnType does both. The order
    // matters: after the write to TxnType, Modified is TRUE and could no longer show that
    // TotalPurchase leaves it alone.
    com::Let(ctl, "TotalPurchase", vb::Currency::FromWhole(5));
    EXPECT_EQ(modifiedNotices(), before);
    EXPECT_FALSE(f->Object().Modified());
    com::Let(ctl, "TxnType", "P");
    EXPECT_EQ(modifiedNotices(), before + 1);
    EXPECT_TRUE(f->Object().Modified());

    // The first three values must survive the reset. Timeout is moved off its default, so that
    // reading 45 afterwards proves it was reset and not merely left alone.
    com::Let(ctl, "DialogPosition", "TOPLEFT");
    com::Let(ctl, "QvlReservedString2", "APP_1");
    com::Let(ctl, "PrintSystem", "OPOS");
    com::Let(ctl, "Timeout", 10);
    com::Let(ctl, "AmtCash", vb::Currency::FromWhole(3));
    com::Call(ctl, "DoReset");
    EXPECT_EQ(Text("Ready"), "True");
    EXPECT_EQ(Text("DialogPosition"), "TOPLEFT");
    EXPECT_EQ(Text("QvlReservedString2"), "APP_1");
    EXPECT_EQ(Text("PrintSystem"), "OPOS");
    EXPECT_EQ(Text("TxnType"), "");
    EXPECT_EQ(Text("Timeout"), "45");
    EXPECT_EQ(Text("TotalPurchase"), "0");
    EXPECT_EQ(Text("AmtCash"), "0");
    // An amount of 0 reads the same whether it was written or never set, so the valid mark is
    // checked as well.
    EXPECT_FALSE(f->Object().Properties().CyValid(dispid::AmtCash));
    EXPECT_FALSE(ChangedFlag(dispid::TxnType));
    EXPECT_TRUE(f->fired.empty());
    // DoReset leaves its own entry behind, so the trace is not empty after a reset.
    EXPECT_EQ(f->Object().DebugTrace(), "Method = DoReset; ");
}

TEST_F(CQuilletCtrlTest, StatusToAnOfflineClientShowsTheErrorDialogUntilItsTwelfthTick) {
    Bridge(true);
    Seen seen;
    // Nothing clicks OK, and the wait is longer than the dialog lives. The 12000 ms measured below
    // are therefore the dialog's own: twelve ticks of 1000 ms.
    Script({step::Call("read the dialog", Observe(seen)), step::Wait(20000)});
    const int beeps = Beeps();
    const std::int64_t start = forms::clock::NowMs();
    com::Call(ctl, "DoStatus");
    EXPECT_EQ(forms::clock::NowMs() - start, 12000);
    EXPECT_EQ(seen.lines, (std::vector<std::string>{"Merrow Error", "(Client Offline)", ""}));
    EXPECT_EQ(Beeps(), beeps + 1);
    EXPECT_EQ(Text("ResponseCode"), "B3");
    EXPECT_EQ(Text("ResponseText"), "Client Offline");
    EXPECT_EQ(Text("Success"), "False");
    // When the request fails inside the call, InProgress(False) comes before the method's event. A
    // peer lost later fires the two in the opposite order.
    EXPECT_EQ(f->fired, (Events{"InProgress(True)", "InProgress(False)", "StatusEvent"}));
    EXPECT_FALSE(f->Object().Busy());
    EXPECT_EQ(link->refused, 1);
    // The link is opened under a name with the suffix _OCX, although the property holds
    // MERROW_BRIDGE alone.
    EXPECT_EQ(link->connects, (std::vector<std::string>{"MERROW_BRIDGE_OCX"}));

    // Without the dialog nothing opens and no time passes.
    f->fired.clear();
    com::Let(ctl, "EnableErrorDialog", false);
    const std::int64_t quiet = forms::clock::NowMs();
    com::Call(ctl, "DoStatus");
    EXPECT_EQ(forms::clock::NowMs(), quiet);
    EXPECT_EQ(Beeps(), beeps + 1);
    EXPECT_EQ(f->fired, (Events{"InProgress(True)", "InProgress(False)", "StatusEvent"}));

    // Lower case is not bridge mode: a bridge-only method fails at once.
    f->fired.clear();
    com::Let(ctl, "QvlReservedString2", "merrow_bridge");
    com::Call(ctl, "DoCardSwipe");
    EXPECT_EQ(f->fired, (Events{"CardSwipeEvent"}));
    EXPECT_EQ(Text("ResponseCode"), "B2");
    EXPECT_EQ(Text("ResponseText"), "Unsupported Operation");
    // Still the two refusals of the DoStatus calls: the mode is tested before the link is touched,
    // which is also why InProgress did not fire.
    EXPECT_EQ(link->refused, 2);
}

TEST_F(CQuilletCtrlTest, ErrorDialogOpensWhereDialogXAndDialogYSayOrCentred) {
    Bridge(true);
    struct Row {
        const char* id;
        int x, y;
        int left, top;
    };
    // Dialog units turned into pixels, plus 8 each way: 136 * 7 / 4 + 8 = 246 wide and 87 * 16 / 8
    // + 8 = 182 high. Centred on 1024 by 768, that puts the corner at (389, 293).
    const int width = 136 * 7 / 4 + 8, height = 87 * 16 / 8 + 8;
    // Zero means centred only when both coordinates are zero; in the second row the 0 is a real
    // left edge.
    const Row rows[] = {
        {"(0, 0) keeps it centred", 0, 0, (1024 - width) / 2, (768 - height) / 2},
        {"(0, 200)", 0, 200, 0, 200},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        com::Let(ctl, "DialogX", row.x);
        com::Let(ctl, "DialogY", row.y);
        Seen seen;
        // Reading has to come before the click, because OK ends the dialog and its items with it.
        Script({step::Call("read the dialog", Observe(seen)), step::Call("OK", [] {
                    forms::act::ClickItem(forms::act::FindDialog(std::this_thread::get_id()), IDOK);
                })});
        const std::int64_t start = forms::clock::NowMs();
        com::Call(ctl, "DoStatus");
        EXPECT_EQ(forms::clock::NowMs() - start, 0);   // OK closed it
        EXPECT_EQ(seen.placed.left, row.left);
        EXPECT_EQ(seen.placed.top, row.top);
        EXPECT_TRUE(seen.topmost);
        EXPECT_EQ(seen.defaultButton, IDOK);
        EXPECT_EQ(seen.font, "Arial 30 800");
    }
}

TEST_F(CQuilletCtrlTest, ErrorTableGivesCodesTextsAndDialogLines) {
    struct Row {
        int code;
        const char* responseCode;
        const char* responseText;
    };
    // The response code alone does not identify an error: 120 and 128 share B9, 111 and 999 share
    // AX, and 101 and 200 both give two blanks. Code 0 reads 00 and OK, yet it turns Success off
    // like the others.
    const Row rows[] = {
        {0, "00", "OK"},          {104, "B3", "Client Offline"},      {101, "  ", "Internal Error 101"},
        {110, "B2", "Unsupported Operation"}, {111, "AX", "Unknown Error"}, {120, "B9", "Invalid Branch"},
        {128, "B9", "Invalid RRN"}, {129, "BX", ""},                   {200, "  ", "Merrow Failure"},
        {300, "A1", "Recursive Call"}, {500, "A4", "Invalid Merchant"}, {999, "AX", "Unknown Error"},
    };
    com::Let(ctl, "EnableErrorDialog", false);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        // Success and a property are written anew for each row, so that SetError has something to
        // take back. Otherwise later rows would pass on what the first one left.
        com::Let(ctl, "Success", true);
        com::Let(ctl, "TxnType", "P");
        f->Object().SetError(row.code);
        EXPECT_EQ(Text("ResponseCode"), row.responseCode);
        EXPECT_EQ(Text("ResponseText"), row.responseText);
        EXPECT_EQ(Text("Success"), "False");
        for (int d = 0; d < kChangedFlagCount; ++d) EXPECT_FALSE(ChangedFlag(d)) << d;
    }
    // 118 has detail lines of its own.
    com::Let(ctl, "EnableErrorDialog", true);
    Seen seen;
    Script({step::Call("read the dialog", Observe(seen)),
            step::Call("OK", [] { forms::act::ClickItem(forms::act::FindDialog(std::this_thread::get_id()), IDOK); })});
    // SetError opens the dialog itself, without a request around it, so the script has to be in
    // place before this line.
    f->Object().SetError(118);
    EXPECT_EQ(Text("ResponseCode"), "PF");
    EXPECT_EQ(seen.lines, (std::vector<std::string>{"PINpad Offline", "Check PINPad and Cable", "at POS"}));
}

TEST_F(CQuilletCtrlTest, BridgeModeAndTheApplicationRuleCompareCaseSensitively) {
    struct Row {
        const char* value;
        bool bridge;
        bool application;
    };
    // A suffix after MERROW_BRIDGE still counts as bridge mode. Both bridge values also satisfy
    // the application rule, whereas AGENCY and CHEQUE_AUTH satisfy that rule only.
    const Row rows[] = {
        {"MERROW_BRIDGE", true, true},  {"MERROW_BRIDGE_OCX", true, true}, {"merrow_bridge", false, false},
        {"AGENCY", false, true},        {"CHEQUE_AUTH", false, true},      {"AMEX ", false, false},
        {"fuel", false, false},         {"", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        com::Let(ctl, "QvlReservedString2", row.value);
        // The rule shows itself only in Merchant, which it keeps or sets to 0. It is written again
        // in each row because a row that failed the rule has zeroed it.
        com::Let(ctl, "Merchant", 42);
        EXPECT_EQ(f->Object().BridgeMode(), row.bridge);
        f->Object().ApplyApplicationRule();
        EXPECT_EQ(vb::CLng(com::Get(ctl, "Merchant")), row.application ? 42 : 0);
    }
}

TEST_F(CQuilletCtrlTest, DialogCheckTakesKnownPlacementsAndCopiesThePosition) {
    com::Let(ctl, "EnableErrorDialog", false);
    struct Row {
        const char* position;
        bool passes;
    };
    // Case and outer blanks are ignored, and an empty position passes. A blank inside the name is
    // not ignored, so TOP LEFT fails.
    const Row rows[] = {{"", true}, {" topleft ", true}, {"MidCentre", true}, {"BOTTOMRIGHT", true},
                        {"MIDDLE", false}, {"TOP LEFT", false}};
    int x = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.position);
        // The mark -1 and a new DialogX in each row tell a fresh copy from a leftover. The second
        // row expects boxX 2; the fifth, MIDDLE, writes 5 to DialogX but must leave boxX at -1.
        ModuleState().boxX = -1;
        com::Let(ctl, "DialogPosition", row.position);
        com::Let(ctl, "DialogX", ++x);
        EXPECT_EQ(f->Object().DialogCheck(), row.passes);
        EXPECT_EQ(ModuleState().boxX, row.passes ? x : -1);
        if (!row.passes) {
            EXPECT_EQ(Text("ResponseCode"), "B6");
        }
    }
}

TEST_F(CQuilletCtrlTest, SecondRequestWithinThreeHundredSecondsIsARecursiveCall) {
    Bridge();
    link->online = true;
    // The link takes the text but no answer follows, so the request is still open when the call
    // returns.
    com::Call(ctl, "DoSettlement");
    ASSERT_EQ(link->texts.size(), 1u);
    EXPECT_EQ(f->fired, (Events{"InProgress(True)"}));
    EXPECT_EQ(f->Object().PendingLetters(), "P0");

    forms::clock::Advance(299'000);
    f->fired.clear();
    com::Call(ctl, "DoLogon");
    EXPECT_EQ(f->fired, (Events{"LogonEvent"}));
    EXPECT_EQ(Text("ResponseCode"), "A1");
    EXPECT_EQ(Text("ResponseText"), "Recursive Call");
    EXPECT_EQ(link->texts.size(), 1u);
    EXPECT_EQ(f->Object().PendingLetters(), "P0");   // the outstanding request is untouched

    // The window runs from DoSettlement, and the refused DoLogon did not restart it: 299 s is
    // still inside, 299 + 1 = 300 s is already outside. The new request then replaces the old one,
    // and the letters go from P0 to G0.
    forms::clock::Advance(1'000);
    f->fired.clear();
    com::Call(ctl, "DoLogon");
    EXPECT_EQ(f->fired, (Events{"InProgress(True)"}));
    ASSERT_EQ(link->texts.size(), 2u);
    EXPECT_EQ(f->Object().PendingLetters(), "G0");
    CXmlDocument sent(link->texts[1]);
    EXPECT_EQ(sent.ParseResult(), kXmlOk);
    // The method travels as the name of the first child of MERROW_METHOD, not as its text.
    const CXmlElement& method = sent.Root().ChildAt(sent.Root().FindChild("MERROW_METHOD"));
    EXPECT_EQ(method.ChildAt(0).Name(), "DoLogon");

    f->fired.clear();
    // A reset drops the open request silently: neither the method's event nor InProgress(False)
    // fires.
    com::Call(ctl, "DoReset");
    EXPECT_FALSE(f->Object().Busy());
    EXPECT_EQ(f->Object().PendingLetters(), "  ");
    EXPECT_TRUE(f->fired.empty());
}

TEST_F(CQuilletCtrlTest, LostPeerFailsTheOutstandingRequestByItsLetters) {
    Bridge();
    link->online = true;
    struct Row {
        const char* method;
        const char* letters;
        const char* event;
    };
    // The event follows from the letters, not from the method called. DoCardSwipe shares P0 with
    // DoSettlement, so losing the peer fires SettlementEvent for both.
    const Row rows[] = {
        {"DoSettlementCutover", "PA", "SettlementCutoverEvent"},
        {"DoSettlementEnquiry", "PB", "SettlementEnquiryEvent"},
        {"DoSettlementReconcile", "PC", "SettlementReconcileEvent"},
        {"DoSettlement", "P0", "SettlementEvent"},
        {"DoCardSwipe", "P0", "SettlementEvent"},
        {"DoTransaction", "M0", "TransactionEvent"},
        {"DoLogon", "G0", "LogonEvent"},
        {"DoConfigMerchant", "G2", "ConfigMerchantEvent"},
        {"DoGetLastReceipt", "C2", "GetLastReceiptEvent"},
        {"DoReprintReceipt", "C1", "ReprintReceiptEvent"},
        {"DoQueryCard", "J0", "QueryCardEvent"},
        {"DoChequeVerify", "H0", "ChequeVerifyEvent"},
        {"DoStatus", "K0", "StatusEvent"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.method);
        // Turned off for each row to show that only a failed request with the letter M ends with
        // automatic printing on again.
        com::Let(ctl, "ReceiptAutoPrint", false);
        // The clock stands still through the loop, so each request must have been ended by the
        // lost peer of the row before; otherwise this call would be refused as recursive.
        com::Call(ctl, row.method);
        EXPECT_EQ(f->Object().PendingLetters(), row.letters);
        link->ReportPeerFound();   // never does anything
        EXPECT_TRUE(f->Object().Busy());
        f->fired.clear();
        link->ReportPeerLost();
        EXPECT_EQ(f->fired, (Events{row.event, "InProgress(False)"}));
        EXPECT_EQ(Text("ResponseCode"), "  ");
        EXPECT_EQ(Text("ResponseText"), "Merrow Failure");
        EXPECT_FALSE(f->Object().Busy());
        EXPECT_EQ(Text("ReceiptAutoPrint"), row.letters[0] == 'M' ? "True" : "False");
    }
    // Idle: a lost peer changes nothing.
    f->fired.clear();
    com::Let(ctl, "ResponseText", "kept");
    link->ReportPeerLost();
    link->ReportPeerFound();
    EXPECT_TRUE(f->fired.empty());
    EXPECT_EQ(Text("ResponseText"), "kept");
}

TEST_F(CQuilletCtrlTest, MethodsSendOnlyInBridgeModeAndTraceTheirNames) {
    com::Let(ctl, "EnableErrorDialog", false);
    link->online = true;
    struct Row {
        const char* method;
        bool bridge;
        Events fired;
        bool sent;
        const char* responseCode = "B2";
    };
    // The order matters. QvlReservedMethod4 sends nothing, so its trace entry waits for the
    // envelope of the row after it. DoTransaction in bridge mode comes last because it leaves a
    // request open, which would make a request after it a recursive call.
    const Row rows[] = {
        {"DoTransaction", false, {"TransactionEvent"}, false, "B7"},   // its own checks come first
        {"DoCardSwipe", false, {"CardSwipeEvent"}, false},
        {"DoTestComms", false, {"TestCommsEvent"}, false},
        {"DoTestComms", true, {}, true},                        // sends without a request
        {"QvlReservedMethod4", true, {}, false},                // trace only
        {"DoTransaction", true, {"InProgress(True)"}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.method) + (row.bridge ? " bridge" : ""));
        com::Let(ctl, "QvlReservedString2", row.bridge ? "MERROW_BRIDGE_X" : "");
        f->fired.clear();
        const std::size_t before = link->texts.size();
        com::Call(ctl, row.method);
        EXPECT_EQ(f->fired, row.fired);
        EXPECT_EQ(link->texts.size(), before + (row.sent ? 1 : 0));
        // Rows that send or only trace report no error, and the property may still hold the code
        // of an earlier row.
        if (!row.sent && !row.fired.empty()) {
            EXPECT_EQ(Text("ResponseCode"), row.responseCode);
        }
    }
    EXPECT_EQ(f->Object().PendingLetters(), "M0");   // the last one opened a request
    // Every method's trace entry went out with the next envelope, once.
    CXmlDocument last(link->texts.back());
    const int debug = last.Root().FindChild("ACTIVEX_DEBUG");
    ASSERT_GE(debug, 0);
    // Entries of the rows before these two are absent because the envelope of DoTestComms has
    // already carried them off.
    EXPECT_EQ(last.Root().ChildAt(debug).GetText(),
              "Method = DoQvlReservedMethod4; Method = DoTransaction; ");
    EXPECT_EQ(f->Object().DebugTrace(), "");
}

TEST_F(CQuilletCtrlTest, TraceNamesAndTheTypeLibrarysNinthReservedMethod) {
    struct Row {
        const char* id;
        std::function<void()> call;
        const char* traced;
    };
    // The traced name cannot be derived from the called one. DISPID 153 and the name
    // QvlReservedMethod9 reach different methods, traced with 9 and 10.
    const Row rows[] = {
        {"setup pin pad", [&] { com::Call(ctl, "DoSetupPinPad"); }, "DoSetupPinpad"},
        {"reserved 9 by DISPID 153", [&] { com::InvokeById(ctl, 153, vb::InvokeKind::Method, {}); }, "DoQvlReservedMethod9"},
        {"reserved 9 by name", [&] { com::Call(ctl, "QvlReservedMethod9"); }, "DoQvlReservedMethod10"},
        {"reserved 1", [&] { com::Call(ctl, "QvlReservedMethod1"); }, "DoQvlReservedMethod1"},
        {"applet", [&] { com::Call(ctl, "DoInvokeApplet", "any"); }, "DoInvokeApplet"},
    };
    com::Let(ctl, "EnableErrorDialog", false);
    link->online = true;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // The reset ends a request left open by the previous row, which would otherwise block this
        // one. It also writes its own trace entry, hence the comparison with the end of the trace
        // only.
        com::Call(ctl, "DoReset");
        const std::size_t sent = link->texts.size();
        row.call();
        EXPECT_EQ(ModuleState().lastMethod, row.traced);
        // A method that sends takes its trace entry along in the envelope.
        std::string trace = f->Object().DebugTrace();
        if (link->texts.size() > sent) {
            CXmlDocument envelope(link->texts.back());
            trace = envelope.Root().ChildAt(envelope.Root().FindChild("ACTIVEX_DEBUG")).GetText();
        }
        EXPECT_TRUE(trace.ends_with(std::string("Method = ") + row.traced + "; ")) << trace;
    }
    // The number 10 exists in the trace only; no member can be called by that name.
    EXPECT_EQ(ErrorNumberOf([&] { com::Call(ctl, "QvlReservedMethod10"); }), 438);
}

TEST_F(CQuilletCtrlTest, OwnWindowIsAHiddenChildOfTheDesktopAndItsFailureIsError100) {
    Bridge();
    link->online = true;
    link->connectable = false;
    FailWindowCreations(1);
    // Starts at number 0, so the check below also fails if nothing is thrown. This failure leaves
    // the call as an error instead of being reported through ResponseCode.
    vb::VbError error(0);
    try {
        com::Call(ctl, "DoTestComms");
    } catch (const vb::VbError& e) {
        error = e;
    }
    EXPECT_EQ(error.Number(), 100);
    EXPECT_EQ(error.Description(), "CWnd::Create");
    EXPECT_EQ(f->Object().OwnWindow(), 0u);

    // The failed creation does not stick: the next call creates the window, even though the link
    // still cannot connect.
    com::Call(ctl, "DoTestComms");
    const HWND own = f->Object().OwnWindow();
    ASSERT_NE(own, 0u);
    EXPECT_EQ(GetParent(own), GetDesktopWindow());
    EXPECT_EQ(GetDlgCtrlID(own), kOwnWindowId);
    EXPECT_FALSE(IsWindowVisible(own));
    // The link that could not connect is tried again at the next send.
    link->connectable = true;
    com::Call(ctl, "DoTestComms");
    com::Call(ctl, "DoTestComms");
    // Two connects for four calls: the first call failed at the window, the second tried the link
    // in vain, the third connected and the fourth reused the connection.
    EXPECT_EQ(link->connects.size(), 2u);
    EXPECT_EQ(f->Object().OwnWindow(), own);
}

TEST_F(CQuilletCtrlTest, AboutBoxNamesTheProductAndItsVersion) {
    std::vector<std::string> lines;
    // The texts are copied while the box is open, so the step that clicks OK must follow. If the
    // box never opened, lines stays empty and the size check stops the test before it is indexed.
    Script({step::Call("read", [&] {
                HWND dlg = forms::act::FindDialog("About Quillet Control");
                for (int id : {101, 102, 103, 104}) lines.push_back(WindowText(GetDlgItem(dlg, id)));
            }),
            step::ClickItem("About Quillet Control", IDOK)});
    com::InvokeById(ctl, com::DISPID_ABOUTBOX, vb::InvokeKind::Method, {});
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], std::string(files::kQuilletProductName) + " " + files::GetFileVersion(files::kQuilletModule));
    EXPECT_EQ(lines[3], "All Rights Reserved");
    EXPECT_EQ(f->Object().DebugTrace(), "");   // the about box writes no trace
}

TEST_F(CQuilletCtrlTest, FinalReleaseDisconnectsTheLinkOnce) {
    vb::ObjectRef extra = ctl;
    // The control is held by ctl, by the form and by extra. Dropping the first two must not
    // disconnect the link; dropping the last must do so exactly once.
    ctl = vb::ObjectRef();
    forms::Unload(*f);
    f.reset();
    EXPECT_EQ(link->disconnects, 0);   // a reference is still held
    extra = vb::ObjectRef();
    EXPECT_EQ(link->disconnects, 1);
}

TEST_F(CQuilletCtrlTest, RegistrationWritesTheClassInNoComponentCategory) {
    // The key is built from the class constant while the ProgID is checked against literal text,
    // so a constant that differed from the registered id would make the lookups below fail.
    const std::string key = "CLSID\\" + com::ToString(CLSID_QuilletCtrl);
    EXPECT_EQ(com::ClassesRoot::Text("Quillet.QuilletCtrl.1\\CLSID"), "{D548A364-6579-11D0-913C-444553540000}");
    EXPECT_EQ(com::ClassesRoot::Text(key + "\\TypeLib"), "{D548A361-6579-11D0-913C-444553540000}");
    EXPECT_EQ(com::ClassesRoot::Text(key + "\\Version"), "1.0");
    EXPECT_EQ(com::ClassesRoot::Text(key + "\\MiscStatus\\1"), "132241");
    EXPECT_TRUE(com::ClassesRoot::KeyExists(key + "\\Insertable"));
    EXPECT_EQ(com::ClassesRoot::Text(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_FALSE(com::ClassesRoot::KeyExists(key + "\\Implemented Categories"));
    // Unregistering removes the class and nothing else of the root.
    ASSERT_EQ(com::UnregisterServer(files::kQuilletModule), com::S_OK);
    EXPECT_FALSE(com::ClassesRoot::KeyExists(key));
    EXPECT_FALSE(com::ClassesRoot::KeyExists("Quillet.QuilletCtrl.1"));
}

} // namespace
} // namespace vx::quillet
