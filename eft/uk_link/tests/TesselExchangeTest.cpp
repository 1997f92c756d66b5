// Whole exchanges of the server file mode against the simulated server on
// the test's exchange folder: card prompt, request, progress, signature,
// confirmation and completion; a reversal; garbage from the server.
#include "eft/uk_link/tests/LinkTest.h"
#include "eft/data/modSessionRows.h"
#include "eft/session/PopupShared.h"

#include <gtest/gtest.h>

#include "eft/data/modSessionStartup.h"
#include "eft/shared/ExchangeFiles.h"
#include "peers/tessel/TesselServer.h"

namespace vx::eft::testing {
namespace {

namespace tessel = vx::peers::tessel;

// Window and simulated server meet only in the exchange folder: the window writes a request or
// confirmation, the server answers in a file, and the test plays the wait loop by taking that file
// and passing its line to Tessel_Result. The script has to be set before Start, and each step
// waits for the server before its result is checked.
class TesselExchangeTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        server_ = std::make_unique<tessel::TesselServer>(tessel::Options{Host("C:\\EDC"), 7, "", std::chrono::milliseconds(5)});
    }
    void TearDown() override {
        // The server goes first, so that it no longer works in the folder while the base fixture
        // is taken down.
        server_.reset();
        LinkTest::TearDown();
    }

    // What the wait loop does with an answer file: the first line, then the
    // file is deleted. Waits for the server's next answer.
    std::string TakeAnswer(const std::string& name) {
        std::string line;
        const bool came = server_->WaitFor([&] { return ExchangeFileExists(name); });
        EXPECT_TRUE(came) << "no answer in " << name;
        // A fatal assertion is not possible in a function that returns a value, so the failure is
        // noted and an empty line handed back instead of reading a file that never came.
        if (!came) return {};
        EXPECT_TRUE(ReadExchangeLine(name, line));
        // Several answers arrive under the same name. If this one stayed, the next wait would end
        // at once and read it a second time.
        DeleteExchangeFile(name);
        return line;
    }

    // The code and message vary; the rest is fixed. The authorisation code 654321 and sequence
    // 0042 come back in the confirmation record, with the leading zeros kept because they are
    // handled as text.
    static tessel::ResultRecord Final(std::string code, std::string message) {
        tessel::ResultRecord r;
        r.code = std::move(code);
        r.cardNumber = "4111111111111111";
        r.expiry = "1227";
        r.dateTime = "20261215131500";
        r.merchant = "21234567";
        r.terminalId = "04123456";
        r.scheme = "VISA";
        r.sequence = "0042";
        r.authCode = "654321";
        r.message = std::move(message);
        return r;
    }

    std::unique_ptr<tessel::TesselServer> server_;
};

TEST_F(TesselExchangeTest, ASwipedSaleWithSignatureRunsToItsEnd) {
    tessel::ResultRecord progress;
    progress.terminate = "0";
    progress.scheme = "VISA";
    progress.message = "AUTHORISING";
    // The script holds the track for the card prompt, the answers to each request and the answers
    // to the confirmations. Both records in the inner braces answer the one request: first
    // progress, then code 6.
    server_->SetScript(tessel::Script::Of(
        ";4111111111111111=27121010000?",
        {{tessel::Answer::Record(progress), tessel::Answer::Record(Final("6", "SIGNATURE REQUIRED"))}},
        {tessel::Answer::Record(Final("0", "CONFIRMED"))}));
    server_->Start();

    m_State = Swipe;
    EXPECT_TRUE(window_->RequestCardSwipe());
    ASSERT_TRUE(server_->WaitForCardPrompts(1));
    const std::string track = TakeAnswer(window_->mstrCcrFile);
    EXPECT_EQ(track, ";4111111111111111=27121010000?");

    // The card read, as the wait loop hands it on.
    window_->txtRaw.Text(track);
    gstrTrackData = track;
    // This state makes the request carry the track in field 6. Field 8 is the expiry turned round:
    // 2712 in the track becomes 1227.
    gCardReadState = DataRead;
    m_State = authorising;
    gcurrAmount = vb::Currency::FromDouble(12.50);
    window_->Tessel_Request();
    ASSERT_TRUE(server_->WaitForRequests(1));
    EXPECT_EQ(server_->Requests()[0], "T,ACC123,01,0000,," + track + ",,1227,,,12.50,.00,,,,,,,,,,,");

    std::string answer = TakeAnswer(window_->mstrOutFile);
    EXPECT_TRUE(window_->Tessel_Result(answer));
    EXPECT_EQ(window_->lblinfo[7].Caption(), "AUTHORISING");
    EXPECT_EQ(m_State, authorising);

    answer = TakeAnswer(window_->mstrOutFile);
    EXPECT_TRUE(window_->Tessel_Result(answer));
    EXPECT_EQ(m_State, Signature);

    // The operator accepts the signature: the OK action confirms.
    m_State = Finalising;
    window_->Tessel_Confirm();
    ASSERT_TRUE(server_->WaitForConfirmations(1));
    EXPECT_EQ(server_->Confirmations()[0], "1,654321,0042,0.00");

    answer = TakeAnswer(window_->mstrOutFile);
    EXPECT_TRUE(window_->Tessel_Result(answer));
    EXPECT_EQ(m_State, Complete);
    EXPECT_TRUE(gblnSuccess);
    EXPECT_EQ(WorkingOutRecord().AuthorisationCode, "654321");
    EXPECT_EQ(WorkingOutRecord().Message, "CONFIRMED");

    window_->KillAllFiles();
    for (const char* ext : {".in", ".out", ".cnf", ".ccr", ".ccv", ".tin", ".tou", ".tcn"}) {
        EXPECT_FALSE(Exists(window_->mstrFileBase + ext)) << ext;
    }
    // The log outlives the sweep and holds just the one confirmation.
    EXPECT_EQ(Contents("C:\\EDC\\tessel.log"), "1,654321,0042,0.00\r\n");
}

TEST_F(TesselExchangeTest, AReversalRequestIsAnsweredAfterTheReversal) {
    // The card number is typed and no swipe is requested, so the script's track is empty.
    server_->SetScript(tessel::Script::Of("", {{tessel::Answer::Record(Final("5", "REVERSE"))}},
                                          {tessel::Answer::Record(Final("0", "REVERSED"))}));
    server_->Start();
    window_->txtPAN.Text("4111111111111111");
    window_->Tessel_Request();
    std::string answer = TakeAnswer(window_->mstrOutFile);
    EXPECT_TRUE(window_->Tessel_Result(answer));
    EXPECT_EQ(m_State, Finalising);
    // The test never calls Tessel_Reversal: handling code 5 has already written the record the
    // server waits for.
    ASSERT_TRUE(server_->WaitForConfirmations(1));
    EXPECT_EQ(server_->Confirmations()[0], "2,654321,0042,.00");
    answer = TakeAnswer(window_->mstrOutFile);
    EXPECT_TRUE(window_->Tessel_Result(answer));
    // The labels keep what the reversal request showed.
    EXPECT_EQ(m_State, Complete);
    EXPECT_EQ(window_->lblinfo[7].Caption(), "REVERSE");
}

TEST_F(TesselExchangeTest, GarbageFromTheServerEndsTheTransactionAsAnError) {
    // The first row fails on its code, which is no number, and its message comes from field 17.
    // The second is a file without a line: it still counts as an answer, reads as an empty record
    // and gives an error with no text.
    struct Row {
        const char* id;
        tessel::Answer answer;
        std::string prompt;
    } rows[] = {
        {"not-a-number", tessel::Answer::Line("OK,1,,,,,,,,,,,,,,,SERVER FAULT,"), "Error: SERVER FAULT"},
        {"empty-file", tessel::Answer::Raw(""), "Error: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Both flags are set by the error path, so they are cleared for each row to prove that
        // this row set them.
        m_finished = false;
        window_->unloaded = false;
        server_->SetScript(tessel::Script::Of("", {{row.answer}}));
        server_->Start();
        window_->txtPAN.Text("4111111111111111");
        window_->Tessel_Request();
        std::string answer = TakeAnswer(window_->mstrOutFile);
        Script({forms::step::Answer(forms::vbOK, row.prompt)});
        EXPECT_FALSE(window_->Tessel_Result(answer));
        EXPECT_TRUE(m_finished);
        EXPECT_FALSE(gblnSuccess);
        EXPECT_TRUE(window_->unloaded);
        // Stopped so that the next row can load its own script and start again.
        server_->Stop();
    }
}

} // namespace
} // namespace vx::eft::testing
