// MessagesTest.cpp - Transaction.Execute, Confirm and Abort through the
// dispatch interface on a channel that records what it is handed: the
// request record with its invoice, the confirm and abort records, and the
// failures.
#include <gtest/gtest.h>

#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/vb/Collection.h"
#include "sendrix/tests/WireFixture.h"

namespace vx::sendrix::testing {
namespace {

using com::Call;
using com::Let;

// Checks the exact text a Transaction hands to its channel, using a recording channel in place of
// a network connection. Each test builds a sale, calls Execute, Confirm or Abort with the channel
// as argument, and compares the channel's sent list with the expected records. Failures are looked
// for in the sale's own error list, because these calls do not raise to the caller. The channel
// also has a TransactionObject, which Execute sets and the other two leave alone.
class MessagesTest : public WireTest {
protected:
    // Created anew for each test. Within a test the table rows share it, which is why the loops
    // clear sent first.
    vb::Ref<RecordingChannel> channel = vb::MakeObject<RecordingChannel>();
};

TEST_F(MessagesTest, ExecuteSetsTheTransactionAndSendsTheRequestRecord) {
    // Types become two-digit codes: "pc" gives 05, "cg" 03 and "P" 01, while "06" is not
    // recognised as input and leaves the field empty. A blank or empty modifier becomes 0000, but
    // " 8" keeps its space. A cashback of 5 is written 5.00 and one of 0 is written as a plain 0.
    // An assigned account replaces 777 with its own number.
    struct Row {
        const char* id;
        const char* type;
        const char* modifier;
        float cashback;
        bool account;
        std::string record;
    } rows[] = {
        {"sale-with-cashback", "pc", " 8", 5, false, "T,777,05, 8,,4111111111111111,,1228,,,7.25,5.00,,,,,,,,,,,\r\n"},
        {"unknown-type", "06", " 8", 5, false, "T,777,, 8,,4111111111111111,,1228,,,7.25,5.00,,,,,,,,,,,\r\n"},
        {"blank-modifier", "cg", "    ", 0, false, "T,777,03,0000,,4111111111111111,,1228,,,7.25,0,,,,,,,,,,,\r\n"},
        {"account-object", "P", "", 0, true, "T,0011223,01,0000,,4111111111111111,,1228,,,7.25,0,,,,,,,,,,,\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        channel->sent.clear();
        vb::ObjectRef sale = Sale();
        Let(sale, "TxnType", row.type);
        Let(sale, "Modifier", row.modifier);
        Let(sale, "Cashback", row.cashback);
        if (row.account) {
            vb::ObjectRef account = Create("Account");
            Let(account, "AccountNumber", "0011223");
            com::SetRef(sale, "Account", account);
        }
        EXPECT_EQ(vb::CLng(Call(sale, "Execute", vb::ObjectRef(channel.Get()))), 0);
        // The channel must hold this very sale and not a copy of it.
        EXPECT_EQ(channel->TransactionObject.Get(), sale.Get());
        EXPECT_EQ(channel->sent, std::vector<std::string>{row.record});
        EXPECT_EQ(Entries(sale), std::vector<std::string>{});
    }
}

TEST_F(MessagesTest, AnInvoicePutsItsHeaderAndLinesBeforeTheFinalLineEnd) {
    vb::ObjectRef sale = Sale();
    vb::ObjectRef invoice = Create("IRecord");
    Let(invoice, "CustomerNumber", "C9");
    Let(invoice, "CardHolderReferance", "PO-1");
    auto lines = vb::Ref<vb::Collection>::From(com::Get(invoice, "LRecords").GetObject());
    for (const char* part : {"P1", "P2"}) {
        vb::ObjectRef line = Create("LRecord");
        Let(line, "PartProductNumber", part);
        Let(line, "Quantity", "2");
        lines->Add(vb::Variant(line));
    }
    com::SetRef(sale, "IRecord", invoice);
    Call(sale, "Execute", vb::ObjectRef(channel.Get()));
    // The request, the invoice header and the lines go out as one string in a single send, so the
    // channel sees one entry and not four.
    ASSERT_EQ(channel->sent.size(), 1u);
    // Each line follows the order in which it was added, and every record ends with its own line
    // end.
    EXPECT_EQ(channel->sent[0],
              "T,777,05, 8,,4111111111111111,,1228,,,7.25,5.00,,,,,,,,,,,\r\n"
              "I,C9,,,,,,PO-1,,,,,,,,,,,\r\n"
              "L,P1,,,,2,,,,,,\r\n"
              "L,P2,,,,2,,,,,,\r\n");
}

TEST_F(MessagesTest, AnInvoiceLineThatIsNoLineShowsTheBoxAndSendsNothing) {
    vb::ObjectRef sale = Sale();
    vb::ObjectRef invoice = Create("IRecord");
    auto lines = vb::Ref<vb::Collection>::From(com::Get(invoice, "LRecords").GetObject());
    // The collection accepts any object; the wrong type only shows when Execute builds the record.
    lines->Add(vb::Variant(Create("User")));
    com::SetRef(sale, "IRecord", invoice);
    // The answer has to be scripted before Execute, because the box opens inside that call.
    Script({forms::step::Answer(forms::vbOK, "Type mismatch")});
    Call(sale, "Execute", vb::ObjectRef(channel.Get()));
    const auto boxes = forms::transcript::Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The error text is in the title of the box as well as in the sale's list, so a failure here
    // is both shown and recorded.
    EXPECT_EQ(boxes[0].title, "Error In BuildTransaction: Type mismatch");
    EXPECT_EQ(boxes[0].style, forms::vbExclamation);
    EXPECT_EQ(channel->sent, std::vector<std::string>{});
    EXPECT_EQ(Entries(sale), std::vector<std::string>{",Failed To execute Transaction: Type mismatch"});
}

TEST_F(MessagesTest, ConfirmAndAbortSendTheirRecordsWithoutALineEnd) {
    // Confirm records start with 1 and abort records with 2, followed by the authorisation code
    // and the sequence number. A numeric gratuity gets two decimals, so 3.5 becomes 3.50; "abc"
    // passes through unchanged and an empty one leaves the last field empty.
    struct Row {
        const char* id;
        const char* call;
        const char* gratuity;
        const char* record;
    } rows[] = {
        {"confirm-no-gratuity", "Confirm", "", "1,A7Q,0042,"},
        {"confirm-gratuity", "Confirm", "3.5", "1,A7Q,0042,3.50"},
        {"abort-gratuity", "Abort", "3.5", "2,A7Q,0042,3.50"},
        {"abort-not-a-number", "Abort", "abc", "2,A7Q,0042,abc"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        channel->sent.clear();
        vb::ObjectRef sale = Sale();
        vb::ObjectRef other = Create("Transaction");
        // A different transaction is placed on the channel first, so that the check at the end of
        // the loop can tell whether Confirm or Abort replaced it.
        channel->TransactionObject = other;
        Let(sale, "AuthCode", "A7Q");
        Let(sale, "EFTSeqNum", "0042");
        Let(sale, "Gratuity", row.gratuity);
        Call(sale, row.call, vb::ObjectRef(channel.Get()));
        EXPECT_EQ(channel->sent, std::vector<std::string>{row.record});
        EXPECT_EQ(channel->TransactionObject.Get(), other.Get());
    }
}

TEST_F(MessagesTest, AChannelWithoutItsMembersIsRecorded) {
    // Covers a channel object that has no SendString and a reference to no object at all. Abort
    // records its failure under the same text as Confirm, so the entry does not tell which of the
    // two was called.
    struct Row {
        const char* id;
        const char* call;
        vb::ObjectRef channel;
        const char* message;
    } rows[] = {
        {"execute-no-sendstring", "Execute", vb::MakeObject<MuteChannel>(), ",Failed To execute Transaction: "},
        {"execute-nothing", "Execute", vb::ObjectRef(), ",Failed To execute Transaction: "},
        {"confirm-no-sendstring", "Confirm", vb::MakeObject<MuteChannel>(), ",Error In Sending Confirm Message:"},
        {"abort-nothing", "Abort", vb::ObjectRef(), ",Error In Sending Confirm Message:"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        vb::ObjectRef sale = Sale();
        // The result is 0 even though nothing was sent, so a caller learns of the failure only
        // from the error list.
        EXPECT_EQ(vb::CLng(Call(sale, row.call, row.channel)), 0);
        const auto entries = Entries(sale);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].rfind(row.message, 0), 0u) << entries[0];
        // Something must follow the fixed prefix, so an entry without the cause of the failure
        // does not pass.
        EXPECT_GT(entries[0].size(), std::string(row.message).size());
    }
}

} // namespace
} // namespace vx::sendrix::testing
