// LogTest.cpp - the transaction log as a channel keeps it: the request row
// written on a send, the reply copied into the transaction and the row, the
// invoice rows, the masked card number and the key of the till's own row,
// over a Socket channel to the simulated host on loopback.
#include <gtest/gtest.h>

#include "peers/kittock/KittockServer.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Collection.h"
#include "sendrix/tests/WireFixture.h"

namespace vx::sendrix::testing {
namespace {

using com::Call;
using com::Get;
using com::Let;
using peers::kittock::KittockServer;
using peers::kittock::Reply;
using peers::kittock::Result;

// Runs sales over a real socket to the simulated host and compares three things: the rows in the
// reports database, the properties of the transaction and the events of the channel. Send returns
// once the host has the request, and WaitForEvents then pumps messages until the reply's events
// are in. Reading the log between these two calls shows the row as the request wrote it, and
// reading it afterwards shows what the reply changed. This list fixes the column order of LogRows,
// so the key is at index 0.
const std::vector<std::string> kLogColumns = {"TransactionID", "CardNumber", "TxnValue", "CashBack", "UserID",
                                              "UserName", "Referance", "TxnResult", "AuthCode"};

class LogTest : public WireTest {
protected:
    // The order matters: the server has to be running before the socket can connect to its port,
    // and the recorder needs the socket. Logging is switched on here for the tests that follow.
    void SetUp() override {
        WireTest::SetUp();
        server.SetResult(Result::Approval());
        server.Start();
        socket = ConnectedSocket(server.Port());
        Let(socket, "LogTransactions", true);
        recorder = std::make_unique<EventRecorder>(socket);
    }
    // Releases things in the reverse order of SetUp, so the recorder goes before the socket it
    // listens to and the socket before its server stops.
    void TearDown() override {
        recorder.reset();
        socket = vb::ObjectRef();
        server.Stop();
        WireTest::TearDown();
    }

    // Executes `sale` on the channel and waits for the host to have it.
    void Send(const vb::ObjectRef& sale) {
        // The count is taken before Execute, so the wait is for this request and not an earlier
        // one: with 2 arrivals before, it waits for the third. The assertion below only leaves
        // this helper, and the calling test carries on.
        const std::size_t before = server.Arrivals().size();
        Call(sale, "Execute", socket);
        ASSERT_TRUE(server.WaitForArrivals(before + 1));
    }
    void WaitForEvents(std::size_t count) {
        // Waits for at least this many events, so a test that must rule out extra ones compares
        // the whole seen list afterwards.
        PumpUntil([&] { return recorder->seen.size() >= count; }, "the channel's events");
    }
    std::vector<std::vector<std::string>> LogRows() {
        return Rows("EFTReports", "SELECT * FROM Transactions ORDER BY TransactionID", kLogColumns);
    }

    // Declared first and so destroyed last, after the socket and the recorder.
    KittockServer server{peers::kittock::Options{}};
    vb::ObjectRef socket;
    std::unique_ptr<EventRecorder> recorder;
};

TEST_F(LogTest, ASentRequestWritesItsRowAndTheFinalReplyUpdatesIt) {
    vb::ObjectRef sale = Sale();
    vb::ObjectRef user = Create("User");
    Let(user, "UserID", 4);
    Let(user, "UserName", "till1");
    com::SetRef(sale, "User", user);
    // The apostrophe would end a string literal early in SQL if it were put into the statement
    // unescaped.
    Let(sale, "Reference", "O'Brien's");
    Send(sale);
    ASSERT_EQ(LogRows().size(), 1u);
    // The key is taken from the row, not assumed, and the transaction must report the same one in
    // TxnDatabaseID.
    const std::string key = LogRows()[0][0];
    // TxnResult and AuthCode are still empty because the reply has not been waited for yet. The
    // 16-digit card number keeps its first six and last four digits, with six X between them.
    EXPECT_EQ(LogRows()[0], (std::vector<std::string>{key, "411111XXXXXX1111", "7.25", "5", "4", "till1",
                                                        "O'Brien's", "", ""}));
    EXPECT_EQ(vb::CStr(Get(sale, "TxnDatabaseID")), key);

    WaitForEvents(1);
    const std::string reply = Result::Approval().Line();
    EXPECT_EQ(recorder->seen, std::vector<std::string>{"TransactionRecived:" + reply});
    // The final reply fills in the same row, and the card number stays masked after that update.
    EXPECT_EQ(Rows("EFTReports", "SELECT * FROM Transactions",
                   {"TxnResult", "CardNumber", "Expiry", "DateTime", "SchemeName", "EFTSeqNum", "AuthCode",
                    "AuthMessage"}),
              (std::vector<std::vector<std::string>>{{"6", "411111XXXXXX1111", "1228", "20240501140309", "VISA",
                                                      "0042", "A7Q", "Auth Code: A7Q"}}));
    EXPECT_EQ(vb::CStr(Get(sale, "AuthCode")), "A7Q");
    EXPECT_EQ(vb::CStr(Get(sale, "Status")), "Auth Code: A7Q");
    EXPECT_EQ(vb::CStr(Get(sale, "MerchantNumber")), "M1");
    EXPECT_EQ(Entries(sale), std::vector<std::string>{});
}

TEST_F(LogTest, TheLogKeepsOnlyTheMaskedCardNumberOfAReadCard) {
    vb::ObjectRef sale = Sale();
    // A card as a reader delivers it: the number runs up to the equals sign and more data follows.
    // The log must hold the masked number and none of that further data.
    Let(sale, "PAN", ";4111111111111111=28121011234567?0");
    Let(sale, "TxnValue", 12.5);
    Let(sale, "Cashback", 0);
    Send(sale);
    const auto rows = Rows("EFTReports", "SELECT * FROM Transactions", {"CardNumber", "TxnValue", "CashBack", "UserID"});
    // UserID is empty because no User was assigned to this sale.
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"411111XXXXXX1111", "12.5", "0", ""}}));
    WaitForEvents(1);
}

TEST_F(LogTest, RepliesThatAreNotFinalLeaveTheRowAsItWas) {
    struct Row {
        const char* id;
        std::string reply;
        std::vector<std::string> events;
        std::string txnResult;
        std::string invoiceLine;
        bool logFailure;
    } rows[] = {
        {"status", "100,0,,,4111111111111111,1228,,,20240501140309,M1,T1,VISA,0,0042,,,Dialling\r\n",
         {"TransactionStatusUpdate:100,0,,,4111111111111111,1228,,,20240501140309,M1,T1,VISA,0,0042,,,Dialling"},
         "100", "", false},
        {"three-fields", "6,1,9\r\n", {"TransactionRecived:6,1,9"}, "6", "9", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // The host must not answer by itself here, since the test sends the reply of each row by
        // hand.
        server.SetReply(Reply::Silent);
        // Rows share one recorder and one table, so both are emptied first; otherwise the exact
        // comparisons below would include results of the previous row.
        recorder->seen.clear();
        Run("EFTReports", "DELETE FROM Transactions");
        vb::ObjectRef sale = Sale();
        Send(sale);
        server.Send(row.reply);
        WaitForEvents(row.events.size());
        EXPECT_EQ(recorder->seen, row.events);
        // The transaction takes over the reply even though the log row does not change: "6,1,9"
        // sets the result to 6 and the invoice error line to 9.
        EXPECT_EQ(vb::CStr(Get(sale, "TxnResult")), row.txnResult);
        EXPECT_EQ(vb::CStr(Get(sale, "InvoiceErrorLineNumber")), row.invoiceLine);
        const auto log = Rows("EFTReports", "SELECT * FROM Transactions", {"TxnResult", "AuthMessage"});
        EXPECT_EQ(log, (std::vector<std::vector<std::string>>{{"", ""}}));
        const auto entries = Entries(sale);
        // The status reply leaves the row alone without an error, while the three-field reply is a
        // failed attempt to log and leaves one entry in the sale's list.
        EXPECT_EQ(entries.size(), row.logFailure ? 1u : 0u);
        if (row.logFailure && !entries.empty()) {
            EXPECT_EQ(entries[0].rfind(",Error Logging Transaction: ", 0), 0u) << entries[0];
        }
    }
}

TEST_F(LogTest, AnInvoiceGivesOneHeaderRowAndItsLineRowsLinkedByTheirKeys) {
    vb::ObjectRef sale = Sale();
    vb::ObjectRef invoice = Create("IRecord");
    Let(invoice, "CustomerNumber", "C9");
    Let(invoice, "CardHolderReferance", "PO-1");
    // This is the invoice's own collection, so lines added to it belong to the invoice that is
    // sent.
    auto lines = vb::Ref<vb::Collection>::From(Get(invoice, "LRecords").GetObject());
    for (const char* part : {"P1", "P2"}) {
        vb::ObjectRef line = Create("LRecord");
        Let(line, "PartProductNumber", part);
        lines->Add(vb::Variant(line));
    }
    com::SetRef(sale, "IRecord", invoice);
    Send(sale);
    const std::string key = vb::CStr(Get(sale, "TxnDatabaseID"));
    const auto headers = Rows("EFTReports", "SELECT * FROM IRecords", {"IRecordID", "TransactionID", "CustomerNumber",
                                                                       "CustomerCode"});
    ASSERT_EQ(headers.size(), 1u);
    // The header carries the key of the transaction row, and both lines below carry the key of the
    // header, so the three tables can be joined.
    EXPECT_EQ(headers[0][1], key);
    EXPECT_EQ(headers[0][2], "C9");
    // The cardholder reference ends up in the column named CustomerCode.
    EXPECT_EQ(headers[0][3], "PO-1");
    EXPECT_EQ(Rows("EFTReports", "SELECT * FROM LRecords ORDER BY PartNumber", {"IRecordID", "PartNumber"}),
              (std::vector<std::vector<std::string>>{{headers[0][0], "P1"}, {headers[0][0], "P2"}}));
    WaitForEvents(1);
}

// Another till logging the same card, amount and reference into the same
// reports database at the same moment: the trigger adds its row after each
// insert of this till. The reply must still update this till's own row.
TEST_F(LogTest, TwinRowOfAnotherTillDoesNotTakeTheTillsKey) {
    // The WHEN clause keeps the trigger from acting on its own rows. It needs a UserName that is
    // not NULL, because a comparison with NULL is not true in SQL and no twin would be added.
    RunNative("EFTReports",
              "CREATE TRIGGER OtherTill AFTER INSERT ON Transactions WHEN NEW.UserName <> 'other' BEGIN "
              "INSERT INTO Transactions (CardNumber, TxnValue, Referance, UserName) "
              "VALUES (NEW.CardNumber, NEW.TxnValue, NEW.Referance, 'other'); END");
    vb::ObjectRef sale = Sale();
    Send(sale);
    WaitForEvents(1);
    const auto rows = Rows("EFTReports", "SELECT * FROM Transactions ORDER BY TransactionID",
                           {"TransactionID", "UserName", "TxnResult"});
    ASSERT_EQ(rows.size(), 2u);
    // The till's own row was inserted first and has the lower key. Taking the newest key would
    // give the twin's, and searching by card, amount and reference would match both rows.
    EXPECT_EQ(vb::CStr(Get(sale, "TxnDatabaseID")), rows[0][0]);
    EXPECT_EQ(rows[0][2], "6");
    EXPECT_EQ(rows[1][1], "other");
    EXPECT_EQ(rows[1][2], "");
}

TEST_F(LogTest, ARefusedInsertTakesNoKeyAndIsRecorded) {
    RunNative("EFTReports",
              "CREATE TRIGGER Refuse BEFORE INSERT ON Transactions BEGIN SELECT RAISE(ABORT, 'refused'); END");
    vb::ObjectRef sale = Sale();
    // A value set beforehand shows that a failed insert leaves the key alone and does not reset it
    // to 0.
    Let(sale, "TxnDatabaseID", 41);
    // Send still waits for the host to receive the request, so a logging failure does not stop the
    // sale from going out.
    Send(sale);
    EXPECT_EQ(vb::CLng(Get(sale, "TxnDatabaseID")), 41);
    const auto entries = Entries(sale);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].rfind(",Error Logging Transaction: ", 0), 0u) << entries[0];
    WaitForEvents(1);
}

} // namespace
} // namespace vx::sendrix::testing
