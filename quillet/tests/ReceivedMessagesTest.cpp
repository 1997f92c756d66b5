// What the client program sends, over the real link from the simulated
// client program: named bridge events, error messages, print requests and
// method calls with their replies, and the classic fixed-layout replies
// and notices; each row's events against what the peer recorded.
#include "peers/marlock/MarlockPeer.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Clock.h"
#include "platform/forms/WinOperator.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/WinUser.h"
#include "quillet/CXmlDocument.h"
#include "quillet/QuilletState.h"
#include "quillet/testing/MarlockChild.h"
#include "quillet/testing/QuilletTest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace vx::quillet {
namespace {

using peers::marlock::BridgeError;
using peers::marlock::BridgeEvent;
using peers::marlock::BridgePrintReceipt;
using testing::MarlockChild;
using testing::PeerPlan;
using Events = std::vector<std::string>;
using Writes = std::vector<std::pair<const char*, vb::Variant>>;
using Checks = std::vector<std::pair<const char*, std::string>>;
namespace step = forms::step;

// A classic message laid out from its fields: each text placed at its
// position, cut or blank-padded to its width; blanks between and up to
// `length`.
struct Field {
    // Counted from 0 at the start of the message, the kind included: with kind "m", a field at 3
    // leaves positions 1 and 2 blank.
    std::size_t position;
    std::size_t width;
    std::string text;
};
// Fields may come in any order, and where two overlap the later one wins. For example, kind "m"
// with "05" at 3 gives "m", two blanks and "05", five characters in all. `length` only lengthens a
// message; it never cuts one.
std::string Classic(std::string_view kind, const std::vector<Field>& fields, std::size_t length = 0) {
    std::string out(kind);
    for (const Field& field : fields) {
        // The text must reach the end of the field before the replace, as replace() throws when
        // its position lies past the end.
        if (out.size() < field.position + field.width) out.resize(field.position + field.width, ' ');
        std::string text = field.text.substr(0, field.width);
        // Exactly `width` characters are put in place, so the fields behind this one do not shift.
        text.resize(field.width, ' ');
        out.replace(field.position, field.width, text);
    }
    if (out.size() < length) out.resize(length, ' ');
    return out;
}

// Each block is 69 characters of one letter, 69 being the size of one totals block in a settlement
// reply. Blocks(2) is 69 A's and 69 B's, so a wrong split between blocks would show in the
// lengths.
std::string Blocks(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += std::string(69, static_cast<char>('A' + i));
    return out;
}

// One case: what the host writes and calls first (no call: idle), what
// the peer sends then, and what follows.
struct Row {
    const char* id;
    Writes writes;
    const char* method;        // null: no request outstanding
    std::string message;
    Events fired;              // after the call
    Checks checks = {};        // properties after the message (a name "#X": the length of X)
    bool busyAfter = false;
    std::vector<std::string> replies = {};   // what the peer receives after the request, in order
};

// Here the link is the real one and a peer process sits at its other end. A row therefore has to
// wait for the peer to take the request before it lets the peer send.
class ReceivedMessagesTest : public testing::SitedQuilletTest<testing::LinkedQuilletTest> {
protected:
    // Runs the rows against one peer; each message is followed by an empty
    // one, so the control has handled it once the peer has that one through.
    void RunRows(const std::vector<Row>& rows) {
        PeerPlan plan;
        // The whole plan is fixed before the peer starts, two sends for each row in row order. The
        // loop below has to call SendNext twice for each row, or later rows would receive messages
        // meant for others.
        for (const Row& row : rows) plan.Then(row.message).Then("");
        MarlockChild peer(plan);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.id);
            com::Call(ctl, "DoReset");
            // The reset keeps this property, so bridge mode from one row would otherwise carry
            // over to a row that does not ask for it.
            com::Let(ctl, "QvlReservedString2", "");
            com::Let(ctl, "EnableErrorDialog", false);
            for (const auto& [name, value] : row.writes) com::Let(ctl, name, value);
            // An idle row counts from here. A row with a method moves the mark past its own
            // request below, so that only what the control sends in answer to the message is left
            // to compare.
            std::size_t before = testing::RecordsOfThePeer().size();
            if (row.method) {
                com::Call(ctl, row.method);
                // Without an open request the message would be handled as if the control were
                // idle, so the row stops here and shows the text of the failure.
                ASSERT_TRUE(f->Object().Busy()) << Text("ResponseText");
                before = testing::WaitForRecords(before + 1).size();
            }
            // Drops the InProgress(True) of the call; a row lists only what the message brought
            // about.
            f->fired.clear();
            // Put to False so that a row can show the handling of a message turning it on again,
            // as the transaction results do.
            com::Let(ctl, "EnableTopmost", false);
            // The first send is the row's message, the second the empty one behind it.
            EXPECT_EQ(peer.SendNext(), 'd');
            EXPECT_EQ(peer.SendNext(), 'd');
            EXPECT_EQ(f->fired, row.fired);
            EXPECT_EQ(f->Object().Busy(), row.busyAfter);
            for (const auto& [name, value] : row.checks) {
                // Lengths stand in for long texts: "#TotalsData" with "69" checks the size of the
                // block without spelling it out.
                if (name[0] == '#') {
                    EXPECT_EQ(std::to_string(Text(name + 1).size()), value) << name;
                } else {
                    EXPECT_EQ(Text(name), value) << name;
                }
            }
            const auto records = testing::RecordsOfThePeer();
            // Fatal, because the loop below indexes by this count. A row without replies thereby
            // also states that the control sent nothing back.
            ASSERT_EQ(records.size(), before + row.replies.size());
            for (std::size_t i = 0; i < row.replies.size(); ++i) EXPECT_EQ(records[before + i].bytes, row.replies[i]);
        }
    }

};

// For the rows that need nothing beyond bridge mode.
const Writes kBridge = {{"QvlReservedString2", "MERROW_BRIDGE"}};

// The answer is compared byte for byte, so the line ends matter: a carriage return and line feed
// after the declaration, plain line feeds after that.
std::string PrintReply(const std::string& destination = "EFTPOS") {
    return "<?xml version=\"1.0\" ?>\r\n<MERROW_BRIDGE>\n <MERROW_SOURCE>POS</MERROW_SOURCE>\n <MERROW_DESTINATION>" +
           destination + "</MERROW_DESTINATION>\n <MERROW_METHOD>\n  <PrintReply/>\n </MERROW_METHOD>\n</MERROW_BRIDGE>\n";
}

// A named event brings its own properties and ends the request, while an error message names no
// request, so the event it fires depends on the request that is open and on that request's
// TxnType.
TEST_F(ReceivedMessagesTest, BridgeEventsAnswerTheRequestPendingForThem) {
    // The old ResponseText is emptied because the event brings none. For the last transaction the
    // event's Success "0" goes to LastTxnSuccess, and Success itself says that the query worked.
    // Pin pad state "P1" only sets Ready and leaves the request open, while "PB" ends it with code
    // BY. Each print announcement is answered with PrintReply, even "U", which fires nothing. A
    // card query is the case where InProgress(False) comes before the event.
    const std::vector<Row> rows = {
        {"transaction without a text", {{"QvlReservedString2", "MERROW_BRIDGE"}, {"ResponseText", "old"}},
         "DoTransaction", BridgeEvent("TransactionEvent", {{"ResponseCode", "00"}}),
         {"TransactionEvent", "InProgress(False)"}, {{"ResponseText", ""}, {"ResponseCode", "00"}, {"EnableTopmost", "True"}}},
        {"transaction while idle", {}, nullptr, BridgeEvent("TransactionEvent", {{"ResponseCode", "05"}}),
         {"TransactionEvent", "InProgress(False)"}, {{"ResponseCode", "05"}, {"EnableTopmost", "True"}}},
        {"card query ends first", kBridge, "DoQueryCard", BridgeEvent("QueryCardEvent", {}),
         {"InProgress(False)", "QueryCardEvent"}},
        {"last transaction", kBridge, "DoGetLastTransaction", BridgeEvent("GetLastTransactionEvent", {{"Success", "0"}}),
         {"GetLastTransactionEvent", "InProgress(False)"}, {{"LastTxnSuccess", "False"}, {"Success", "True"}}},
        {"pin pad ready", {{"QvlReservedString2", "MERROW_BRIDGE"}, {"Ready", false}}, "DoStatus", BridgeEvent("PinpadStatusEvent", {{"QvlReservedString5", "P1"}}), {},
         {{"Ready", "True"}}, true},
        {"pin pad busy", kBridge, "DoStatus", BridgeEvent("PinpadStatusEvent", {{"QvlReservedString5", "PB"}}),
         {"StatusEvent", "InProgress(False)"}, {{"ResponseCode", "BY"}, {"ResponseText", "PINpad Busy"}}},
        {"diagnostics fail silently", {{"TxnType", "DIAGS"}}, "DoLogon", BridgeError(), {"InProgress(False)"}},
        {"logon fails with its event", {{"TxnType", "LOGON"}}, "DoLogon", BridgeError(),
         {"LogonEvent", "InProgress(False)"}},
        {"settlement D ends as a cutover", {{"TxnType", "D"}}, "DoSettlement", BridgeError(),
         {"SettlementCutoverEvent", "InProgress(False)"}},
        {"announcement M", kBridge, "DoTransaction", BridgeEvent("PrePrintReceiptEvent", {{"QvlReservedString5", "M"}}),
         {"PrintReceiptEvent(M)"}, {}, true, {PrintReply()}},
        {"announcement U", kBridge, "DoTransaction", BridgeEvent("PrePrintReceiptEvent", {{"QvlReservedString5", "U"}}),
         {}, {}, true, {PrintReply()}},
        {"announcement X", kBridge, "DoTransaction", BridgeEvent("PrePrintReceiptEvent", {{"QvlReservedString5", "X"}}),
         {"PrintReceiptEvent(S)"}, {}, true, {PrintReply()}},
        {"display switches reserved 1 off", kBridge, "DoTransaction",
         BridgeEvent("DisplayEvent", {{"QvlReservedString1", "00000000"}}), {"DisplayEvent"}, {}, true},
        {"comms request", kBridge, "DoTransaction",
         BridgeEvent("RequestCommsEvent", {{"PinPadComPort", "COM3"}, {"QvlReservedBool1", "1"}}),
         {"RequestCommsEvent(COM3, True)"}, {}, true},
        {"key press", kBridge, "DoTransaction",
         BridgeEvent("KeyDownEvent", {{"QvlReservedProperty1", "13"}, {"QvlReservedProperty2", "7"}}),
         {"KeyDownEvent(13, 7)"}, {}, true},
    };
    RunRows(rows);
    // Turned off by the display row's text of zeros, and still off after the two rows behind it
    // have reset the control.
    EXPECT_FALSE(ModuleState().reservedMethod1Enabled);
}

// The host sees a print request twice: first under its own receipt type with the text as sent,
// then as type R with the text broken to the line width. The answer carries the id of the request,
// so the client program can match the two.
TEST_F(ReceivedMessagesTest, PrintRequestsAreFiredUnwrappedThenWrappedAndAnsweredByMessageId) {
    // Has the host note the Receipt property with each event, which shows the value at that moment
    // and not just the last one.
    f->recordWith = {"Receipt"};
    // A well-formed method call with a name the control does not handle as a print request. It
    // fires nothing but must still be answered, as its sender has given it a message id.
    const std::string foo =
        "<?xml version=\"1.0\" ?>\r\n<MERROW_BRIDGE>\n <MERROW_SOURCE>EFTPOS</MERROW_SOURCE>\n <MERROW_METHOD>\n"
        "  <Foo/>\n </MERROW_METHOD>\n <MERROW_MSGID>3</MERROW_MSGID>\n</MERROW_BRIDGE>\n";
    // Builds the exact bytes expected on the wire, which is why the blank in the failure text is
    // passed in as a character reference.
    auto answer = [](const char* id, const char* code, const char* text) {
        return std::string("<?xml version=\"1.0\" ?>\r\n<MERROW_BRIDGE>\n <MERROW_SOURCE>POS</MERROW_SOURCE>\n"
                           " <MERROW_DESTINATION>EFTPOS</MERROW_DESTINATION>\n <MERROW_MSGID>") +
               id + "</MERROW_MSGID>\n <MERROW_EVENT>\n  <PrintReceipt>\n   <ResponseCode>" + code +
               "</ResponseCode>\n   <ResponseText>" + text + "</ResponseText>\n  </PrintReceipt>\n </MERROW_EVENT>\n"
               "</MERROW_BRIDGE>\n";
    };
    // A width of 0 means no wrapping: the second event carries the same text as the first, without
    // line ends.
    const std::vector<Row> rows = {
        {"print wrapped", kBridge, "DoTransaction",
         BridgePrintReceipt("9", {{"LineWidth", "4"}, {"ReceiptType", "M"}, {"Receipt", "ABCDEFGHIJ"}}),
         {"PrintReceiptEvent(M) Receipt=ABCDEFGHIJ", "PrintReceiptEvent(R) Receipt=ABCD\r\nEFGH\r\n"}, {}, true,
         {answer("9", "0", "OK")}},
        {"no width leaves it whole", kBridge, "DoTransaction",
         BridgePrintReceipt("10", {{"LineWidth", "0"}, {"ReceiptType", "C"}, {"Receipt", "ABCDEF"}}),
         {"PrintReceiptEvent(C) Receipt=ABCDEF", "PrintReceiptEvent(R) Receipt=ABCDEF"}, {}, true,
         {answer("10", "0", "OK")}},
        {"another method", kBridge, "DoTransaction", foo, {}, {}, true, {answer("3", "255", "Print&#32;Failed")}},
    };
    RunRows(rows);
}

// During a settlement the texts are acknowledged one by one but not fired: "AB" and "CD" are
// joined and come as a single "ABCD" just ahead of SettlementEvent. During a transaction the same
// announcement and text fire at once.
TEST_F(ReceivedMessagesTest, ReceiptsOfASettlementAreCollectedUntilItsEvent) {
    f->recordWith = {"Receipt"};
    // The announcement carries four marks and the event passes on only C; the texts that follow
    // arrive in PrintReceiptEvents of their own.
    auto announce = [](const char* marks) { return BridgeEvent("PrePrintReceiptEvent", {{"QvlReservedString5", marks}}); };
    auto text = [](const char* receipt) { return BridgeEvent("PrintReceiptEvent", {{"Receipt", receipt}}); };
    // Rows without a method keep the request of the row before.
    const std::vector<Row> rows = {
        {"settlement announcement", kBridge, "DoSettlement", announce("CX1S"), {"PrintReceiptEvent(C) Receipt="}, {}, true,
         {PrintReply()}},
        {"first text", kBridge, nullptr, text("AB"), {}, {}, true, {PrintReply()}},
        {"second text", kBridge, nullptr, text("CD"), {}, {}, true, {PrintReply()}},
        {"settlement event", kBridge, nullptr, BridgeEvent("SettlementEvent", {}),
         {"PrintReceiptEvent(R) Receipt=ABCD", "SettlementEvent Receipt=ABCD", "InProgress(False) Receipt=ABCD"}},
        {"transaction announcement", kBridge, "DoTransaction", announce("CX1S"), {"PrintReceiptEvent(C) Receipt="}, {},
         true, {PrintReply()}},
        {"its text at once", kBridge, nullptr, text("AB"), {"PrintReceiptEvent(R) Receipt=AB"}, {}, true, {PrintReply()}},
    };
    // These rows must not reset between them: run them by hand.
    PeerPlan plan;
    // Two sends for each row, as in RunRows, so each message has been handled before its events
    // are compared.
    for (const Row& row : rows) plan.Then(row.message).Then("");
    MarlockChild peer(plan);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        std::size_t before = testing::RecordsOfThePeer().size();
        // Only a row that opens a request resets the control. A reset between the texts would
        // throw away what has been collected, so the writes of a row without a method are not
        // applied either.
        if (row.method) {
            com::Call(ctl, "DoReset");
            com::Let(ctl, "EnableErrorDialog", false);
            for (const auto& [name, value] : row.writes) com::Let(ctl, name, value);
            com::Call(ctl, row.method);
            // Moves the mark past the request itself, which leaves only the print replies to be
            // counted.
            before = testing::WaitForRecords(before + 1).size();
        }
        // For a row with a method this drops the InProgress(True) of its call; for the others it
        // drops the events of the row before.
        f->fired.clear();
        EXPECT_EQ(peer.SendNext(), 'd');
        EXPECT_EQ(peer.SendNext(), 'd');
        EXPECT_EQ(f->fired, row.fired);
        const auto records = testing::RecordsOfThePeer();
        ASSERT_EQ(records.size(), before + row.replies.size());
        for (std::size_t i = 0; i < row.replies.size(); ++i) EXPECT_EQ(records[before + i].bytes, row.replies[i]);
    }
}

// A classic reply carries no names: its first characters give the kind, and each value is cut from
// a fixed position, trimmed and converted.
TEST_F(ReceivedMessagesTest, ClassicRepliesFillThePropertiesFromTheirPositions) {
    // Card number, separator, then the expiry as year and month: 2705 is handed on as "0527",
    // month first. The text is shorter than its field of 40 and must come back without the
    // padding.
    const std::string card = "5123456789012346=2705101123456789";
    // The header ends at position 29 and the blocks begin at 30. The count of 02 makes the first
    // two blocks the card totals, 138 characters, the third the overall totals of 69, and the six
    // digits behind it the date.
    const std::string settlement2 = Classic("p", {{3, 2, "00"}, {27, 2, "02"}, {29, 1, "1"}}) + Blocks(3) + "161226";
    // The count says 02 but only two blocks follow. The last block is always the overall totals,
    // so one is left for the cards and SettleCardCount becomes 1.
    const std::string settlement1 = Classic("p", {{3, 2, "00"}, {27, 2, "02"}, {29, 1, "1"}}) + Blocks(2);
    // Code "08" counts as approved like "00", and a "1" at 206 makes Success True despite code 05.
    // With zeros at 25 the purchase comes from 43, so 000002000 gives 20. Without a separator the
    // card area fills none of the three card properties. Settlement totals given as text have a
    // length in front, so "0005" takes "ABCDE" and the date follows. Totals that begin with
    // "TOTAL" are one block of 69, and what follows the date becomes PurchaseAnalysisData. The
    // logon reply "g1" is not final and leaves the request open.
    const std::vector<Row> rows = {
        {"declined", kBridge, "DoTransaction", Classic("m", {{3, 2, "05"}, {5, 20, " DECLINED "}}),
         {"TransactionEvent", "InProgress(False)"},
         {{"Success", "False"}, {"ResponseText", "DECLINED"}, {"ReceiptAutoPrint", "True"}, {"ResponseType", "210"}}},
        {"declined but flagged at 206", kBridge, "DoTransaction", Classic("m", {{3, 2, "05"}, {206, 1, "1"}}, 210),
         {"TransactionEvent", "InProgress(False)"}, {{"Success", "True"}, {"QvlReservedBool1", "True"}}},
        {"approved with a card", kBridge, "DoTransaction",
         Classic("m", {{3, 2, "08"}, {25, 9, "000000000"}, {43, 9, "000002000"}, {64, 40, card}, {132, 1, "1"}}),
         {"TransactionEvent", "InProgress(False)"},
         {{"Success", "True"}, {"Pan", "5123456789012346"}, {"DateExpiry", "0527"}, {"Track2", card},
          {"AmtPurchase", "20"}, {"AccountType", "Cheque"}}},
        {"card area without a separator", kBridge, "DoTransaction", Classic("m", {{3, 2, "00"}, {64, 40, "51234567"}}),
         {"TransactionEvent", "InProgress(False)"}, {{"Pan", ""}, {"DateExpiry", ""}, {"Track2", ""}}},
        {"transaction while idle", {}, nullptr, Classic("m", {{3, 2, "00"}, {34, 9, "000000500"}}),
         {"TransactionEvent", "InProgress(False)"},
         {{"AmtCash", "5"}, {"ReceiptAutoPrint", "True"}, {"EnableTopmost", "True"}}},
        {"status logged on", kBridge, "DoStatus", Classic("k0", {{3, 2, "T0"}, {41, 2, "07"}}),
         {"StatusEvent", "InProgress(False)"}, {{"LoggedOn", "True"}, {"Success", "True"}, {"Merchant", "7"}}},
        {"status logged off", kBridge, "DoStatus", Classic("k0", {{3, 2, "TF"}}), {"StatusEvent", "InProgress(False)"},
         {{"LoggedOn", "False"}, {"Success", "True"}}},
        {"no previous transaction", kBridge, "DoGetLastTransaction", "nN",
         {"GetLastTransactionEvent", "InProgress(False)"},
         {{"ResponseCode", "E2"}, {"ResponseText", "NO PREVIOUS TXN"}, {"Success", "True"}, {"LastTxnSuccess", "False"}}},
        {"last transaction declined", kBridge, "DoGetLastTransaction", Classic("nM", {{3, 2, "05"}}),
         {"GetLastTransactionEvent", "InProgress(False)"}, {{"Success", "True"}, {"LastTxnSuccess", "False"}}},
        {"settlement with totals", kBridge, "DoSettlement", settlement2, {"SettlementEvent", "InProgress(False)"},
         {{"#SettleCardTotals", "138"}, {"#TotalsData", "69"}, {"SettleCardCount", "2"}, {"DateSettlement", "161226"},
          {"Success", "True"}}},
        {"settlement one block short", kBridge, "DoSettlement", settlement1, {"SettlementEvent", "InProgress(False)"},
         {{"SettleCardCount", "1"}, {"#SettleCardTotals", "69"}, {"#TotalsData", "69"}}},
        {"settlement totals text", kBridge, "DoSettlement",
         Classic("p", {{3, 2, "90"}, {27, 2, "00"}, {29, 1, "2"}}) + "0005ABCDE161226XYZ",
         {"SettlementEvent", "InProgress(False)"},
         {{"TotalsData", "ABCDE"}, {"DateSettlement", "161226"}, {"PurchaseAnalysisData", ""}, {"Success", "True"}}},
        {"settlement totals marked", kBridge, "DoSettlement",
         Classic("p", {{3, 2, "00"}, {27, 2, "00"}, {29, 1, " "}}) + "TOTAL" + std::string(64, 'T') + "161226PAD",
         {"SettlementEvent", "InProgress(False)"},
         {{"#TotalsData", "69"}, {"SettleCardTotals", ""}, {"DateSettlement", "161226"}, {"PurchaseAnalysisData", "PAD"}}},
        {"settlement refused still a success", kBridge, "DoSettlement", Classic("p", {{3, 2, "51"}}),
         {"SettlementEvent", "InProgress(False)"}, {{"ResponseCode", "51"}, {"Success", "True"}}},
        {"logon", kBridge, "DoLogon", Classic("g0", {{3, 2, "00"}, {27, 16, "V1"}}), {"LogonEvent", "InProgress(False)"},
         {{"Success", "True"}}},
        {"logon pending reply", kBridge, "DoLogon", "g1", {}, {}, true},
        {"cheque", kBridge, "DoChequeVerify", Classic("h", {{3, 2, "08"}, {37, 6, "AB"}}),
         {"ChequeVerifyEvent", "InProgress(False)"}, {{"Success", "True"}, {"AuthCode", "AB"}}},
        {"card query tracks", kBridge, "DoQueryCard", Classic("j2", {{3, 2, "00"}, {25, 1, "3"}, {26, 40, "T2"}, {66, 80, "T1"},
                                                                   {146, 1, "C"}}),
         {"InProgress(False)", "QueryCardEvent"},
         {{"Track2", "T2"}, {"Track1", "T1"}, {"AccountType", "C"}, {"Success", "True"}}},
        {"last receipt", kBridge, "DoGetLastReceipt", Classic("?00", {{23, 3, "RCP"}}),
         {"GetLastReceiptEvent", "InProgress(False)"}, {{"Receipt", "RCP"}, {"Success", "True"}}},
        {"recall", kBridge, "DoGetLastReceipt", Classic("c3", {{3, 2, "00"}, {25, 2, "RC"}}),
         {"GetLastReceiptEvent", "InProgress(False)"}, {{"Receipt", "RC"}}},
        {"panel", {}, "DoJournalViewer", Classic("0JV", {{3, 2, "00"}}), {"JournalViewerEvent", "InProgress(False)"}},
        {"self test", {}, "DoSelfTest", Classic("z", {{3, 1, "1"}, {4, 16, "SELF"}}), {"SelfTestEvent", "InProgress(False)"},
         {{"Success", "True"}, {"QvlReservedString6", ""}}},
        {"card swipe", kBridge, "DoCardSwipe", Classic("}00", {}), {"CardSwipeEvent", "InProgress(False)"}},
    };
    RunRows(rows);
}

// Notices come on the client program's initiative and mostly leave an open request as it is.
// Receipt headers and receipt texts are acknowledged; the other kinds here send nothing back.
TEST_F(ReceivedMessagesTest, ClassicNoticesAreAcknowledgedAndAnsweredByTheirKind) {
    // Expected for the kinds "." and "V" whatever their content: a bare header and a text that
    // fires no event are acknowledged like the rest.
    const std::string ack = ",00";
    // An offline report ends an open request with code PF but is ignored while idle. The key press
    // holds two numbers of eight hexadecimal digits, 0000000D and 000000FF, fired as 13 and 255.
    // The comms request has its flag first and then the port. The display joins the eight
    // characters at 89 and the one at 43 to "12345678Y". In the reserved reply the type is at 1,
    // the code at 3 and the data from 5 on.
    const std::vector<Row> rows = {
        {"receipt header C", kBridge, "DoTransaction", ".C1", {"PrintReceiptEvent(C)"}, {{"Success", "True"}}, true, {ack}},
        {"receipt header Q", kBridge, "DoTransaction", ".Q1", {"PrintReceiptEvent(S)"}, {}, true, {ack}},
        {"receipt header U", kBridge, "DoTransaction", ".U1", {}, {}, true, {ack}},
        {"bare header", kBridge, "DoTransaction", ".", {}, {}, true, {ack}},
        {"receipt text", kBridge, "DoTransaction", "VxLINE", {"PrintReceiptEvent(R)"}, {{"Receipt", "LINE"}}, true, {ack}},
        {"unannounced text", kBridge, "DoTransaction", "VUHIDDEN", {}, {{"Receipt", "HIDDEN"}}, true, {ack}},
        {"pin pad offline while busy", kBridge, "DoStatus", "{P0", {"StatusEvent", "InProgress(False)"},
         {{"ResponseCode", "PF"}, {"ResponseText", "PINpad Offline"}, {"Ready", "False"}}},
        {"pin pad ready", {{"QvlReservedString2", "MERROW_BRIDGE"}, {"Ready", false}}, "DoStatus", "{P1", {}, {{"Ready", "True"}}, true},
        {"offline report", kBridge, "DoTransaction", "X", {"TransactionEvent", "InProgress(False)"},
         {{"ResponseCode", "PF"}, {"ReceiptAutoPrint", "True"}}},
        {"offline report while idle", {}, nullptr, "X", {}},
        {"pin pad reserved report", kBridge, "DoStatus", "{Z*P", {"QvlReserved3"}, {{"ResponseCode", "PF"}}, true},
        {"current client", kBridge, "DoStatus", "!MARLOCK V1.20   ", {}, {{"EnableErrorDialog", "False"}}, true},
        {"display", {}, nullptr, Classic("Sz", {{3, 40, "INSERT CARD"}, {43, 1, "Y"}, {89, 8, "12345678"}}),
         {"DisplayEvent"}, {{"QvlReservedString1", "12345678Y"}}},
        {"key press", {}, nullptr, "E0000000D000000FF", {"KeyDownEvent(13, 255)"}},
        {"comms request", {}, nullptr, ";1COM2", {"RequestCommsEvent(COM2, True)"}},
        {"reserved data", {}, nullptr, "*DATA", {"QvlReserved3"}, {{"DataField", "*DATA"}, {"ResponseCode", "00"}}},
        {"reserved reply", {}, nullptr, "=A 00XYZ", {"QvlReserved2"}, {{"TxnType", "A"}, {"DataField", "XYZ"}}},
    };
    RunRows(rows);

    // The display of kind "z" switched the show-dialog request off.
    const std::size_t before = testing::RecordsOfThePeer().size();
    // The switch has outlived the resets of the rows after the display, so this call has to end
    // without a record at the peer and without an event.
    f->fired.clear();
    com::Call(ctl, "DoShowDialog", true);
    EXPECT_EQ(testing::RecordsOfThePeer().size(), before);
    EXPECT_TRUE(f->fired.empty());
}

// The version notice is compared with the one the control expects. A mismatch overrides the host:
// EnableErrorDialog is turned on, the dialog appears although it had been switched off, and C3
// stays as the code.
TEST_F(ReceivedMessagesTest, AnotherClientVersionShowsTheErrorDialogWhateverTheSetting) {
    PeerPlan plan;
    plan.Then("!MARLOCK V1.19").Then("");
    MarlockChild peer(plan);
    com::Let(ctl, "EnableErrorDialog", false);
    std::string seen;
    // The steps are laid down before the notice is sent, because the dialog waits for an answer
    // while the message is being handled. The first reads the text and the second presses OK, so
    // the order matters: after OK there is no window left to read.
    Script({step::Call("read the dialog",
                       [&] {
                           using namespace forms::win32;
                           // Looked up by thread, as the steps run on the thread that shows the
                           // dialog.
                           const HWND dlg = forms::act::FindDialog(std::this_thread::get_id());
                           seen = WindowText(GetDlgItem(dlg, 207));
                       }),
            step::Call("OK", [] {
                forms::act::ClickItem(forms::act::FindDialog(std::this_thread::get_id()), forms::win32::IDOK);
            })});
    com::Call(ctl, "DoShowDialog", true);   // connects the link
    EXPECT_EQ(peer.SendNext(), 'd');
    EXPECT_EQ(peer.SendNext(), 'd');
    // `seen` starts empty, so this also fails if no dialog came up.
    EXPECT_EQ(seen, "(Client Version Mismatch)");
    EXPECT_EQ(Text("EnableErrorDialog"), "True");
    EXPECT_EQ(Text("ResponseCode"), "C3");
}

// The client program itself answers a sale outside bridge mode by its
// script: a print request it waits on, then the result.
TEST_F(ReceivedMessagesTest, TheClientProgramsPrintRequestAndResultEndTheSale) {
    // One line for each thing the program does about the sale: a print request with id 9, then the
    // result. The stream is a temporary that closes at the end of the statement, so the file is
    // complete before the program starts.
    const auto script = root() / "marlock.script";
    std::ofstream(script) << "DoTransaction print 9 LineWidth=4 ReceiptType=C Receipt=ABCDEFGH\n"
                             "DoTransaction event TransactionEvent ResponseCode=00 ResponseText=APPROVED Success=1\n";
    testing::MarlockProgram program({"--script", script.string()});
    com::Let(ctl, "EnableErrorDialog", false);
    f->recordWith = {"Receipt"};
    // The program may not be ready for the first attempt, so the sale is tried until the control
    // stays busy. Each attempt clears the events and sets the properties anew, which leaves only
    // the accepted sale in the record. The raw amount 123400 is 12.34.
    ASSERT_TRUE(testing::PumpUntil([&] {
        f->fired.clear();
        com::Let(ctl, "TxnType", "P");
        com::Let(ctl, "AmtPurchase", vb::Currency::FromRaw(123400));
        com::Call(ctl, "DoTransaction");
        return f->Object().Busy();
    }, "a sale the program took"));
    // The pumping lets the print request and the result come in; the control is free once both
    // have been handled.
    ASSERT_TRUE(testing::PumpUntil([&] { return !f->Object().Busy(); }, "the sale's result"));
    // The width of 4 turns "ABCDEFGH" into two lines for the second print event. By the time of
    // TransactionEvent the property is empty again, since the printed text is not part of the
    // result.
    EXPECT_EQ(f->fired, (Events{"InProgress(True) Receipt=", "PrintReceiptEvent(C) Receipt=ABCDEFGH",
                                "PrintReceiptEvent(R) Receipt=ABCD\r\nEFGH\r\n", "TransactionEvent Receipt=",
                                "InProgress(False) Receipt="}));
    EXPECT_EQ(Text("ResponseText"), "APPROVED");
    EXPECT_EQ(Text("Success"), "True");
    const auto records = testing::RecordsOfThePeer();
    // The sale and the answer to the print request, in that order; attempts before the accepted
    // one must have left no record.
    ASSERT_EQ(records.size(), 2u);
    const auto sale = peers::marlock::ParseRequest(records[0].bytes);
    EXPECT_EQ(sale.method, "DoTransaction");
    EXPECT_EQ(sale.Text("AmtPurchase"), "1234");
    // The answer has to carry the id that the script gave the print request.
    EXPECT_NE(records[1].bytes.find("<MERROW_MSGID>9</MERROW_MSGID>"), std::string::npos) << records[1].bytes;
}

// Back on the test link, which counts refusals and keeps accepted texts; it starts out refusing,
// as the first call shows.
class ReceiptAcknowledgementTest : public testing::SitedQuilletTest<testing::QuilletTest> {};

// The acknowledgement is tried three times, 50 ms and 150 ms apart; a final
// refusal sets no error and fires nothing more.
TEST_F(ReceiptAcknowledgementTest, ARefusedAcknowledgementIsTriedTwiceMoreThenLeft) {
    com::Let(ctl, "EnableErrorDialog", false);
    com::Call(ctl, "DoShowDialog", true);   // connects the link; refused, it fails
    ASSERT_EQ(link->refused, 1);
    // Overwrites the code the refused call left, so that any error set by the acknowledgement
    // would show.
    com::Let(ctl, "ResponseCode", "kept");
    f->fired.clear();
    const std::int64_t start = forms::clock::NowMs();
    link->Deliver("VxLINE");
    // One refusal from the call above and three from the acknowledgement.
    EXPECT_EQ(link->refused, 4);
    // The two waits of 50 and 150 ms add up to exactly 200, which shows that there is no further
    // wait after the third try.
    EXPECT_EQ(forms::clock::NowMs() - start, 200);
    // The receipt text still reaches the host although its acknowledgement never got through.
    EXPECT_EQ(f->fired, (Events{"PrintReceiptEvent(R)"}));
    EXPECT_EQ(Text("ResponseCode"), "kept");

    // Once the link accepts, the first try succeeds: a single ",00" is sent and the clock stays
    // where it was, so a wait is only spent after a refusal.
    link->online = true;
    link->Deliver(".C1");
    EXPECT_EQ(link->texts, (std::vector<std::string>{",00"}));
    EXPECT_EQ(forms::clock::NowMs() - start, 200);
}

} // namespace
} // namespace vx::quillet
