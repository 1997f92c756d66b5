// clsPCChargeExchTest.cpp - the PC Charge exchange through its dispatch
// interface against the simulated PC Charge working the exchange folder:
// the request documents, the transaction numbers, the answers, the file
// names, the permissions, what is left behind, the amounts.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sys/stat.h>

#include "eft/data/clsEncrypt.h"
#include "eft/testing/RootScan.h"
#include "eft/us/tests/USExchangeTest.h"
#include "peers/pccharge/PCChargeServer.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Variant.h"

namespace vx::eft::testing {
namespace {

using peers::pccharge::Answer;
using peers::pccharge::Field;
using peers::pccharge::PCChargeServer;
using peers::pccharge::Request;
using vb::Variant;

// The path as the exchange sees it. HostPathOf() turns it into folder_, the same place on the
// host, which the peer and the file checks use.
constexpr const char* kFolder = "C:\\PCCharge";
// The card number, track and PIN are also the texts that the last test searches for under root(),
// so they should not turn up in other test data there.
constexpr const char* kCard = "4111111111111111";
constexpr const char* kTrack = "4111111111111111=26121010000000000000";
constexpr const char* kPin = "1234ABCD";

// The exchange writes a request named after the user with the ending .inx; the simulated PC Charge
// picks it up and, unless told to stay silent, leaves an .oux answer in the same folder. The peer
// works at its own pace, so Send() and Answered() wait on its records before a test looks at
// anything. Exchange and peer have to agree on both the user and the folder, or neither finds the
// other's files.
class clsPCChargeExchTest : public USExchangeTest {
protected:
    void SetUp() override {
        USExchangeTest::SetUp();
        if (HasFatalFailure()) return;
        // The user name is stored encoded, and it is set before the exchange object is created.
        SetAddInValue("PCChargeUser", gobjEncrypt->Code("till7"));
        folder_ = HostPathOf(kFolder);
        server_ = std::make_unique<PCChargeServer>(
            peers::pccharge::Options{folder_, "till7", "", std::chrono::milliseconds(2)});
        server_->Start();
        exch_ = NewExchange();
    }
    void TearDown() override {
        // The peer goes first, so that it is no longer working in the folder while the rest is
        // taken down.
        server_.reset();
        exch_ = nullptr;
        USExchangeTest::TearDown();
    }

    // Gives a fresh object with just the store's settings. Tests that loop over rows call it
    // again, so that no result from one row reaches the next.
    vb::ObjectRef NewExchange() {
        vb::ObjectRef exch = New("EFT.clsPCChargeExch");
        com::Let(exch, "Path", std::string(kFolder));
        com::Let(exch, "PrimaryCCProcessCoIndex", std::int16_t{0});
        com::Let(exch, "PrimaryCCProcessCoMerchantID", std::string("M-77"));
        com::Let(exch, "MSCN", std::string("42"));
        return exch;
    }
    // The sign of the amount decides between sale and return. The expiry is month then year, 1226,
    // whereas the track holds the same date year first, 2612, after the equals sign.
    void Card(std::int32_t cardType, double amount) {
        com::Let(exch_, "CardType", cardType);
        com::Let(exch_, "Amount", vb::Currency::FromDouble(amount));
        com::Let(exch_, "AccountNumber", std::string(kCard));
        com::Let(exch_, "ExpiryDate", std::string("1226"));
        com::Let(exch_, "TrackData", std::string(kTrack));
    }
    // Sends the current request and waits until the peer has read it.
    Request Send() {
        // The count taken before sending is also the index of the new request, so earlier requests
        // in the same test are not mistaken for it.
        const std::size_t before = server_->Requests().size();
        // The type has to be chosen before the file is written, because the document carries it as
        // Command.
        com::Call(exch_, "SetPCChargeTransactionType");
        EXPECT_TRUE(vb::CBool(com::Call(exch_, "CreateRequestFile")));
        // An ASSERT cannot be used in a function that returns a value. A missing request is
        // reported here, and the size check below then returns an empty Request instead of reading
        // past the end.
        EXPECT_TRUE(server_->WaitForRequests(before + 1)) << "no request read";
        const auto requests = server_->Requests();
        return requests.size() > before ? requests[before] : Request{};
    }
    // Reads the answer once the peer has handled the last request.
    void Answered(std::size_t answers) {
        // Counting answers is not enough: a silent peer adds none, so its last event must also say
        // that it is done with the request. rfind with position 0 tests whether the event begins
        // with "wrote".
        ASSERT_TRUE(server_->WaitFor([&] {
            return server_->AnswersWritten().size() >= answers && !server_->Events().empty() &&
                   (server_->Events().back().rfind("wrote", 0) == 0 || server_->Events().back() == "silent");
        })) << "the peer did not answer";
        // True is expected even when the peer stayed silent; whether an answer was found is told
        // by GotAnswer.
        EXPECT_TRUE(vb::CBool(com::Call(exch_, "ReadAnswerFile")));
    }
    // Keeps the order of the document, so that comparing the list checks the sequence of the
    // elements and not just their presence.
    static std::vector<std::string> Names(const Request& r) {
        std::vector<std::string> names;
        for (const Field& f : r.fields) names.push_back(f.name);
        return names;
    }
    std::string Text(const char* member) { return vb::CStr(com::Get(exch_, member)); }
    bool Flag(const char* member) { return vb::CBool(com::Get(exch_, member)); }

    std::filesystem::path folder_;
    std::unique_ptr<PCChargeServer> server_;
    vb::ObjectRef exch_;
};

TEST_F(clsPCChargeExchTest, DebitSaleWritesTheDebitDocument) {
    // The peer reads the request but writes no answer, which is enough where the request alone is
    // examined.
    server_->SetScript({Answer::Silence()});
    Card(1, 70);
    com::Let(exch_, "CashBack", vb::Currency::FromDouble(20));
    com::Let(exch_, "PIN", std::string(kPin));
    // The ampersand has to be escaped in the file for the parsed value to come back unchanged.
    com::Let(exch_, "CardholderName", std::string("A LEE & SONS"));
    const Request r = Send();
    // 23 is the length of the two opening tags, 10 and 13 characters, so nothing may stand before
    // them.
    EXPECT_EQ(r.text.substr(0, 23), "<XML_FILE><XML_REQUEST>") << "no declaration";
    ASSERT_GE(r.text.size(), 2u);
    // 13 characters are the closing tag's 11 plus CR LF.
    EXPECT_EQ(r.text.substr(r.text.size() - 13), "</XML_FILE>\r\n") << "one CR LF at the end";
    EXPECT_EQ(r.root, "XML_FILE");
    EXPECT_EQ(Names(r), (std::vector<std::string>{"UserID", "Command", "PROCESSOR_ID", "MERCHANT_NUM", "ACCT_NUM",
                                                  "EXP_DATE", "MANUAL_FLAG", "TRANS_AMOUNT", "REFERENCE",
                                                  "TRACK_DATA", "CUSTOMER_CODE", "TAX_AMOUNT", "STREET",
                                                  "CARDHOLDER"}));
    // The debit document reuses elements: the cash back of 20 travels in TAX_AMOUNT and the PIN in
    // STREET. TRANS_AMOUNT stays 70, so the cash back is not added to it. The blank at the end of
    // the PROCESSOR_ID value is part of what is expected.
    const std::vector<std::pair<const char*, const char*>> values = {
        {"UserID", "till7"},        {"Command", "41"},      {"PROCESSOR_ID", "CES "}, {"MERCHANT_NUM", "M-77"},
        {"ACCT_NUM", kCard},        {"MANUAL_FLAG", "0"},   {"TRANS_AMOUNT", "70"},   {"CUSTOMER_CODE", ""},
        {"TAX_AMOUNT", "20"},       {"STREET", kPin},       {"TRACK_DATA", kTrack},   {"CARDHOLDER", "A LEE & SONS"}};
    for (const auto& [name, value] : values) EXPECT_EQ(r.Value(name), value) << name;
}

TEST_F(clsPCChargeExchTest, CreditRequestsCarryAmountsAsPlainNumbers) {
    server_->SetScript({Answer::Silence()}, true);
    struct Row {
        const char* id;
        double amount;
        std::int32_t manual;
        const char* command;
        const char* amountText;
    };
    // 12.50 is written as 12.5, without the trailing zero, and the return keeps its minus sign
    // although Command 2 already marks it as a return.
    const Row rows[] = {{"sale", 12.50, 1, "1", "12.5"}, {"return", -7.25, 0, "2", "-7.25"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Card(0, row.amount);
        com::Let(exch_, "ManualFlag", row.manual);
        com::Let(exch_, "ZipCode", std::string("90210"));
        com::Let(exch_, "Street", std::string("1 Main St"));
        com::Let(exch_, "CVV2", std::string("123"));
        const Request r = Send();
        // Credit has its own list of elements; here STREET holds the address and not a PIN.
        EXPECT_EQ(Names(r), (std::vector<std::string>{"UserID", "Command", "PROCESSOR_ID", "MERCHANT_NUM",
                                                      "ACCT_NUM", "EXP_DATE", "MANUAL_FLAG", "TRANS_AMOUNT",
                                                      "REFERENCE", "TRACK_DATA", "ZIP_CODE", "STREET", "CVV2",
                                                      "CARD_PRESENT", "GRATUITY_AMNT", "GRATUITY_AMNT_EST", "MSCN"}));
        EXPECT_EQ(r.Value("Command"), row.command);
        EXPECT_EQ(r.Value("TRANS_AMOUNT"), row.amountText);
        EXPECT_EQ(r.Value("MANUAL_FLAG"), std::to_string(row.manual));
        // CARD_PRESENT carries the same digit as MANUAL_FLAG, not its opposite.
        EXPECT_EQ(r.Value("CARD_PRESENT"), std::to_string(row.manual));
        EXPECT_EQ(r.Value("GRATUITY_AMNT"), "0");
        EXPECT_EQ(r.Value("GRATUITY_AMNT_EST"), "0");
        EXPECT_EQ(r.Value("STREET"), "1 Main St");
        EXPECT_EQ(r.Value("MSCN"), "42");
    }
}

TEST_F(clsPCChargeExchTest, TransactionNumbersFollowTheRecall) {
    InsertTransaction(501, 0);   // a sale
    InsertTransaction(502, 1);   // a return
    // These are the original payments a void looks up by its recall id. Number 999, used below,
    // has none.
    InsertPayment(501, "4000000000000002", "0127", "REF-501");
    InsertPayment(502, "4000000000000010", "0228", "REF-502");
    struct Row {
        const char* id;
        std::int32_t cardType;
        double amount;
        bool recalled;
        std::int32_t recallType;
        std::int32_t recallId;
        std::int16_t expected;
        const char* reference;   // after the choice
    };
    // Credit uses 1 for a sale, 2 for a return, 3 for voiding a sale and 6 for voiding a return;
    // debit adds 40, giving 41, 42, 43 and 46. Only recall type 3 is a void here: type 1 with -10
    // gives 1. A void's amount has the opposite sign to its original, so sale 501 is voided with
    // -10. An unknown original still gives a void number but leaves the reference as it was.
    const Row rows[] = {
        {"credit-sale", 0, 10, false, 0, 0, 1, "before"},
        {"credit-return", 0, -10, false, 0, 0, 2, "before"},
        {"credit-void-sale", 0, -10, true, 3, 501, 3, "REF-501"},
        {"credit-void-return", 0, 10, true, 3, 502, 6, "REF-502"},
        {"credit-void-unknown", 0, -10, true, 3, 999, 3, "before"},
        {"credit-recalled-return", 0, -10, true, 1, 501, 1, "before"},
        {"debit-sale", 1, 10, false, 0, 0, 41, "before"},
        {"debit-return", 1, -10, false, 0, 0, 42, "before"},
        {"debit-void-sale", 1, -10, true, 3, 501, 43, "REF-501"},
        {"debit-void-return", 1, 10, true, 3, 502, 46, "REF-502"},
        {"debit-void-unknown", 1, -10, true, 3, 999, 43, "before"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Put back for each row, so a reference fetched by an earlier void cannot pass for one
        // fetched now.
        com::Let(exch_, "Reference", std::string("before"));
        com::Let(exch_, "CardType", row.cardType);
        com::Let(exch_, "Amount", vb::Currency::FromDouble(row.amount));
        com::Let(exch_, "Recalled", row.recalled);
        com::Let(exch_, "RecallType", row.recallType);
        com::Let(exch_, "RecallID", row.recallId);
        com::Call(exch_, "SetPCChargeTransactionType");
        EXPECT_EQ(vb::CInt(com::Get(exch_, "TransactionType")), row.expected);
        EXPECT_EQ(Text("Reference"), row.reference);
    }
    // These values come from transaction 502, the last original that was found. The final row
    // looks for 999 and leaves them standing, so the check depends on the order of the rows.
    EXPECT_EQ(Text("OriginalAccountNumber"), "4000000000000010") << "decoded";
    EXPECT_EQ(Text("OriginalExpiryDate"), "0228");
}

TEST_F(clsPCChargeExchTest, AnswersFillTheMembersAndEndTheExchange) {
    // The complete approval from which most rows differ in a single field, so a changed status can
    // be traced to that field.
    const std::vector<Field> approval = {{"RESULT", "APPROVED"}, {"AUTH_CODE", "A1B2"}, {"REFERENCE", "R9"},
                                         {"AVS_CODE", "y"},      {"CVV2_CODE", "M"},    {"GRATUITY_AMNT", "1.5"},
                                         {"RESULT_CODE", "0"},   {"CARD_ID_CODE", "V"}};
    // Copies the approval with one value replaced; a name that is not in the list changes nothing.
    const auto with = [&](const char* name, const char* value) {
        std::vector<Field> fields;
        for (Field f : approval) {
            if (f.name == name) f.value = value;
            fields.push_back(f);
        }
        return fields;
    };
    // Drops the element altogether, which is a different case from with() and an empty value.
    const auto without = [&](const char* name) {
        std::vector<Field> fields;
        for (const Field& f : approval) {
            if (f.name != name) fields.push_back(f);
        }
        return fields;
    };
    struct Row {
        const char* id;
        Answer answer;
        bool got, read;
        const char* result;
        std::int32_t status;
        double gratuity;
        bool answerLeft;   // the .oux stays for the next poll
    };
    // Status 3 needs the exact text APPROVED, a result code of zero, where 00 counts like 0, and
    // both a reference and an authorisation code. One of these missing or different gives 4. A bad
    // gratuity merely becomes 0. The name of the root does not matter, but without the request
    // element the file is read and nothing is filled. A file that is empty or not XML stays in the
    // folder.
    const Row rows[] = {
        {"approved", Answer::Document(approval), true, true, "0", 3, 1.5, false},
        // RESULT is compared as PC Charge writes it.
        {"approved-other-case", Answer::Document(with("RESULT", "Approved")), true, true, "0", 4, 1.5, false},
        {"approved-code-00", Answer::Document(with("RESULT_CODE", "00")), true, true, "00", 3, 1.5, false},
        {"approved-code-05", Answer::Document(with("RESULT_CODE", "05")), true, true, "05", 4, 1.5, false},
        {"approved-code-sign", Answer::Document(with("RESULT_CODE", "+")), true, true, "+", 4, 1.5, false},
        {"approved-no-reference", Answer::Document(with("REFERENCE", "")), true, true, "0", 4, 1.5, false},
        {"approved-no-auth", Answer::Document(with("AUTH_CODE", "")), true, true, "0", 4, 1.5, false},
        {"declined", Answer::Declined("05", "DECLINED"), true, true, "05", 4, 0, false},
        {"result-x", Answer::Document(with("RESULT", "X")), true, true, "0", 4, 1.5, false},
        {"gratuity-abc", Answer::Document(with("GRATUITY_AMNT", "abc")), true, true, "0", 3, 0, false},
        {"no-result-code", Answer::Document(without("RESULT_CODE")), true, true, "", 4, 1.5, false},
        {"no-auth-code", Answer::Document(without("AUTH_CODE")), true, true, "0", 4, 1.5, false},
        {"other-root", Answer::Document(approval, "ANSWER"), true, true, "0", 3, 1.5, false},
        {"no-xml-request", Answer::WithoutRequest(approval), false, true, "keep", 0, 9, false},
        {"empty-file", Answer::Raw(""), false, false, "keep", 0, 9, true},
        {"not-xml", Answer::Raw("APPROVED A1B2\r\n"), false, false, "keep", 0, 9, true},
        {"silence", Answer::Silence(), false, false, "keep", 0, 9, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        exch_ = NewExchange();
        // Marker values: if "keep" and 9 are still there afterwards, the answer filled nothing.
        com::Let(exch_, "Result", std::string("keep"));
        com::Let(exch_, "gratuity", vb::Currency::FromDouble(9));
        server_->SetScript({row.answer});
        Card(0, 20);
        // Worked out before Send(), because the peer may have answered by the time Send() returns.
        // A silent row expects no new answer.
        const std::size_t answers = server_->AnswersWritten().size() + (row.answer.silent ? 0 : 1);
        Send();
        Answered(answers);
        EXPECT_EQ(Flag("GotAnswer"), row.got);
        EXPECT_EQ(Flag("ResponseRead"), row.read);
        EXPECT_EQ(Text("Result"), row.result);
        EXPECT_EQ(vb::CLng(com::Get(exch_, "Status")), row.status);
        EXPECT_EQ(vb::CCur(com::Get(exch_, "gratuity")), vb::Currency::FromDouble(row.gratuity));
        // Built in the order of the names, .inx before .oux. An empty answer leaves both files,
        // silence leaves the request alone, and an answer that was read leaves nothing.
        std::vector<std::string> left;
        if (row.answerLeft) left.push_back("till7.oux");
        if (!row.read) left.insert(left.begin(), "till7.inx");
        EXPECT_EQ(FilesIn(folder_), left);
    }
}

TEST_F(clsPCChargeExchTest, ApprovalFillsEveryAnswerMember) {
    // The members are filled whatever the outcome: result code 12 is no approval by the rules of
    // the table above. The lower-case y and m must still find their descriptions.
    server_->SetScript({Answer::Document({{"RESULT", "APPROVED"}, {"AUTH_CODE", "A1B2"}, {"REFERENCE", "R9"},
                                          {"AVS_CODE", "y"}, {"CVV2_CODE", "m"}, {"GRATUITY_AMNT", "1.555"},
                                          {"RESULT_CODE", "12"}, {"CARD_ID_CODE", "V"}})});
    Card(0, 20);
    Send();
    Answered(1);
    ASSERT_TRUE(Flag("GotAnswer"));
    EXPECT_EQ(Text("AuthCode"), "A1B2");
    EXPECT_EQ(Text("Reference"), "R9");
    EXPECT_EQ(Text("AVSResultDescription"), "Address and 5-digit ZIP code match");
    EXPECT_EQ(Text("CVVResultDescription"), "CVV2/CVC2 match");
    EXPECT_EQ(Text("CardIDCode"), "V");
    EXPECT_EQ(Text("ResultDescription"), "APPROVED");
    EXPECT_EQ(vb::CInt(com::Get(exch_, "ResultNumber")), 12);
    const vb::Currency tip = vb::CCur(com::Get(exch_, "gratuity"));
    // 1.555 lies halfway between two cents, so rounding up and rounding down are both accepted.
    EXPECT_TRUE(tip == vb::Currency::FromDouble(1.56) || tip == vb::Currency::FromDouble(1.55)) << "two decimals";
}

TEST_F(clsPCChargeExchTest, AnswerLeftFromAnEarlierRequestIsNeverRead) {
    server_->SetScript({Answer::Silence()});
    std::filesystem::create_directories(folder_);
    // The stream is a temporary and closes at the end of this statement, so the old answer is
    // complete on disk before the new request is sent.
    std::ofstream(folder_ / "till7.oux") << Answer::Approved("OLD").bytes;
    Card(0, 20);
    Send();
    // Read directly and not through Answered(), as no new answer is due. The stale .oux must be
    // gone by now, and its code must not reach AuthCode.
    EXPECT_TRUE(vb::CBool(com::Call(exch_, "ReadAnswerFile")));
    EXPECT_FALSE(Flag("GotAnswer"));
    EXPECT_EQ(Text("AuthCode"), "");
    EXPECT_EQ(FilesIn(folder_), std::vector<std::string>{"till7.inx"});
}

TEST_F(clsPCChargeExchTest, FilesAreNamedByUserAndPlacedInOneFolder) {
    // With the peer stopped, the requests stay in the folder and can be listed.
    server_->Stop();
    struct Row {
        const char* id;
        const char* user;
        const char* path;
        const char* request;
    };
    // A folder with or without the closing backslash must lead to the same place, and an empty
    // user leaves just the ending as the file name.
    const Row rows[] = {{"no-backslash", "till7", "C:\\PCCharge", "till7.inx"},
                        {"backslash", "till7", "C:\\PCCharge\\", "till7.inx"},
                        {"no-user", "", "C:\\PCCharge", ".inx"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Emptied for each row, so a request from the row before cannot satisfy the check.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        SetAddInValue("PCChargeUser", gobjEncrypt->Code(row.user));
        exch_ = NewExchange();
        com::Let(exch_, "Path", std::string(row.path));
        EXPECT_EQ(Text("UserID"), row.user);
        Card(0, 5);
        com::Call(exch_, "SetPCChargeTransactionType");
        ASSERT_TRUE(vb::CBool(com::Call(exch_, "CreateRequestFile")));
        EXPECT_EQ(FilesIn(folder_), std::vector<std::string>{row.request});
        // A second request replaces the first.
        ASSERT_TRUE(vb::CBool(com::Call(exch_, "CreateRequestFile")));
        EXPECT_EQ(FilesIn(folder_), std::vector<std::string>{row.request});
    }
}

TEST_F(clsPCChargeExchTest, NoCardDataStaysAfterAnApprovalOrADecline) {
    server_->SetScript({Answer::Approved("A1"), Answer::Declined("05")});
    // With no mask in force, the 0600 found below has to come from the exchange itself and not
    // from the account's settings. The old mask is put back after the loop, since it belongs to
    // the whole process.
    const mode_t mask = ::umask(0);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Debit is used so that the request holds the PIN as well as the card number and the
        // track.
        Card(1, 30);
        com::Let(exch_, "PIN", std::string(kPin));
        Send();
        // The request as it lay in the folder, seen by the peer's account.
        EXPECT_EQ(ModeOf(folder_ / "till7.inx"), 0600u);
        // The same peer serves both passes and its answers add up, so the second pass waits for
        // two.
        Answered(static_cast<std::size_t>(i + 1));
        EXPECT_TRUE(Flag("GotAnswer"));
        EXPECT_EQ(FilesIn(folder_), std::vector<std::string>{});
    }
    ::umask(mask);
    // Searches everything under root() and not just the exchange folder, so a copy of the card
    // data written elsewhere there would be found too.
    EXPECT_EQ(FilesHolding(root(), {kCard, kTrack, kPin}), std::vector<std::string>{});
}


} // namespace
} // namespace vx::eft::testing
