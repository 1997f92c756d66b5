// The request methods outside bridge mode through the control's dispatch
// interface: their checks and normalisations, the letters they open their
// request with, what the envelope carries as the client program reads it,
// and what they change after the send.
#include "peers/marlock/MarlockPeer.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Clock.h"
#include "quillet/QuilletState.h"
#include "quillet/testing/QuilletTest.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace vx::quillet {
namespace {

using Events = std::vector<std::string>;
using Writes = std::vector<std::pair<const char*, vb::Variant>>;
using Sent = std::vector<std::pair<const char*, const char*>>;

// Currency counts in ten-thousandths, so one cent is 100 raw units: 2000 cents become 200000 raw,
// which is 20.00. Working on the raw integer keeps the limits exact, with no rounding through a
// double.
vb::Variant Cents(std::int64_t cents) { return vb::Variant(vb::Currency::FromRaw(cents * 100)); }

// One call and its outcome. `refused` decides how the row is judged: when it is set, the fields
// after it are not looked at; when it is null, the request must have gone out and those fields
// describe it.
struct RequestRow {
    const char* id;
    const char* method;
    Writes writes;
    const char* refused;    // the ResponseCode of a local failure; null when sent
    Sent sent = {};         // properties the envelope carries, as the peer reads them
    const char* letters = nullptr;
    std::vector<const char*> absent = {};   // properties the envelope must not carry
    const char* element = nullptr;          // the method element, when not the method's name
};

// The control is used outside bridge mode over a link that accepts requests but never answers, so
// a sent request stays open until the next reset. The error dialog is off because many rows
// provoke a local failure.
class QuilletRequestsTest : public testing::SitedQuilletTest<testing::QuilletTest> {
protected:
    void SetUp() override {
        SitedQuilletTest::SetUp();
        com::Let(ctl, "EnableErrorDialog", false);
        link->online = true;
    }
    // The request the client program read last, if one was sent since `before`.
    std::optional<peers::marlock::ParsedRequest> SentSince(std::size_t before) {
        // `before` is the number of texts on the link just ahead of the call. If that number has
        // not grown, nothing was sent, and the last text belongs to an earlier row and must not be
        // read as this one's.
        if (link->texts.size() <= before) return std::nullopt;
        return peers::marlock::ParseRequest(link->texts.back());
    }

    // Each row from a reset control; a refused row fires the method's failure
        // event from `failureEvents` alone.
        void RunRequestRows(const std::vector<RequestRow>& rows, const std::map<std::string, const char*>& failureEvents) {
        for (const RequestRow& row : rows) {
            SCOPED_TRACE(row.id);
            // No reply is delivered in these tests, so the reset is what stands between a request
            // left open by one row and the call of the next.
            com::Call(ctl, "DoReset");
            // The reset keeps these two.
            com::Let(ctl, "DialogPosition", "");
            // Left in place, the position "NOWHERE" of one row would make the next fail with B6,
            // and an application name would change how merchants and transaction types are
            // checked.
            com::Let(ctl, "QvlReservedString2", "");
            for (const auto& [name, value] : row.writes) com::Let(ctl, name, value);
            // Taken after the writes and right before the call, so that the events and the text
            // count belong to the method alone.
            f->fired.clear();
            const std::size_t before = link->texts.size();
            com::Call(ctl, row.method);
            const auto request = SentSince(before);
            // A local failure is complete at once: code and Success are set, nothing reaches the
            // link, a single event is fired without InProgress around it, and the control is free
            // again.
            if (row.refused) {
                EXPECT_EQ(Text("ResponseCode"), row.refused);
                EXPECT_EQ(Text("Success"), "False");
                EXPECT_FALSE(request.has_value());
                // at() throws for a method that the map does not name, so a refused row for a new
                // method needs its event added to the caller's map.
                EXPECT_EQ(f->fired, (Events{failureEvents.at(row.method)}));
                EXPECT_FALSE(f->Object().Busy());
                continue;
            }
            // A fatal failure leaves this function, so the rows after it are not run.
            ASSERT_TRUE(request.has_value());
            EXPECT_EQ(request->method, row.element ? row.element : row.method);
            // The fallback "(absent)" keeps a property that was not carried apart from one carried
            // empty. A row may also expect it as the value, as the card query does for Pan.
            for (const auto& [name, value] : row.sent) EXPECT_EQ(request->Text(name, "(absent)"), value) << name;
            for (const char* name : row.absent) EXPECT_EQ(request->Text(name, "(absent)"), "(absent)") << name;
            if (row.letters) {
                EXPECT_EQ(f->Object().PendingLetters(), row.letters);
            }
            // The request is still waiting for its reply, so InProgress(False) and the method's
            // own event have not come.
            EXPECT_EQ(f->fired, (Events{"InProgress(True)"}));
        }
    }

};

// A row either names the code of the check that stopped it or states what the peer read after the
// values were adjusted. The adjustments are seen in the envelope, not in the control's properties.
TEST_F(QuilletRequestsTest, DoTransactionChecksAndNormalisesInOrderBeforeItSends) {
    // The amount limit is 999999999 cents; one more is B5, and a negative cash amount is bound by
    // it too, while -500 goes out as "500". Only upper case "P" with cash and no purchase turns
    // into "C". AuthCode is cut to 6 characters and Rrn to 12. Merchant 7 without an application
    // goes as "0", but 100 is refused before that can happen. Type "E" needs an application, "N"
    // may have a zero amount, and "Z" accepts the tab that "P" refuses.
    const std::vector<RequestRow> rows = {
        {"largest purchase", "DoTransaction", {{"TxnType", "P"}, {"AmtPurchase", Cents(999999999)}}, nullptr,
         {{"AmtPurchase", "999999999"}, {"TxnType", "P"}}, "M0"},
        {"purchase too large", "DoTransaction", {{"TxnType", "P"}, {"AmtPurchase", Cents(1000000000)}}, "B5"},
        {"cash too large", "DoTransaction", {{"TxnType", "C"}, {"AmtCash", Cents(-1000000000)}}, "B5"},
        {"cash only purchase is a cash-out", "DoTransaction",
         {{"TxnType", "P"}, {"AmtPurchase", Cents(0)}, {"AmtCash", Cents(2000)}}, nullptr,
         {{"TxnType", "C"}, {"AmtCash", "2000"}, {"AmtPurchase", "0"}}},
        {"lower case purchase stays", "DoTransaction",
         {{"TxnType", "p"}, {"AmtPurchase", Cents(0)}, {"AmtCash", Cents(2000)}}, nullptr, {{"TxnType", "p"}}},
        {"negative cash made positive", "DoTransaction", {{"TxnType", "C"}, {"AmtCash", Cents(-500)}}, nullptr,
         {{"AmtCash", "500"}}},
        {"cash-out without cash", "DoTransaction", {{"TxnType", "C"}}, "B5"},
        {"codes cut", "DoTransaction",
         {{"TxnType", "P"}, {"AmtPurchase", Cents(100)}, {"AuthCode", "1234567"}, {"Rrn", "ABCDEFGHIJKLMN"}}, nullptr,
         {{"AuthCode", "123456"}, {"Rrn", "ABCDEFGHIJKL"}}},
        {"unknown card source", "DoTransaction", {{"TxnType", "P"}, {"AmtPurchase", Cents(100)}, {"PanSource", "s"}},
         "C2"},
        {"empty card source", "DoTransaction", {{"TxnType", "P"}, {"AmtPurchase", Cents(100)}, {"PanSource", ""}},
         nullptr, {}},
        {"merchant without application", "DoTransaction",
         {{"TxnType", "P"}, {"AmtPurchase", Cents(100)}, {"Merchant", 7}}, nullptr, {{"Merchant", "0"}}},
        {"merchant out of range", "DoTransaction", {{"TxnType", "P"}, {"Merchant", 100}}, "A4"},
        {"dialog position unknown", "DoTransaction", {{"TxnType", "P"}, {"DialogPosition", "NOWHERE"}}, "B6"},
        {"no transaction type", "DoTransaction", {{"AmtPurchase", Cents(100)}}, "B7"},
        {"refused kind", "DoTransaction", {{"TxnType", "E"}, {"AmtPurchase", Cents(100)}}, "B7"},
        {"refused kind with an application", "DoTransaction",
         {{"QvlReservedString2", "AGENCY"}, {"TxnType", "E"}, {"AmtPurchase", Cents(100)}}, nullptr, {}},
        {"refund of nothing", "DoTransaction", {{"TxnType", "R"}}, "B5"},
        {"kind N of nothing", "DoTransaction", {{"TxnType", "N"}}, nullptr, {}},
        {"reference too long", "DoTransaction",
         {{"TxnType", "P"}, {"AmtPurchase", Cents(100)}, {"TxnRef", "12345678901234567"}}, "B8"},
        {"reference with a tab", "DoTransaction",
         {{"TxnType", "P"}, {"AmtPurchase", Cents(100)}, {"TxnRef", "12\t4"}}, "B8"},
        {"kind Z takes a tab", "DoTransaction", {{"TxnType", "Z"}, {"TxnRef", "12\t4"}}, nullptr, {}},
        {"RRN with a control character", "DoTransaction", {{"TxnType", "T"}, {"AmtPurchase", Cents(100)}, {"Rrn", "A\x01"}},
         "B9"},
    };
    RunRequestRows(rows, {{"DoTransaction", "TransactionEvent"}});
}

// The product data survives a failed check, so the host can correct the request and call again.
// Once a send was tried it is gone, even if the link refused. Receipt is emptied in all three
// cases, the failed check included.
TEST_F(QuilletRequestsTest, DoTransactionEmptiesTheProductDataOnlyOnceItTriedToSend) {
    struct Row {
        const char* id;
        const char* type;
        bool online;
        const char* code;
        const char* productAfter;
        Events fired;
    };
    // A refused send differs from a failed check in its events: InProgress has already gone to
    // True and is taken back before TransactionEvent, with B3 as the code.
    const Row rows[] = {
        {"check fails", "", true, "B7", "ABC", {"TransactionEvent"}},
        {"send refused", "P", false, "B3", "", {"InProgress(True)", "InProgress(False)", "TransactionEvent"}},
        {"sent", "P", true, "", "", {"InProgress(True)"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        com::Call(ctl, "DoReset");
        // Set for each row after the reset, since the row before may have left the link refusing.
        link->online = row.online;
        com::Let(ctl, "TxnType", row.type);
        com::Let(ctl, "AmtPurchase", Cents(100));
        com::Let(ctl, "PosProductId", "ABC");
        com::Let(ctl, "PurchaseAnalysisData", "ABC");
        com::Let(ctl, "Receipt", "old");
        f->fired.clear();
        com::Call(ctl, "DoTransaction");
        EXPECT_EQ(Text("ResponseCode"), row.code);
        EXPECT_EQ(Text("PosProductId"), row.productAfter);
        EXPECT_EQ(Text("PurchaseAnalysisData"), row.productAfter);
        EXPECT_EQ(Text("Receipt"), "");
        EXPECT_EQ(f->fired, row.fired);
    }
}

// The first letter names the request and the second its variant, taken from TxnType, MessageType
// or a fixed value. The letters are read from the control after the send, as the state the reply
// will be matched against.
TEST_F(QuilletRequestsTest, OtherRequestsCheckTheirPropertiesAndOpenTheirLetters) {
    // Logon variants are matched in upper case only, so "tms_full" opens a plain G0. ResetTotals
    // moves settlement H from P5 to P6, and an empty type gives P0. Card query type 11 is written
    // as the one character B, which keeps the letters at two. Merchant 100 is refused for the last
    // receipt only with an application set; without one it goes as "0". A cheque branch may have 6
    // characters but not 7. The pin pad set-up's element is spelt with a small p, unlike its
    // method.
    const std::vector<RequestRow> rows = {
        {"logon", "DoLogon", {{"TxnType", "LOGON"}}, nullptr, {}, "G0"},
        {"logon TMS full", "DoLogon", {{"TxnType", "TMS_FULL"}}, nullptr, {}, "G5"},
        {"logon tms full in lower case", "DoLogon", {{"TxnType", "tms_full"}}, nullptr, {}, "G0"},
        {"logon diagnostics", "DoLogon", {{"TxnType", "DIAGS"}}, nullptr, {}, "G1"},
        {"logon merchant", "DoLogon", {{"Merchant", 100}}, "A4"},
        {"logon dialog", "DoLogon", {{"DialogPosition", "X"}}, "B6"},
        {"status", "DoStatus", {{"MessageType", 5}}, nullptr, {}, "K5"},
        {"settlement H resetting", "DoSettlement", {{"TxnType", "H"}, {"ResetTotals", true}}, nullptr, {}, "P6"},
        {"settlement H", "DoSettlement", {{"TxnType", "H"}}, nullptr, {}, "P5"},
        {"settlement lower case", "DoSettlement", {{"TxnType", "s"}}, nullptr, {}, "Ps"},
        {"settlement empty", "DoSettlement", {}, nullptr, {}, "P0"},
        {"settlement cutover kind", "DoSettlement", {{"TxnType", "D"}}, nullptr, {}, "PA"},
        {"settlement unknown kind", "DoSettlement", {{"TxnType", "Q"}}, "B7"},
        {"card query", "DoQueryCard", {{"TxnType", "11"}, {"Pan", "4111"}}, nullptr, {{"Pan", "(absent)"}}, "JB"},
        {"reprint", "DoReprintReceipt", {}, nullptr, {}, "C1"},
        {"last receipt", "DoGetLastReceipt", {}, nullptr, {}, "C2"},
        {"last receipt 3", "DoGetLastReceipt", {{"MessageType", 3}}, nullptr, {}, "C3"},
        {"last receipt merchant with an application", "DoGetLastReceipt",
         {{"QvlReservedString2", "FUEL"}, {"Merchant", 100}}, "A4"},
        {"last receipt merchant without one", "DoGetLastReceipt", {{"Merchant", 100}}, nullptr, {{"Merchant", "0"}}},
        {"last transaction", "DoGetLastTransaction", {}, nullptr, {}, "N0"},
        {"cheque merchant 8", "DoChequeVerify", {{"Merchant", 8}}, "A4"},
        {"cheque branch of 6", "DoChequeVerify", {{"ChqBranch", "123456"}}, nullptr, {{"ChqBranch", "123456"}}, "H0"},
        {"cheque branch of 7", "DoChequeVerify", {{"ChqBranch", "1234567"}}, "B9"},
        {"cheque serial", "DoChequeVerify", {{"ChqSerialNumber", "123456789012345"}}, "C0"},
        {"cheque account", "DoChequeVerify", {{"ChqAccount", "123456789012345"}}, "C1"},
        {"cheque amount", "DoChequeVerify", {{"AmtPurchase", Cents(1000000000000)}}, "B5"},
        {"merchant configuration", "DoConfigMerchant", {{"TxnType", "X"}, {"Merchant", 3}}, nullptr, {}, "G2",
         {"TxnType"}},
        {"self test resets first", "DoSelfTest", {{"TxnType", "X"}}, nullptr, {}, "Z0", {"TxnType"}},
        {"display status", "DoDisplayStatus", {}, nullptr, {}, "Q0"},
        {"control panel", "DoControlPanel", {}, nullptr, {}, "5C"},
        {"journal viewer", "DoJournalViewer", {}, nullptr, {}, "5J"},
        {"pin pad set-up", "DoSetupPinPad", {}, nullptr, {}, "5S", {}, "DoSetupPinpad"},
        {"settlement display", "DoDisplaySettlement", {}, nullptr, {}, "5C"},
    };
    // Only the four methods with a refused row need an entry here.
    RunRequestRows(rows, {{"DoLogon", "LogonEvent"}, {"DoSettlement", "SettlementEvent"},
                          {"DoGetLastReceipt", "GetLastReceiptEvent"}, {"DoChequeVerify", "ChequeVerifyEvent"}});
}

// The logon empties TxnType and PosProductId once it is sent, so they do not carry over into the
// host's next request.
TEST_F(QuilletRequestsTest, AfterTheSendLogonAndCardQueryClearWhatTheySay) {
    com::Let(ctl, "TxnType", "LOGON");
    com::Let(ctl, "PosProductId", "P");
    com::Call(ctl, "DoLogon");
    EXPECT_EQ(Text("TxnType"), "");
    EXPECT_EQ(Text("PosProductId"), "");

    // A card read leaves the control free for the status request at once.
    com::Call(ctl, "DoReset");
    com::Let(ctl, "TxnType", "7");
    com::Let(ctl, "Track2", "T");
    // Cleared once for both calls, so the final check sees the events of the card query and the
    // status request together.
    f->fired.clear();
    com::Call(ctl, "DoQueryCard");
    EXPECT_EQ(Text("Track2"), "");
    EXPECT_FALSE(f->Object().Busy());
    // The letters of the card query stay readable although the control is no longer busy; the
    // status request then replaces them with its own.
    EXPECT_EQ(f->Object().PendingLetters(), "J7");
    com::Call(ctl, "DoStatus");
    EXPECT_EQ(Text("ResponseCode"), "");
    EXPECT_EQ(f->Object().PendingLetters(), "K0");
    // Two starts and no end between them: the card query gave up its busy state without firing
    // InProgress(False).
    EXPECT_EQ(f->fired, (Events{"InProgress(True)", "InProgress(True)"}));
}

// These methods send an envelope but open no request: no event is fired, the control does not
// become busy, and DataField, which carries the flag, is empty again afterwards.
TEST_F(QuilletRequestsTest, MethodsWithoutARequestSendTheirFlagAndEmptyIt) {
    struct Row {
        const char* id;
        std::function<void()> call;
        bool sent;
        const char* dataField;   // as the peer reads it
    };
    const Row rows[] = {
        {"show dialog", [&] { com::Call(ctl, "DoShowDialog", true); }, true, "1"},
        {"hide dialog", [&] { com::Call(ctl, "DoShowDialog", false); }, true, "0"},
        {"set focus carries no flag", [&] { com::Call(ctl, "DoSetFocus", true); }, true, "(absent)"},
        {"reserved 2", [&] { com::Call(ctl, "QvlReservedMethod2"); }, true, "(absent)"},
        {"reserved 1", [&] { com::Call(ctl, "QvlReservedMethod1"); }, true, "(absent)"},
        {"show dialog switched off",
         [&] {
             // Thrown inside the call, after the loop's reset. The row stands last so that no
             // other row finds the switch off.
             ModuleState().showDialogEnabled = false;
             com::Call(ctl, "DoShowDialog", true);
         },
         false, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        com::Call(ctl, "DoReset");
        f->fired.clear();
        const std::size_t before = link->texts.size();
        row.call();
        const auto request = SentSince(before);
        // Fatal on a mismatch, which also guards the read below: the one row that sends nothing
        // has no expected DataField.
        ASSERT_EQ(request.has_value(), row.sent);
        if (request) {
            EXPECT_EQ(request->Text("DataField", "(absent)"), row.dataField);
        }
        EXPECT_EQ(Text("DataField"), "");
        EXPECT_TRUE(f->fired.empty());
        EXPECT_FALSE(f->Object().Busy());
    }
}

// TxnType chooses the path. "?" reports Success and fires QvlReserved3 whether or not the link
// accepts it. "*" sends only if QvlReservedString1 has data, and fires nothing. Any other type is
// emptied and leaves Success False even when it was sent.
TEST_F(QuilletRequestsTest, ReservedMethodThreeByItsKind) {
    struct Row {
        const char* id;
        const char* type;
        const char* reserved1;
        bool online;
        Events fired;
        bool sent;
        const char* typeAfter;
        const char* success;
    };
    // A refusal by the link shows as InProgress(False) followed by QvlReserved3, with no
    // InProgress(True) before it, unlike a refused transaction.
    const Row rows[] = {
        {"query sent", "?", "", true, {"QvlReserved3"}, true, "?", "True"},
        {"query refused", "?", "", false, {"InProgress(False)", "QvlReserved3"}, false, "?", "True"},
        {"star with data", "*", "D", true, {}, true, "*", "True"},
        {"star without data", "*", "", true, {}, false, "*", "False"},
        {"other", "A", "", true, {}, true, "", "False"},
        {"other refused", "A", "", false, {"InProgress(False)", "QvlReserved3"}, false, "", "False"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        com::Call(ctl, "DoReset");
        // After the reset and before the writes, so the refusal meets only the call under test.
        link->online = row.online;
        com::Let(ctl, "TxnType", row.type);
        com::Let(ctl, "QvlReservedString1", row.reserved1);
        f->fired.clear();
        const std::size_t before = link->texts.size();
        com::Call(ctl, "QvlReservedMethod3");
        EXPECT_EQ(f->fired, row.fired);
        // Only asks whether something went out; the content of the envelope is not checked here.
        EXPECT_EQ(link->texts.size() > before, row.sent);
        EXPECT_EQ(Text("TxnType"), row.typeAfter);
        EXPECT_EQ(Text("Success"), row.success);
    }
}

} // namespace
} // namespace vx::quillet
