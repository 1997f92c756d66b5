// clsICVerifyExchTest.cpp - the ICVerify exchange through its dispatch
// interface against the simulated ICVerify working the request folder: the
// file names and folders, the quoted request lines, the refused fields, the
// answer analysis, the permissions and what is left behind.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sys/stat.h>

#include "eft/data/modSessionStartup.h"
#include "eft/session/CardAuth.h"
#include "eft/session/PopupShared.h"
#include "eft/testing/RootScan.h"
#include "eft/us/tests/USExchangeTest.h"
#include "peers/icverify/ICVerifyServer.h"
#include "platform/com/LateBinding.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/vb/VbError.h"
#include "platform/vb/Variant.h"

namespace vx::eft::testing {
namespace {

using peers::icverify::Answer;
using peers::icverify::ICVerifyServer;
using vb::Variant;

// Runs the exchange against a simulated peer that shares a folder with it: the exchange writes a
// request file, the peer reads it and may write an answer file, and the exchange reads and removes
// that. Credit or Debit fills in the card, Recall adds an earlier sale, and Send picks the
// transaction code, writes the request and returns the line the peer read. Tests that inspect the
// request file itself stop the peer first, as it would otherwise take the file away. Till number,
// cashier, read state, configuration and track data are globals shared with the exchange, so their
// values carry over between rows unless set again.
constexpr const char* kFolder = "C:\\ICVerify\\";
constexpr const char* kCard = "4111111111111111";
constexpr const char* kDebitCard = "6011000000000004";
constexpr const char* kTrack = "6011000000000004=2612101";
constexpr const char* kPin = "ABCDEF0123456789";

// What the exchange reads of its neighbours: the configuration's Path and
// the card record's Card and ExpiryDate.
class Neighbour : public com::Dispatchable<Neighbour> {
public:
    // The table is built on the first call and then shared by all instances; it is what lets the
    // exchange find the three fields by name.
    static const com::MemberTable& Members() {
        static const com::MemberTable table = com::MemberTableBuilder<Neighbour>("Neighbour")
                                                  .Property("Path", &Neighbour::Path)
                                                  .Property("Card", &Neighbour::Card)
                                                  .Property("ExpiryDate", &Neighbour::ExpiryDate)
                                                  .Build();
        return table;
    }
    std::string Path, Card, ExpiryDate;
};

class clsICVerifyExchTest : public USExchangeTest {
protected:
    void SetUp() override {
        USExchangeTest::SetUp();
        if (HasFatalFailure()) return;
        folder_ = HostPathOf("C:\\ICVerify");
        StartServer(false);
        exch_ = NewExchange();
    }
    // The globals are cleared because they may still refer to objects a test made, and the next
    // test's exchange would read them. The peer is stopped before the base class tears down the
    // root it works in.
    void TearDown() override {
        server_.reset();
        exch_ = nullptr;
        gobjICVerifyConfig = nullptr;
        gobjTrackData = nullptr;
        USExchangeTest::TearDown();
    }

    void StartServer(bool keepRequest) {
        // The old peer has to be gone before the new one starts, or two would compete for the same
        // request file. The number 12 matches the one in ICVER012.REQ.
        server_.reset();
        server_ = std::make_unique<ICVerifyServer>(
            peers::icverify::Options{folder_, 12, "", std::chrono::milliseconds(2), keepRequest});
        server_->Start();
    }
    // The order matters to the file name: a till number still unknown at creation is taken up when
    // CardScheme is written.
    vb::ObjectRef NewExchange() {
        vb::ObjectRef exch = New("EFT.clsICVerifyExch");
        com::Let(exch, "Path", std::string(kFolder));
        com::Let(exch, "CardScheme", std::string("VISA"));
        return exch;
    }
    // CardType 0 is credit and 1 is debit. The expiry date is month then year, 1226, while the
    // track has year then month, 2612. The track is always set here, but the request carries it
    // only after a manual read.
    void Credit(double amount) {
        com::Let(exch_, "CardType", std::int32_t{0});
        com::Let(exch_, "Amount", vb::Currency::FromDouble(amount));
        com::Let(exch_, "AccountNumber", std::string(kCard));
        com::Let(exch_, "ExpiryDate", std::string("1226"));
        com::Let(exch_, "ZipCode", std::string("90210"));
        com::Let(exch_, "Street", std::string("1 Main St"));
        com::Let(exch_, "TrackData", std::string("4111111111111111=2612101"));
    }
    // The exchange keeps its properties between calls, so the cash back is written even when it is
    // 0; otherwise an earlier row's amount would be added to the total.
    void Debit(double amount, double cashBack) {
        com::Let(exch_, "CardType", std::int32_t{1});
        com::Let(exch_, "Amount", vb::Currency::FromDouble(amount));
        com::Let(exch_, "CashBack", vb::Currency::FromDouble(cashBack));
        com::Let(exch_, "AccountNumber", std::string(kDebitCard));
        com::Let(exch_, "TrackData", std::string(kTrack));
        com::Let(exch_, "StartSentinel", std::string(";"));
        com::Let(exch_, "PIN", std::string(kPin));
    }
    // Recall type 3 marks a void; type 1 is a recall that is not one. The id names the earlier
    // transaction, whose kind decides the code of the void.
    void Recall(bool recalled, std::int32_t recallType, std::int32_t recallId) {
        com::Let(exch_, "Recalled", recalled);
        com::Let(exch_, "RecallType", recallType);
        com::Let(exch_, "RecallID", recallId);
    }
    // Chooses the code, writes the request and waits until the peer read it.
    std::string Send() {
        // Counted before the file is written, since the peer may read it at once; the new request
        // is then the one at this index. With two requests already read, the third is requests[2].
        const std::size_t before = server_->Requests().size();
        // The code must be chosen first: CreateRequestFile returns False while the transaction
        // type is 0.
        com::Call(exch_, "SetICVerifyTransactionType");
        EXPECT_TRUE(vb::CBool(com::Call(exch_, "CreateRequestFile")));
        EXPECT_TRUE(server_->WaitForRequests(before + 1)) << "no request read";
        const auto requests = server_->Requests();
        // The expectations above don't end the function, so after a time-out this test keeps the
        // index within the list and an empty line is returned.
        return requests.size() > before ? requests[before].line : std::string();
    }
    std::string Text(const char* member) { return vb::CStr(com::Get(exch_, member)); }

    std::filesystem::path folder_;
    std::unique_ptr<ICVerifyServer> server_;
    vb::ObjectRef exch_;
};

TEST_F(clsICVerifyExchTest, FileNamesCarryTheTillNumber) {
    // With no peer to take the request away, the file stays in the folder and its name can be
    // read.
    server_->Stop();
    struct Row {
        const char* id;
        std::int16_t tillAtCreation;
        std::int16_t tillAtScheme;
        const char* request;
    };
    // The number is padded to three digits and never cut: 5 gives 005 and 1234 stays whole. A till
    // number of 0 at creation counts as unknown, so the 12 set later is used; a known 7 is kept
    // although the till has become 8.
    const Row rows[] = {{"three-digits", 12, 12, "ICVER012.REQ"},
                        {"four-digits", 1234, 1234, "ICVER1234.REQ"},
                        {"one-digit", 5, 5, "ICVER005.REQ"},
                        {"known-later", 0, 12, "ICVER012.REQ"},
                        {"kept-once-known", 7, 8, "ICVER007.REQ"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        gCardAuth.TillID = row.tillAtCreation;
        // A new exchange for each row, because one that has its till number doesn't change it.
        exch_ = New("EFT.clsICVerifyExch");
        com::Let(exch_, "Path", std::string(kFolder));
        gCardAuth.TillID = row.tillAtScheme;
        com::Let(exch_, "CardScheme", std::string("VISA"));
        Credit(5);
        com::Call(exch_, "SetICVerifyTransactionType");
        ASSERT_TRUE(vb::CBool(com::Call(exch_, "CreateRequestFile")));
        EXPECT_EQ(FilesIn(folder_), std::vector<std::string>{row.request}) << "no temporary file remains";
    }
}

TEST_F(clsICVerifyExchTest, RequestLinesQuoteEveryField) {
    InsertTransaction(502, 1);   // a return
    // A silent peer writes no answer, so a file found in the folder after a request could only
    // come from the exchange.
    server_->SetScript({Answer::Silence()}, true);
    struct Row {
        const char* id;
        bool debit;
        double amount, cashBack;
        bool recalled;
        std::int32_t recallType, recallId;
        enmCardReadState readState;
        const char* track;   // "" keeps the card's own
        const char* line;
    };
    // Without a recall the sign of the amount chooses sale or return: 20 gives C1, -20 gives C3. A
    // void of 502, a return, gives C2, and of the unknown 999 gives CR. A recall that is not a
    // void gives C1 or D1 even for a negative amount. A debit sale adds the cash back, 30 and 10
    // making 40; a debit void writes that sum behind REF, 10 and 5 making REF15. In the last row
    // the leading percent sign is dropped and the closing semicolon kept.
    const Row rows[] = {
        {"credit-sale", false, 20.00, 0, false, 0, 0, NotStarted, "",
         R"("C1","Ann Lee","","4111111111111111","1226","20","","90210","1 Main St")"},
        {"credit-keyed-track", false, 12.5, 0, false, 0, 0, ManualRead, "",
         R"("C1","Ann Lee","","4111111111111111","1226","12.5","4111111111111111=2612101","90210","1 Main St")"},
        {"credit-return", false, -20.00, 0, false, 0, 0, NotStarted, "",
         R"("C3","Ann Lee","","4111111111111111","1226","-20","","90210","1 Main St")"},
        {"credit-void-unknown", false, -20, 0, true, 3, 999, NotStarted, "",
         R"("CR","Ann Lee","","4111111111111111","1226","-20","","90210","1 Main St")"},
        {"credit-void-return", false, 20, 0, true, 3, 502, NotStarted, "",
         R"("C2","Ann Lee","","4111111111111111","1226","20","","90210","1 Main St")"},
        {"credit-recalled-not-void", false, -20, 0, true, 1, 502, NotStarted, "",
         R"("C1","Ann Lee","","4111111111111111","1226","-20","","90210","1 Main St")"},
        {"debit-sale", true, 30, 10, false, 0, 0, NotStarted, "",
         R"("D1","Ann Lee","30","10","40","6011000000000004","","6011000000000004=2612101","ABCDEF0123456789",")"},
        {"debit-void-unknown", true, 10, 5, true, 3, 999, NotStarted, "",
         R"("D2","Ann Lee","10","5","REF15","6011000000000004","","6011000000000004=2612101","ABCDEF0123456789",")"},
        {"debit-return", true, -10, 0, false, 0, 0, NotStarted, "",
         R"("D3","Ann Lee","-10","0","-10","6011000000000004","","6011000000000004=2612101","ABCDEF0123456789",")"},
        {"debit-recalled-not-void", true, -10, 0, true, 1, 502, NotStarted, "",
         R"("D1","Ann Lee","-10","0","-10","6011000000000004","","6011000000000004=2612101","ABCDEF0123456789",")"},
        {"debit-track-ends-in-sentinel", true, 30, 0, false, 0, 0, NotStarted, "%6011000000000004=2612101;",
         R"("D1","Ann Lee","30","0","30","6011000000000004","","6011000000000004=2612101;","ABCDEF0123456789",")"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        gCardReadState = row.readState;
        if (row.debit) Debit(row.amount, row.cashBack);
        else Credit(row.amount);
        // Comes after Credit or Debit, as both write a track of their own.
        if (*row.track) com::Let(exch_, "TrackData", std::string(row.track));
        // Written for each row, also when nothing is recalled, so that a void doesn't stay set for
        // the next one.
        Recall(row.recalled, row.recallType, row.recallId);
        EXPECT_EQ(Send(), row.line);
        EXPECT_EQ(FilesIn(folder_), std::vector<std::string>{}) << "nothing but the request was written";
    }
}

TEST_F(clsICVerifyExchTest, AnswersAreAnalysedAndEndTheExchange) {
    // The peer now leaves the request in place, so the empty folder at the end of each row shows
    // that the exchange removed it.
    StartServer(true);
    struct Row {
        const char* id;
        Answer answer;
        const char* description;
        const char* resultCode;
        const char* error;
        const char* avs;
        const char* avsText;
        std::int32_t status;
    };
    // The first letter picks the description and the next six characters are the result code, so
    // INSUFF FUNDS gives INSUFF while the whole text becomes the error description. Letters are
    // case-sensitive: a small y is an invalid result. Status is 3 for an approval and 4 otherwise.
    // Y12 is still described as Approved but has status 4, so the status, not the description,
    // tells whether the card was approved.
    const Row rows[] = {
        {"approved", Answer::Of('Y', "123456"), "Approved", "123456", "", "", "", 3},
        {"approved-avs", Answer::Of('Y', "123456", "", "Z"), "Approved", "123456", "", "Z",
         "Five-digit ZIP code matches; address doesn't match.", 3},
        {"approved-line-end", Answer::Of('Y', "123456", "", "", true), "Approved", "123456", "", "", "", 3},
        {"not-captured", Answer::Of('P', "000001"), "Approved not captured", "000001", "", "", "", 3},
        {"purchase", Answer::Of('Q', "000002"), "Approved for VISA/MC Purchase Card", "000002", "", "", "", 3},
        {"business", Answer::Of('B', "000003"), "Approved for VISA/MC Business Card", "000003", "", "", "", 3},
        {"corporate", Answer::Of('C', "000004"), "Approved for VISA/MC Corporate Card", "000004", "", "", "", 3},
        {"declined", Answer::Of('N', "INSUFF FUNDS", "", "", true), "Declined", "INSUFF", "INSUFF FUNDS", "S",
         "Issuer doesn't support AVS service.", 4},
        {"lower-case", Answer::Of('y', "123456"), "Error: Invalid Result", "123456", "", "", "", 4},
        {"empty", Answer::Raw(""), "Error: Invalid Result", "", "", "", "", 4},
        {"unknown-avs", Answer::Of('Y', "123456", "", "Q"), "Approved", "123456", "", "Q", "", 3},
        // An approval letter without the six characters of its code is refused.
        {"approved-no-code", Answer::Raw("Y"), "Approved", "", "the answer carries no six-character approval code",
         "", "", 4},
        {"approved-short-code", Answer::Raw("Y12"), "Approved", "12",
         "the answer carries no six-character approval code", "", "", 4},
        {"approved-short-code-line-end", Answer::Raw("Y12\r\n"), "Approved", "12",
         "the answer carries no six-character approval code", "", "", 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        server_->SetScript({row.answer});
        Credit(20);
        Send();
        // ReadAnswerFile doesn't wait. Called before the peer has written its file, it would
        // return True with GotAnswer False.
        ASSERT_TRUE(server_->WaitFor([&] { return std::filesystem::exists(folder_ / "ICVER012.ANS"); }));
        EXPECT_TRUE(vb::CBool(com::Call(exch_, "ReadAnswerFile")));
        EXPECT_TRUE(vb::CBool(com::Get(exch_, "GotAnswer")));
        EXPECT_EQ(Text("ResultDescription"), row.description);
        EXPECT_EQ(Text("ResultCode"), row.resultCode);
        EXPECT_EQ(Text("ErrorCode"), row.resultCode);
        EXPECT_EQ(Text("ErrorDescription"), row.error);
        EXPECT_EQ(Text("AVSResultCode"), row.avs);
        EXPECT_EQ(Text("AVSResultDescription"), row.avsText);
        EXPECT_EQ(Text("CVVResultCode"), "");
        EXPECT_EQ(vb::CLng(com::Get(exch_, "Status")), row.status);
        EXPECT_EQ(FilesIn(folder_), std::vector<std::string>{}) << "request, temporary and answer removed";
        // The return value is True with or without an answer; GotAnswer alone tells the two apart,
        // and a second read resets it.
        EXPECT_TRUE(vb::CBool(com::Call(exch_, "ReadAnswerFile")));
        EXPECT_FALSE(vb::CBool(com::Get(exch_, "GotAnswer"))) << "an answer is read once";
    }
}

TEST_F(clsICVerifyExchTest, NoCardDataStaysAfterAnApprovalOrADecline) {
    StartServer(true);
    server_->SetScript({Answer::Of('Y', "123456"), Answer::Of('N', "DECLINED")});
    // With the process mask cleared, a new file gets exactly the mode its creator asked for, so
    // the 0600 below can't be the work of the mask. The old mask is put back after the loop.
    const mode_t mask = ::umask(0);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        Debit(30, 10);
        Send();
        EXPECT_EQ(ModeOf(folder_ / "ICVER012.REQ"), 0600u);
        // The count covers all answers since the peer started, hence 1 in the first round and 2 in
        // the second.
        ASSERT_TRUE(server_->WaitForAnswers(static_cast<std::size_t>(i + 1)));
        EXPECT_TRUE(vb::CBool(com::Call(exch_, "ReadAnswerFile")));
        EXPECT_TRUE(vb::CBool(com::Get(exch_, "GotAnswer")));
        EXPECT_EQ(FilesIn(folder_), std::vector<std::string>{});
    }
    ::umask(mask);
    // Searches the whole root and not just the exchange folder, so a card number, track or PIN
    // left in a log or database would be found too.
    EXPECT_EQ(FilesHolding(root(), {kDebitCard, kTrack, kPin}), std::vector<std::string>{});
}

TEST_F(clsICVerifyExchTest, FieldThatWouldBreakTheLineIsRefused) {
    server_->Stop();
    struct Row {
        const char* id;
        const char* member;   // "" = the cashier's name
        const char* value;
        const char* field;
        bool debit;
    };
    // A quote would end a field early and a line break would end the request. The street row shows
    // the effect: what follows its line feed would stand as a second line beginning with "C9",
    // like a request of its own.
    const Row rows[] = {{"cashier-quote", "", "Ann \"Al\" Lee", "CashierName", false},
                        {"zip-cr", "ZipCode", "90210\r", "ZipCode", false},
                        {"street-lf", "Street", "1 Main St\n\"C9\"", "Street", false},
                        {"account-quote", "AccountNumber", "4111\"", "AccountNumber", false},
                        {"pin-quote", "PIN", "AB\"CD", "PIN", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        // Resets the name that the first row spoils; otherwise the later rows would be refused for
        // the cashier and not for their own field.
        gCardAuth.CashierName = "Ann Lee";
        if (row.debit) Debit(30, 0);
        else Credit(20);
        // The bad value goes in after Credit or Debit, which would overwrite it.
        if (*row.member) com::Let(exch_, row.member, std::string(row.value));
        else gCardAuth.CashierName = row.value;
        com::Call(exch_, "SetICVerifyTransactionType");
        try {
            com::Call(exch_, "CreateRequestFile");
            ADD_FAILURE() << "no error";
        } catch (const vb::VbError& e) {
            // Error 5 is Visual Basic's invalid procedure call or argument. Its text has to name
            // the field, so that a refusal for another reason doesn't pass.
            EXPECT_EQ(e.Number(), 5);
            EXPECT_NE(e.Description().find(row.field), std::string::npos) << e.Description();
        }
        // The refusal must leave neither a request nor a temporary file with part of the card
        // data.
        EXPECT_EQ(FilesIn(folder_), std::vector<std::string>{});
    }
}

TEST_F(clsICVerifyExchTest, DebitVoidOfAReturnSendsNothing) {
    server_->Stop();
    InsertTransaction(502, 1);
    std::filesystem::create_directories(folder_);
    // The scripted operator stands ready with OK for the message box that the void brings up.
    Script({forms::step::Answer(forms::vbOK, "Credit given to customer cannot be made void using a debit card")});
    Debit(10, 0);
    Recall(true, 3, 502);
    com::Call(exch_, "SetICVerifyTransactionType");
    // Type 0 means that no code was chosen, and that is what makes CreateRequestFile return False
    // below.
    EXPECT_EQ(vb::CInt(com::Get(exch_, "TransactionType")), 0);
    EXPECT_FALSE(vb::CBool(com::Call(exch_, "CreateRequestFile")));
    EXPECT_EQ(FilesIn(folder_), std::vector<std::string>{});
}

TEST_F(clsICVerifyExchTest, AnswerLeftFromAnEarlierRequestIsNeverRead) {
    server_->SetScript({Answer::Silence()});
    std::filesystem::create_directories(folder_);
    // A complete approval, letter and six characters, so reading it by mistake would approve the
    // new sale with the code 999999. The silent peer ensures that no genuine answer can take its
    // place.
    std::ofstream(folder_ / "ICVER012.ANS") << "Y999999";
    Credit(20);
    Send();
    EXPECT_TRUE(vb::CBool(com::Call(exch_, "ReadAnswerFile")));
    EXPECT_FALSE(vb::CBool(com::Get(exch_, "GotAnswer")));
    // The old answer is not merely ignored: it has gone from the folder, so a later read can't
    // pick it up either.
    EXPECT_EQ(FilesIn(folder_), std::vector<std::string>{});
}

TEST_F(clsICVerifyExchTest, MerchantDirectoryServesItsScheme) {
    server_->Stop();
    Run("INSERT INTO VxEFT_MerchantDirectories (RequestDirectory, MerchantCode) VALUES (?, ?)",
        {Variant(std::string("C:\\ICVerify\\Visa")), Variant(std::string("VISA"))});
    const std::filesystem::path visa = HostPathOf("C:\\ICVerify\\Visa");
    std::filesystem::create_directories(visa);
    // Without this switch the exchange uses its Path for every scheme; with it the directory is
    // looked up by merchant code.
    com::Let(exch_, "IndividualDirectory", true);
    struct Row {
        const char* id;
        const char* scheme;
        std::filesystem::path folder;
    };
    // The second VISA row writes the same scheme again and must keep its directory. AMEX has no
    // row in the table and falls back to the folder of Path, although a VISA directory was in use
    // just before.
    const Row rows[] = {{"visa", "VISA", visa}, {"visa-again", "VISA", visa}, {"no-row", "AMEX", folder_}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        com::Let(exch_, "CardScheme", std::string(row.scheme));
        Credit(20);
        com::Call(exch_, "SetICVerifyTransactionType");
        ASSERT_TRUE(vb::CBool(com::Call(exch_, "CreateRequestFile")));
        EXPECT_TRUE(std::filesystem::exists(row.folder / "ICVER012.REQ"));
        // Removed so that the next row's check can't be met by this row's file.
        std::filesystem::remove(row.folder / "ICVER012.REQ");
    }
}

TEST_F(clsICVerifyExchTest, PathComesFromTheConfigurationWithOneBackslash) {
    struct Row {
        const char* id;
        const char* configured;
        const char* path;
    };
    // A backslash is added only where one is lacking. An empty path stays empty; a lone backslash
    // would point at the root of the drive.
    const Row rows[] = {{"added", "C:\\ICVerify", "C:\\ICVerify\\"},
                        {"kept", "C:\\ICVerify\\", "C:\\ICVerify\\"},
                        {"empty", "", ""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const vb::Ref<Neighbour> config = vb::MakeObject<Neighbour>();
        config->Path = row.configured;
        // Has to be set before the exchange is created, since nothing writes Path afterwards: the
        // value read below was taken from the configuration.
        gobjICVerifyConfig = vb::ObjectRef(config.Get());
        const vb::ObjectRef exch = New("EFT.clsICVerifyExch");
        EXPECT_EQ(vb::CStr(com::Get(exch, "Path")), row.path);
        EXPECT_FALSE(vb::CBool(com::Get(exch, "IndividualDirectory")));
    }
}

TEST_F(clsICVerifyExchTest, ResultRecordTakesTheCardOfARead) {
    const vb::Ref<Neighbour> card = vb::MakeObject<Neighbour>();
    card->Card = kCard;
    card->ExpiryDate = "1226";
    // The card is there for all three rows, so only the read state decides whether it is used.
    gobjTrackData = vb::ObjectRef(card.Get());
    struct Row {
        const char* id;
        enmCardReadState state;
        const char* pan;
        const char* issue;
    };
    // A swipe takes over the card number and clears the issue number; a keyed card takes over the
    // number and keeps the issue 01; with no read both old values stay.
    const Row rows[] = {{"swiped", DataRead, kCard, ""}, {"keyed", ManualRead, kCard, "01"},
                        {"not-read", NotStarted, "old", "01"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // The record is shared and changed in place, so each row fills it with old values first.
        // Merchant and Message are emptied whatever the read state.
        OutRecord& out = WorkingOutRecord();
        out.Pan = "old";
        out.Issue = "01";
        out.Merchant = "M";
        out.Message = "text";
        gCardReadState = row.state;
        EXPECT_TRUE(vb::CBool(com::Call(exch_, "AssignValuesToOutRecord")));
        EXPECT_EQ(out.Pan, row.pan);
        EXPECT_EQ(out.Issue, row.issue);
        EXPECT_EQ(out.Merchant, "");
        EXPECT_EQ(out.Message, "");
    }
}

} // namespace
} // namespace vx::eft::testing
