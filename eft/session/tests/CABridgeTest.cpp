// CABridgeTest.cpp - "EFT.CABridge" driven through its dispatch interface as
// a VUR 2009 host calls it, with the request documents of requests/, the
// recording popups, settlement classes and print-receipt hook, and the
// simulated PIN entry device: the card properties, Authorize and Void with
// their popups, Settle, PrintReceiptHook, the refused program types, the
// error reports, the card-terminal device check and the register
// identifier that comes from outside.
#include "eft/session/CABridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "eft/EftModule.h"
#include "eft/data/modSessionSettings.h"
#include "eft/session/CardAuth.h"
#include "eft/data/clsAccountHistories.h"
#include "eft/session/clsTenderDetails.h"
#include "eft/shared/clsTransInfo.h"
#include "eft/shared/SessionObjects.h"
#include "eft/session/modSessionChecks.h"
#include "eft/session/modSessionHooks.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/tests/HostSaleTest.h"
#include "eft/data/tests/RecordingNeighbours.h"
#include "peers/ped/PedSimulator.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"
#include "platform/vb/Strings.h"
#include "platform/xml/DOMDocument.h"

namespace vx::eft {
namespace {

namespace step = forms::step;
using testing::HostSaleTest;
using testing::RecordingNeighbours;
using vb::Variant;

// The refusal box of both the start-up and the bridge; the tests tell the two apart by the calls
// made before it and by gflagInitialised.
constexpr const char* kNoProgramType = "Please select the EFT Program Type from VeRovuda";

// Reads a request document byte for byte, since several tests compare the request variable with
// the text they sent. A file that cannot be opened fails the test but does not stop it, and the
// text returned is then empty.
std::string Request(const char* file) {
    std::ifstream in(std::string(VX_SESSION_REQUESTS) + "/" + file, std::ios::binary);
    EXPECT_TRUE(in) << file;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text of the element at `path` below the response's root;
// "<missing>" when there is none or the response does not parse.
std::string Field(const std::string& response, const std::string& path) {
    auto document = xml::DOMDocument::Create();
    if (!document->loadXML(response) || !document->documentElement()) return "<missing>";
    // The search starts at the root element, so paths leave the root out:
    // "AuthorizeRequest/Status", not "TransInfo/AuthorizeRequest/Status".
    const xml::NodePtr node = document->documentElement()->selectSingleNode(path);
    return node ? node->text() : "<missing>";
}

// The names of the section's children, in order.
std::vector<std::string> Children(const std::string& response, const std::string& section) {
    // A response that does not parse and a missing section both give an empty list, which fails
    // the comparisons made with the names expected.
    std::vector<std::string> names;
    auto document = xml::DOMDocument::Create();
    if (!document->loadXML(response) || !document->documentElement()) return names;
    const xml::NodePtr node = document->documentElement()->selectSingleNode(section);
    if (!node) return names;
    for (xml::NodePtr child = node->firstChild(); child; child = child->nextSibling()) names.push_back(child->nodeName());
    return names;
}

// Each test talks to a bridge created by ProgID and calls it late-bound, so names, argument
// passing and conversions take the host's route. The recording neighbours stand in for the popups
// and settlement classes and note each call as a line of text that the tests compare.
class CABridgeTest : public HostSaleTest {
protected:
    host::Schema StoreSchema() const override { return host::Schema::Vur2009; }

    void SetUp() override {
        HostSaleTest::SetUp();
        if (HasFatalFailure()) return;
        neighbours_ = std::make_unique<RecordingNeighbours>();
        // Type 2 is a UK till, whose popup is frmUKPopup. Tests of other providers overwrite this
        // value before their call.
        Set("ProgramActivate", "2");
        Set("PrepareLog", "1");
        // The printer types need a number even where nothing is printed: an empty value ends
        // Authorize with "Type mismatch", as the run-time error test shows.
        Set("ReceiptPrinterOneType", "0");
        Set("ReceiptPrinterTwoType", "0");
        bridge_ = com::CreateObject("EFT.CABridge");
    }
    void TearDown() override {
        // The bridge and the shared popup are let go while the recorder that supplied the popup is
        // still there; only then may the recorder and the base fixture go.
        bridge_ = nullptr;
        gobjPopup = nullptr;
        neighbours_.reset();
        HostSaleTest::TearDown();
    }

    // Calls an XML member as the host does, the request in the host's
    // variable (left in request_ afterwards).
    std::string Call(const char* member, const std::string& request) {
        // The variant is passed by reference and kept in a member, so a test can compare what the
        // bridge wrote back with what it returned. On success both are the response; after an
        // error the variable still holds the request.
        request_ = Variant(request);
        return vb::CStr(com::Call(bridge_, member, Variant::ByRef(request_)));
    }
    std::string Authorize(const std::string& request = Request("AuthRequest.xml")) {
        return Call("Authorize", request);
    }
    bool PrintReceiptHook() { return vb::CBool(com::Call(bridge_, "PrintReceiptHook")); }

    // Compares whole lines, so the trailing blank in lines such as "-----------------In CABridge
    // Void " is part of the match.
    static bool Logged(const std::string& line) {
        const auto lines = LogLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // An event reads as popup name, instance number, amount and cash: "Automatic frmUKPopup#2 12.5
    // 5" is a call with 12.50 and 5.00 cash.
    static std::vector<std::string> PopupCalls() { return RecordingNeighbours::EventsStartingWith("Automatic "); }

    std::unique_ptr<RecordingNeighbours> neighbours_;
    vb::ObjectRef bridge_;
    Variant request_;
};

// --- Interface and properties ---------------------------------------------------

TEST_F(CABridgeTest, InterfaceHoldsFieldsPropertiesThenMethodsInOrder) {
    const char* const names[] = {"TransactionNumber", "TransactionTime", "CardHolderPresent", "TimeOut",
                                 "PromptForGratuity", "MSRType", "Synchronous", "Popup", "PopupModal",
                                 "StartSentinel", "EndSentinel", "StartSentinelTrack1", "EndSentinelTrack1",
                                 "StartSentinelTrack3", "EndSentinelTrack3", "PrinterSettingsPos2009", "Authorize",
                                 "Void", "Settle", "PrintReceiptHook"};
    // Identifiers count from 1 in the order of the list, so TransactionNumber is 1 and
    // PrintReceiptHook is 20. Inserting a member anywhere but at the end shifts the numbers of
    // those behind it, which breaks a caller that kept them.
    std::int32_t slot = 0;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(bridge_->GetIDOfName(name), ++slot);
    }
    // -1 is the answer for a name the interface does not know, so these two cannot be called from
    // outside.
    EXPECT_EQ(bridge_->GetIDOfName("InitializationTasks"), -1) << "private";
    EXPECT_EQ(bridge_->GetIDOfName("CreateScanningForm"), -1) << "private";
    EXPECT_TRUE(RecordingNeighbours::Events().empty()) << "creating the bridge starts nothing";
    EXPECT_FALSE(gflagInitialised);
}

TEST_F(CABridgeTest, PropertiesAreTheSettingsCardAuthShows) {
    // A second object of another class reads back what was put through the bridge, which shows
    // that the settings live in one shared place and not in either object.
    const vb::ObjectRef auth = com::CreateObject("EFT.CardAuth");
    struct Row {
        const char* property;
        Variant put;
        // The value as text after the property has converted it: the string "-1" put into
        // CardHolderPresent reads "True", and the constant OPOSMSR put into MSRType reads "3".
        const char* reads;
    };
    const Row rows[] = {
        {"CardHolderPresent", Variant("-1"), "True"},
        {"TimeOut", Variant(std::int16_t{45}), "45"},
        {"PromptForGratuity", Variant(true), "True"},
        {"MSRType", Variant(std::int32_t{OPOSMSR}), "3"},
        {"PopupModal", Variant(true), "True"},
        {"StartSentinel", Variant(";"), ";"},
        {"EndSentinel", Variant("?"), "?"},
        {"StartSentinelTrack1", Variant("%"), "%"},
        {"EndSentinelTrack1", Variant("^"), "^"},
        {"StartSentinelTrack3", Variant("+"), "+"},
        {"EndSentinelTrack3", Variant("!"), "!"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.property);
        com::Let(bridge_, row.property, row.put);
        EXPECT_EQ(vb::CStr(com::Get(bridge_, row.property)), row.reads);
        EXPECT_EQ(vb::CStr(com::Get(auth, row.property)), row.reads) << "one set of settings";
    }
    com::Let(auth, "CashierName", "Ann");
    EXPECT_EQ(gCardAuth.CashierName, "Ann");

    // Popup and Synchronous keep each other consistent.
    com::Let(bridge_, "Synchronous", false);
    // Switching Popup on pulls Synchronous up to True, and switching Synchronous off pulls Popup
    // down to False. The pair "Popup without Synchronous" can therefore not be reached through
    // these two steps.
    com::Let(bridge_, "Popup", true);
    EXPECT_TRUE(vb::CBool(com::Get(auth, "Synchronous")));
    com::Let(bridge_, "Synchronous", false);
    EXPECT_FALSE(vb::CBool(com::Get(bridge_, "Popup")));
    EXPECT_FALSE(vb::CBool(com::Get(auth, "Popup")));
    // Eleven digits do not fit a 32-bit integer, whose largest value is 2147483647, so the number
    // must come back unchanged as text.
    com::Let(bridge_, "TransactionNumber", "12345678901");
    EXPECT_EQ(vb::CStr(com::Get(bridge_, "TransactionNumber")), "12345678901");
}

// --- Authorize and Void -----------------------------------------------------------

TEST_F(CABridgeTest, ApprovedAuthorizeReportsSuccessAndLeavesItInTheRequestVariable) {
    // A leftover amount from some earlier call. The popup must be given 12.5 from the request, so
    // a 99 in the recorded call would mean the global had been used without being refreshed.
    gcurrAmount = vb::Currency::FromDouble(99);
    const std::string response = Authorize();
    ASSERT_FALSE(response.empty()) << forms::transcript::Text();
    EXPECT_EQ(Field(response, "AuthorizeRequest/SettlementData"), "Payment Data Generated");
    EXPECT_EQ(Field(response, "AuthorizeRequest/Status"), "1");
    EXPECT_EQ(vb::CStr(request_), response) << "the request variable holds the response";
    EXPECT_EQ(response.rfind("<TransInfo>", 0), 0u) << "no declaration";

    // The popup of the till's type got the request's amounts and was
    // unloaded afterwards.
    EXPECT_EQ(PopupCalls(), (std::vector<std::string>{"Automatic frmUKPopup#2 12.5 5"}));
    // The popup has to be unloaded exactly once and the shared reference released as well;
    // otherwise the next call would find the form of this sale still there.
    EXPECT_EQ(RecordingNeighbours::EventsStartingWith("Unload frmUKPopup#2").size(), 1u);
    EXPECT_FALSE(gobjPopup);

    // The call ran in VUR 2009 mode on the request's register.
    EXPECT_TRUE(gflagPOS2009);
    EXPECT_TRUE(gflagInitialised);
    EXPECT_TRUE(gflagAuthorisedInSale);
    EXPECT_FALSE(gflagPreRecorded);
    EXPECT_EQ(gstrRegisterID, "4");
    ASSERT_TRUE(gobjTransInfo);
    EXPECT_EQ(gobjTransInfo->TransactionNumber, 0);
    EXPECT_FALSE(gobjTransInfo->Time.empty());
    EXPECT_EQ(gobjTransInfo->Name, "Ann Smith");

    // The card settings the popup reads.
    EXPECT_TRUE(gCardAuth.Popup);
    EXPECT_TRUE(gCardAuth.Synchronous);
    EXPECT_TRUE(gCardAuth.PopupModal);
    EXPECT_EQ(gCardAuth.TimeOut, 30);
    EXPECT_TRUE(gCardAuth.CardHolderPresent) << "a customer-present register";
    // The start and end sentinels are joined to check both in one comparison: ";" and "?" for the
    // middle track, "%" and "?" for tracks 1 and 3.
    EXPECT_EQ(gCardAuth.StartSentinel + gCardAuth.EndSentinel, ";?");
    EXPECT_EQ(gCardAuth.StartSentinelTrack1 + gCardAuth.EndSentinelTrack1, "%?");
    EXPECT_EQ(gCardAuth.StartSentinelTrack3 + gCardAuth.EndSentinelTrack3, "%?");

    // The first line of the start-up's tasks is written with the log state
    // earlier calls left: off in a new process.
    EXPECT_FALSE(Logged("-----------------In CABridge InitializationTasks "));
    for (const char* line : {"---------------------- Inside Automatic function which is called by RMS ---------------",
                             "-----------------In CABridge Authorize ",
                             "-----------------In CABridge CreateScanningForm "}) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(Logged(line));
    }
    EXPECT_TRUE(forms::transcript::Boxes().empty()) << forms::transcript::Text();
    // A second call on the same bridge, made to see the start-up line that the first one could not
    // log. It also shows that the tasks are entered again although the add-in is already started.
    ASSERT_FALSE(Authorize().empty());
    EXPECT_TRUE(Logged("-----------------In CABridge InitializationTasks ")) << "the second call finds the log on";
}

TEST_F(CABridgeTest, DeclinedAuthorizeReportsFailureAndEmptiesTheTenderDetails) {
    // Without a tender placed here beforehand, the count of 0 checked at the end would hold even
    // if the decline emptied nothing.
    TenderDetails().Add(vb::Currency::FromDouble(10), {}, {}, 2, {}, {}, {}, "Credit Card");
    // The recording popup answers as told, so this one switch turns the same request into a
    // decline.
    RecordingNeighbours::Popup().answer = false;
    const std::string response = Authorize();
    EXPECT_EQ(Field(response, "AuthorizeRequest/SettlementData"), "Authorization Failure");
    EXPECT_EQ(Field(response, "AuthorizeRequest/Status"), "0");
    EXPECT_EQ(vb::CStr(request_), response);
    EXPECT_EQ(TenderDetails().Count(), 0);
    EXPECT_FALSE(gobjPopup);
}

TEST_F(CABridgeTest, VoidPassesNoCashAndAnswersWithTheStatusOnly) {
    const std::string response = Call("Void", Request("VoidRequest.xml"));
    ASSERT_FALSE(response.empty()) << forms::transcript::Text();
    EXPECT_EQ(Children(response, "VoidRequest"),
              (std::vector<std::string>{"Status", "RcptMerchantCopy", "RcptCardHolderCopy"}));
    EXPECT_EQ(Field(response, "VoidRequest/Status"), "1");
    EXPECT_EQ(vb::CStr(request_), response);
    // The second figure is the cash: a void passes 0 there, next to the 20.25 taken from its
    // request.
    EXPECT_EQ(PopupCalls(), (std::vector<std::string>{"Automatic frmUKPopup#2 20.25 0"}));
    ASSERT_TRUE(gobjTransInfo);
    EXPECT_EQ(gobjTransInfo->SettlementData, "");
    EXPECT_EQ(gobjTransInfo->VOIDTransactionNumber, 5432109) << "the popups read the voided number";
    EXPECT_EQ(gstrRegisterID, "5");
    EXPECT_TRUE(Logged("-----------------In CABridge Void "));

    // The approved void above is repeated as a decline, again with a tender in place so that the
    // emptying can be seen.
    TenderDetails().Add(vb::Currency::FromDouble(10), {}, {}, 2, {}, {}, {}, "Credit Card");
    RecordingNeighbours::Popup().answer = false;
    const std::string declined = Call("Void", Request("VoidRequest.xml"));
    EXPECT_EQ(Field(declined, "VoidRequest/Status"), "0");
    EXPECT_EQ(TenderDetails().Count(), 0);
}

TEST_F(CABridgeTest, ProgramTypesWithoutABridgePopupAreRefused) {
    // The start-up has its own check of the program type. Running it first on an accepted type
    // means the refusals below come from the bridge's choice of popup.
    ASSERT_FALSE(Authorize().empty()) << "the start-up ran on a UK till";
    const char* const refused[] = {"8", "9", "11", "7", "0", "15"};
    for (const char* value : refused) {
        SCOPED_TRACE(value);
        Set("ProgramActivate", value);
        // Boxes and events pile up over the rows, so both are cleared to let each row see its own
        // single box and no popup call.
        forms::transcript::Clear();
        RecordingNeighbours::Events().clear();
        // Supplies the answer to the one box expected, tied to its prompt.
        Script({step::Answer(forms::vbOK, kNoProgramType)});
        const std::string request = Request("AuthRequest.xml");
        EXPECT_EQ(Authorize(request), "");
        EXPECT_EQ(vb::CStr(request_), request) << "the request variable is unchanged";
        EXPECT_EQ(Prompts(), (std::vector<std::string>{kNoProgramType}));
        EXPECT_TRUE(PopupCalls().empty());
        EXPECT_FALSE(gobjPopup);
    }
}

TEST_F(CABridgeTest, FirstCallOnARefusedTillEndsWithTheStartUpsBox) {
    // Here no earlier call has started the add-in, so the start-up itself meets the refused type.
    // The call must stop there: going on to the popup choice would show the same box a second
    // time.
    Set("ProgramActivate", "0");
    Script({step::Answer(forms::vbOK, kNoProgramType)});
    const std::string request = Request("AuthRequest.xml");
    EXPECT_EQ(Authorize(request), "");
    EXPECT_EQ(vb::CStr(request_), request);
    EXPECT_EQ(Prompts(), (std::vector<std::string>{kNoProgramType})) << "only the start-up's own box";
    // The flag stays off after a failed start-up, so a later call can try again once the setting
    // is put right.
    EXPECT_FALSE(gflagInitialised);
}

TEST_F(CABridgeTest, PopupAndProviderObjectsOfEachBridgeValue) {
    struct Row {
        const char* value;
        const char* popup;
        std::vector<std::string> before;  // objects made by the bridge before the call
    };
    const Row rows[] = {
        {"1", "frmAUSPopup", {}},
        {"3", "frmUKPopup", {}},
        {"10", "frmCorvanePopUp", {"New clsCorvaneExch", "New clsCorvaneConfig"}},
        {"13", "frmMPSBPopUp", {"New clsMPSBExch"}},
    };
    // Starts the add-in on the UK till first, so that the objects recorded for each row are those
    // of the bridge call and not of the start-up.
    ASSERT_FALSE(Authorize().empty());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        Set("ProgramActivate", row.value);
        RecordingNeighbours::Events().clear();
        ASSERT_FALSE(Authorize().empty()) << forms::transcript::Text();
        std::vector<std::string> made;
        // Cuts the event at "#" to drop the instance number: "New frmAUSPopup#2" would become "New
        // frmAUSPopup". The rows then depend on the classes and their order only.
        for (const auto& e : RecordingNeighbours::EventsStartingWith("New ")) made.push_back(e.substr(0, e.find('#')));
        std::vector<std::string> expected = row.before;
        // The popup's place in the order differs. For "10" it goes to the front, giving
        // frmCorvanePopUp, clsCorvaneExch, clsCorvaneConfig; for the others it goes to the end, so
        // "13" expects clsMPSBExch and then frmMPSBPopUp.
        expected.insert(expected.begin() + (std::string(row.value) == "10" ? 0 : static_cast<long>(expected.size())),
                        std::string("New ") + row.popup);
        EXPECT_EQ(made, expected);
        ASSERT_EQ(PopupCalls().size(), 1u);
        // rfind with position 0 can match only at the start, so this is a prefix test that leaves
        // the instance number and amounts open.
        EXPECT_EQ(PopupCalls()[0].rfind(std::string("Automatic ") + row.popup, 0), 0u);
    }
}

// The New Zealand provider gets the request's amounts and has its answer
// reported, as every other provider, not the amounts of the last CardAuth
// call and a failure whatever happened.
TEST_F(CABridgeTest, NewZealandPopupGetsTheRequestAmountsAndItsAnswerIsReported) {
    Set("ProgramActivate", "10");
    // Both globals hold amounts that differ from the request's 12.5 and 5, so the recorded call
    // shows which source was used.
    gcurrAmount = vb::Currency::FromDouble(99);
    gcurrCash = vb::Currency::FromDouble(1);
    const std::string approved = Authorize();
    EXPECT_EQ(PopupCalls(), (std::vector<std::string>{"Automatic frmCorvanePopUp#2 12.5 5"}));
    EXPECT_EQ(Field(approved, "AuthorizeRequest/Status"), "1");
    EXPECT_EQ(Field(approved, "AuthorizeRequest/SettlementData"), "Payment Data Generated");

    // The same request with the other answer: the status must change with the popup, which a fixed
    // result could not do.
    RecordingNeighbours::Popup().answer = false;
    const std::string declined = Authorize();
    EXPECT_EQ(Field(declined, "AuthorizeRequest/Status"), "0");
    EXPECT_EQ(Field(declined, "AuthorizeRequest/SettlementData"), "Authorization Failure");
}

TEST_F(CABridgeTest, RunTimeErrorsEndTheCallWithItsLineAndAnEmptyResult) {
    // One failing setting and the traces it must leave: the log line naming the procedure and its
    // step, and the text of the box. The step tells where the error arose, so reordering the work
    // in Authorize, Void or CreateScanningForm can change these numbers.
    struct Row {
        const char* id;
        const char* member;
        const char* request;
        const char* setting;
        const char* value;
        bool afterStartUp;  // the setting changes after a first call started the add-in
        const char* line;   // nullptr: the log is not on yet
        const char* box;
    };
    const Row rows[] = {
        {"printer-type-empty", "Authorize", "AuthRequest.xml", "ReceiptPrinterOneType", "", false,
         "Error : In Authorize, Line No. 5", "Type mismatch"},
        {"printer-type-letters", "Void", "VoidRequest.xml", "ReceiptPrinterTwoType", "OPOS", false,
         "Error : In Void, Line No. 5", "Type mismatch"},
        {"device-time-out", "Authorize", "AuthRequest.xml", "DeviceTimeOut", "soon", false,
         "Error : In CreateScanningForm,  Line No. 4",
         "Type mismatch: the setting \"DeviceTimeOut\" holds \"soon\", which is not a number"},
        {"placeholder-popup", "Authorize", "AuthRequest.xml", "ProgramActivate", "14", true,
         "Error : In Authorize, Line No. 7", "Object doesn't support this property or method"},
        {"prepare-log", "Settle", "SettlementRequest.xml", "PrepareLog", "yes", false, nullptr, "Type mismatch"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Each row needs a first call that runs the start-up again, because some of these settings
        // fail only there or are read with the log still off.
        ResetAddInState();
        Set("ProgramActivate", "2");
        Set("PrepareLog", "1");
        Set("ReceiptPrinterOneType", "0");
        Set("ReceiptPrinterTwoType", "0");
        // The rows leave their bad values in the key, so the settings they spoil are written back
        // before the next one. A new row that spoils another setting needs its own line here.
        Set("DeviceTimeOut", "30");
        // Type 14 is set only once the add-in runs, so that the error comes from calling the popup
        // at step 7 of Authorize.
        if (row.afterStartUp) {
            ASSERT_FALSE(Authorize().empty()) << forms::transcript::Text();
        }
        Set(row.setting, row.value);
        forms::transcript::Clear();
        Script({step::Answer(forms::vbOK)});
        const std::string request = Request(row.request);
        EXPECT_EQ(Call(row.member, request), "");
        // On an error the host gets an empty result and its own request back, so it cannot take a
        // half-built response for an answer.
        EXPECT_EQ(vb::CStr(request_), request) << "the request variable is unchanged";
        if (row.line) {
            EXPECT_TRUE(Logged(row.line)) << ::testing::PrintToString(LogLines());
        }
        EXPECT_EQ(Prompts(), (std::vector<std::string>{row.box}));
    }
}

// --- Settle -------------------------------------------------------------------------

TEST_F(CABridgeTest, SettleRunsTheProvidersSettlementAndAlwaysReportsReqStatusTwo) {
    // events lists what the provider's settlement must do, in order; an empty list means that the
    // row checks the status alone. answer is what the settlement class reports back.
    struct Row {
        const char* id;
        const char* value;
        bool answer;
        std::vector<std::string> events;
        const char* status;
    };
    const Row rows[] = {
        {"australia-fails", "1", false,
         {"New clsTenderSettle#1", "Let clsTenderSettle#1 Printer1Name=", "Let clsTenderSettle#1 Printer2Name=",
          "Let clsTenderSettle#1 Printer1Type=0", "Let clsTenderSettle#1 Printer2Type=0",
          "Let clsTenderSettle#1 Printer1Enabled=False", "Let clsTenderSettle#1 Printer2Enabled=False",
          "ProcessBackofficeSettlement clsTenderSettle#1"},
         "0"},
        {"australia-done", "1", true, {}, "1"},
        {"mpsb-done", "13", true, {"New clsMPSBSettlement#1", "ProcessBO clsMPSBSettlement#1"}, "1"},
        {"mpsb-fails", "13", false, {}, "0"},
        {"uk-has-none", "2", false, {}, "1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        ResetAddInState();
        // The old recorder is destroyed before the new one is made. A plain assignment would build
        // the new one while the old still existed, and the instance numbers in the expected events
        // start at #1.
        neighbours_.reset();
        neighbours_ = std::make_unique<RecordingNeighbours>();
        Set("ProgramActivate", row.value);
        // The start-up of an earlier call, so that only the settlement's
        // own objects are seen.
        gflagPOS2009 = true;
        gstrRegisterID = "6";
        ASSERT_TRUE(InitialiseObject()) << forms::transcript::Text();
        // Drops what the start-up recorded, since the event list is compared as a whole.
        RecordingNeighbours::Events().clear();
        // Both providers' answers are set so that a row need not know which one is read: type 1
        // uses backofficeSettlement and type 13 uses processBO.
        RecordingNeighbours::Answers().backofficeSettlement = row.answer;
        RecordingNeighbours::Answers().processBO = row.answer;

        const std::string response = Call("Settle", Request("SettlementRequest.xml"));
        EXPECT_EQ(vb::CStr(request_), response);
        EXPECT_EQ(Children(response, "SettlementResponse"),
                  (std::vector<std::string>{"CashierID", "CustomerID", "TransactionNumber", "Status", "ReqStatus"}));
        // Status follows the settlement's answer where there is one. The UK row answers false and
        // still expects "1", because that type has no settlement to ask. ReqStatus stays "2" in
        // success and failure alike, so it cannot be used to tell them apart.
        EXPECT_EQ(Field(response, "SettlementResponse/Status"), row.status);
        EXPECT_EQ(Field(response, "SettlementResponse/ReqStatus"), "2");
        EXPECT_EQ(Field(response, "SettlementResponse/TransactionNumber"), "1234567");
        if (!row.events.empty()) {
            EXPECT_EQ(RecordingNeighbours::Events(), row.events);
        }
        EXPECT_TRUE(RecordingNeighbours::EventsStartingWith("New frm").empty()) << "Settle makes no popup";
        EXPECT_TRUE(Logged("-----------------In CABridge Settle "));
    }
}

// --- PrintReceiptHook ----------------------------------------------------------------

TEST_F(CABridgeTest, PrintReceiptHookBeforeAnyXmlCallFails) {
    // Starts the add-in directly instead of through an XML call, so there is no transaction record
    // yet and the hook fails when it needs one.
    gflagPOS2009 = true;
    gstrRegisterID = "7";
    ASSERT_TRUE(InitialiseObject()) << forms::transcript::Text();
    // The log is switched on by hand here, so that the hook's two lines can be found.
    gobjLog->Enabled(true);
    gobjLog->CreateLogFile("", "");
    Script({step::Answer(forms::vbOK)});
    EXPECT_FALSE(PrintReceiptHook());
    EXPECT_TRUE(Logged("-----------------In PrintReceiptHook 1 "));
    EXPECT_TRUE(Logged("Error : In PrintReceiptHook Line No. 3"));
    EXPECT_EQ(Prompts(), (std::vector<std::string>{"Object variable or With block variable not set"}));
    // The error must come before the receipt work is called, not out of it.
    EXPECT_TRUE(RecordingNeighbours::EventsStartingWith("ProcessWihoutSession").empty());
}

TEST_F(CABridgeTest, PrintReceiptHookGivesTheLastCallsRecordTheHostsNumberAndTime) {
    ASSERT_FALSE(Authorize().empty());
    // The receipt work is given 5678901, the last seven of these eleven digits, as the recorded
    // events below show; the time is passed on as it stands.
    com::Let(bridge_, "TransactionNumber", "12345678901");
    com::Let(bridge_, "TransactionTime", "2026-12-15 10:20:30");
    const vb::Ref<clsAccountHistory> given = vb::MakeObject<clsAccountHistory>();
    gobjAccountHistory = given;

    // Two calls with opposite answers show that the hook returns the receipt work's own result.
    // Each call makes a new clsModifyReceipt, hence #1 and #2.
    RecordingNeighbours::Answers().withoutSession = false;
    EXPECT_FALSE(PrintReceiptHook()) << "answers what the receipt work answers";
    RecordingNeighbours::Answers().withoutSession = true;
    // Makes the receipt work put another object into the reference it was given. The hook must
    // hand that back to the shared variable, or later code would go on with the old history.
    RecordingNeighbours::Answers().replaceHistory = true;
    EXPECT_TRUE(PrintReceiptHook());
    EXPECT_EQ(RecordingNeighbours::EventsStartingWith("ProcessWihoutSession"),
              (std::vector<std::string>{"ProcessWihoutSession clsModifyReceipt#1 5678901 2026-12-15 10:20:30 record",
                                        "ProcessWihoutSession clsModifyReceipt#2 5678901 2026-12-15 10:20:30 record"}));
    ASSERT_TRUE(gobjAccountHistory);
    EXPECT_NE(gobjAccountHistory.Get(), given.Get()) << "the reference the receipt work left is kept";

    // A text of seven characters that is not a number: the conversion fails at step 3, the same
    // step that fails when no record exists, so the box text is what tells the two apart.
    com::Let(bridge_, "TransactionNumber", "12345AB");
    Script({step::Answer(forms::vbOK, "Type mismatch")});
    EXPECT_FALSE(PrintReceiptHook());
    EXPECT_TRUE(Logged("Error : In PrintReceiptHook Line No. 3"));
}

// The whole receipt step of a VUR 2009 sale: the approved payment that the
// popup recorded reaches the add-in's own receipt work, which stores it
// under the number and time the host gave the bridge.
TEST_F(CABridgeTest, PrintReceiptHookStoresTheSalesPaymentsThroughTheReceiptWork) {
    // The recorder is rebuilt with clsModifyReceipt named in its second list, which leaves that
    // class to the add-in's own code while the popup is still recorded.
    neighbours_.reset();
    neighbours_ = std::make_unique<RecordingNeighbours>(std::vector<std::string>{},
                                                        std::vector<std::string>{"clsModifyReceipt"});
    // With a card number and expiry given, the recording popup leaves a payment in
    // gobjAccountHistories, which the receipt work then has to store.
    RecordingNeighbours::Popup().pan = "4111111111111111";
    RecordingNeighbours::Popup().expiry = "1228";
    ASSERT_FALSE(Authorize().empty());
    com::Let(bridge_, "TransactionNumber", "5678901");
    com::Let(bridge_, "TransactionTime", "2026-12-15 10:20:30");
    ASSERT_TRUE(gobjAccountHistories);
    ASSERT_EQ(gobjAccountHistories->Count(), 1);
    // The collection counts from 1, so this is the single payment made above. It is placed in the
    // shared variable and marked for saving before the hook runs.
    gobjAccountHistory = gobjAccountHistories->Item(Variant(std::int32_t{1}));
    ASSERT_TRUE(gobjAccountHistory);
    gobjAccountHistory->SaveToDB = true;

    EXPECT_TRUE(PrintReceiptHook()) << forms::transcript::Text();

    // Looks the row up by the number put into the bridge, so a payment stored under any other
    // number would give a count of 0.
    vb::Ref<ado::Recordset> rs =
        db_->Execute("SELECT COUNT(*) AS n FROM VxEFT_AccountHistory WHERE TransactionNumber = 5678901");
    EXPECT_EQ(vb::CLng(rs->Field(Variant("n"))), 1);
    rs->Close();
    // The stored payment must also leave the collection, or the next receipt would find it there
    // again.
    EXPECT_EQ(gobjAccountHistories->Count(), 0);
    EXPECT_TRUE(Prompts().empty()) << forms::transcript::Text();
}

// --- Card-terminal mode ----------------------------------------------------------------

TEST_F(CABridgeTest, CardTerminalModeChecksTheDeviceBeforeThePopup) {
    // One reply of the simulated device and whether the add-in must then count it as connected. A
    // reply without commas cannot be split into fields and counts as not connected.
    struct Row {
        const char* id;
        peers::PedAnswer answer;
        bool connected;
    };
    const Row rows[] = {
        {"connected", {peers::PedAnswer::Kind::Fields, "Connected"}, true},
        {"disconnected", {peers::PedAnswer::Kind::Fields, "Disconnected"}, false},
        {"no-commas", {peers::PedAnswer::Kind::NoCommas, ""}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        ResetAddInState();
        neighbours_.reset();
        neighbours_ = std::make_unique<RecordingNeighbours>();
        // The simulator is made before the settings are written, because the port it listens on is
        // known only then and goes into PellamForPCPortNo.
        peers::PedSimulator device(row.answer);
        Set("ProgramActivate", "12");
        Set("PellamForPCIPAddress", "127.0.0.1");
        Set("PellamForPCPortNo", std::to_string(device.Port()));
        // The response must not be empty in the two unconnected rows either: the check sets a flag
        // and does not stop the sale.
        ASSERT_FALSE(Authorize().empty()) << forms::transcript::Text();
        EXPECT_EQ(gflagPEDConnected, row.connected);
        const auto& events = RecordingNeighbours::Events();
        const auto check = std::find_if(events.begin(), events.end(),
                                        [](const std::string& e) { return e.rfind("SendPEDRq ", 0) == 0; });
        const auto popup = std::find_if(events.begin(), events.end(),
                                        [](const std::string& e) { return e.rfind("Automatic frmUKPopup", 0) == 0; });
        // Both events must exist before their positions are compared, since an end iterator would
        // make the comparison below meaningless.
        ASSERT_NE(check, events.end());
        ASSERT_NE(popup, events.end());
        EXPECT_LT(check - events.begin(), popup - events.begin());
        // The device is asked once per call and in this wording, so a repeated check would fail
        // here.
        EXPECT_EQ(device.Requests(), (std::vector<std::string>{"REQINFO,5"}));
    }
}

// --- Register identifier from outside ---------------------------------------------------

TEST_F(CABridgeTest, RegisterIdentifierThatIsNoNumberReachesNoSql) {
    // The text begins with a valid register number, so a check that stopped at the first digit
    // would let the rest through into a statement.
    const std::string hostile = "4;drop table Register";
    std::string request = Request("AuthRequest.xml");
    // 26 is the length of "<RegisterID>4</RegisterID>": 12 for the opening tag, 1 for the digit
    // and 13 for the closing tag. If the request file changes its register, find fails and replace
    // throws.
    request.replace(request.find("<RegisterID>4</RegisterID>"), 26, "<RegisterID>" + hostile + "</RegisterID>");
    // Counted beforehand because the fixture has already made configuration rows; what matters is
    // that the number does not grow.
    const std::int64_t configurations = std::stoll(Rows("SELECT COUNT(*) FROM VxEFT_Configuration")[0][0]);
    Script({step::Answer(forms::vbOK, "InitialiseObject in ModSession")});
    EXPECT_EQ(Authorize(request), "");
    EXPECT_EQ(vb::CStr(request_), request);
    EXPECT_EQ(gstrRegisterID, hostile) << "kept as text";
    EXPECT_FALSE(gflagInitialised);
    EXPECT_TRUE(PopupCalls().empty());
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Register")[0][0], "1") << "the register table is intact";
    EXPECT_EQ(std::stoll(Rows("SELECT COUNT(*) FROM VxEFT_Configuration")[0][0]), configurations)
        << "no row was made for the text";

    // The next request with a proper number starts the add-in.
    EXPECT_FALSE(Authorize().empty()) << forms::transcript::Text();
    // The failed attempt leaves nothing behind that blocks a new start: the proper number 4 gets
    // its one configuration row.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM VxEFT_Configuration WHERE RegisterID = 4")[0][0], "1");
}

TEST_F(CABridgeTest, EachCallReplacesTheRecordAndTheRegister) {
    ASSERT_FALSE(Authorize().empty());
    const clsTransInfo* first = gobjTransInfo.Get();
    EXPECT_EQ(gstrRegisterID, "4");
    std::string request = Request("AuthRequest.xml");
    // Cuts the whole element out, 26 characters as above, so the second request has a section
    // without any register.
    request.replace(request.find("<RegisterID>4</RegisterID>"), 26, "");
    ASSERT_FALSE(Authorize(request).empty());
    EXPECT_NE(gobjTransInfo.Get(), first);
    EXPECT_EQ(gstrRegisterID, "") << "a section without RegisterID empties it";
}

} // namespace
} // namespace vx::eft
