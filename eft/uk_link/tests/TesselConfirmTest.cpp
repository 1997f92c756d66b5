// Confirmation and reversal: the records, the gratuity of each mode, the
// files and "tessel.log" of the server file mode, the link and socket sends.
#include "eft/uk_link/tests/LinkTest.h"
#include "eft/data/modSessionRows.h"
#include "eft/session/PopupShared.h"

#include <gtest/gtest.h>

#include "eft/data/modSessionStartup.h"

namespace vx::eft::testing {
namespace {

// The fixture stands for a payment that already has its authorisation code and sequence number,
// the two values both records repeat. A record reads kind, code, sequence, amount: "1,A1,42,3.50"
// confirms and "2,A1,42,.00" reverses. The tests choose a mode through gintProgramActivateValue
// and then look at the places a record can end up: the mstrCnfFile file, the window's sent list,
// or m_strFileData, which still holds a record that a link client could not take.
class TesselConfirmTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        WorkingOutRecord().AuthorisationCode = "A1";
        WorkingOutRecord().EFTSequence = "42";
        m_State = Finalising;
    }
    // Expects text ending in CR LF. The backward search starts at end - 1 so that it cannot find
    // that final pair again. For "2,OLD,1,.00" and "1,A1,42,3.50", each with its CR LF, the size
    // is 27 and end is 25; the earlier pair is found at 11, so 12 characters are returned from
    // position 13. With a single line nothing is found and the text is taken from 0.
    static std::string LastLine(const std::string& text) {
        if (text.size() < 2) return text;
        const std::size_t end = text.size() - 2;
        const std::size_t start = text.rfind("\r\n", end - 1);
        return text.substr(start == std::string::npos ? 0 : start + 2, end - (start == std::string::npos ? 0 : start + 2));
    }
};

TEST_F(TesselConfirmTest, ServerFileModeWritesTheConfirmationAndLogsIt) {
    Put("C:\\EDC\\tessel.log", "2,OLD,1,.00\r\n");
    // With the prompt on, the typed gratuity loses its sign and goes out with two decimals and no
    // leading zero: "-0.5" is sent as ".50", while mstrGratuity keeps "0.5". With it off, the
    // typed 3.5 is ignored.
    struct Row {
        const char* id;
        bool prompt;
        const char* typed;
        const char* record;
        const char* gratuity;
    } rows[] = {
        {"prompt-on", true, "3.5", "1,A1,42,3.50", "3.5"},
        {"prompt-on-negative", true, "-0.5", "1,A1,42,.50", "0.5"},
        {"prompt-off", false, "3.5", "1,A1,42,0.00", "0.00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // The confirmation overwrites this field, so every row starts from the same value and what
        // is read afterwards belongs to that row.
        window_->mstrGratuity = "0.00";
        gCardAuth.PromptForGratuity = row.prompt;
        window_->txtCityPin.Text(row.typed);
        window_->Tessel_Confirm();
        EXPECT_EQ(Contents(window_->mstrCnfFile), std::string(row.record) + "\r\n");
        const std::string log = Contents("C:\\EDC\\tessel.log");
        EXPECT_EQ(LastLine(log), row.record);
        EXPECT_EQ(log.substr(0, 13), "2,OLD,1,.00\r\n");  // appended, never rewritten
        EXPECT_EQ(window_->mstrGratuity, row.gratuity);
        EXPECT_EQ(window_->m_strFileData, "");
        EXPECT_FALSE(Exists(window_->mstrTcnFile));
        // The sweep takes a confirmation file away, so the next row cannot pass on this row's
        // record.
        window_->KillAllFiles();
    }
}

TEST_F(TesselConfirmTest, ServerFileModeIgnoresEveryFileError) {
    gstrDataDirectory = "C:\\Missing\\";
    // The file names have to be built again after the directory changes, or the calls below would
    // still use the old folder.
    window_->InitialiseFileNames();
    window_->Tessel_Confirm();
    window_->Tessel_Reversal();
    // The record is dropped although no file could be written; the link modes, in contrast, keep a
    // record they could not send.
    EXPECT_EQ(window_->m_strFileData, "");
    EXPECT_FALSE(Exists("C:\\Missing"));
}

TEST_F(TesselConfirmTest, CodeFiveWithTheCustomerPresentReversesThroughTheFiles) {
    // Code 5 in the first field makes Tessel_Result issue the reversal itself. The record takes A1
    // from field 15 and 42 from field 14.
    std::string data = "5,1,,,4111111111111111,1227,,,20261215,M1,T1,VISA,0,42,A1,,REVERSE,";
    EXPECT_TRUE(window_->Tessel_Result(data));
    EXPECT_EQ(m_State, Finalising);
    EXPECT_EQ(window_->calls, (std::vector<std::string>{"PrintHalfReversalSlip", "Form_Resize 8"}));
    EXPECT_EQ(Contents(window_->mstrCnfFile), "2,A1,42,.00\r\n");
    EXPECT_EQ(LastLine(Contents("C:\\EDC\\tessel.log")), "2,A1,42,.00");
    EXPECT_FALSE(Exists(window_->mstrTcnFile));
}

TEST_F(TesselConfirmTest, GratuityAndChannelByMode) {
    // The zero before the decimal point depends on the mode: a typed 0.5 becomes "0.50" in mode 3
    // but ".50" in the others, and no gratuity is "0.00" in mode 3 but ".00" in the link modes.
    // Mode 5 is the one that both sends the confirmation and writes it to the file.
    struct Row {
        const char* id;
        int mode;
        bool prompt;
        std::string record;
        bool sent;
        bool cnf;
    } rows[] = {
        {"server-file-on", 2, true, "1,A1,42,.50", false, true},
        {"server-socket-on", 3, true, "1,A1,42,0.50", true, false},
        {"server-socket-off", 3, false, "1,A1,42,0.00", true, false},
        {"link-file-on", 5, true, "1,A1,42,.50", true, true},
        {"link-file-off", 5, false, "1,A1,42,.00", true, true},
        {"link-socket-on", 6, true, "1,A1,42,.50", true, false},
        {"terminal-off", 12, false, "1,A1,42,.00", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        gLocalSettings.gintProgramActivateValue = row.mode;
        gCardAuth.PromptForGratuity = row.prompt;
        // The gratuity is typed into the same box that supplies the postcode of a request.
        window_->txtCityPin.Text("0.5");
        window_->tcpState = 7;
        window_->sent.clear();
        window_->Tessel_Confirm();
        EXPECT_EQ(window_->sent, row.sent ? std::vector<std::string>{row.record} : std::vector<std::string>{});
        EXPECT_EQ(Contents(window_->mstrCnfFile), row.cnf ? row.record + "\r\n" : "<missing>");
        EXPECT_FALSE(Exists(window_->mstrTcnFile));
        if (row.prompt) {
            EXPECT_EQ(window_->mstrGratuity, "0.5");
        }
        window_->KillAllFiles();
    }
}

// Mode 3 opens no connection for a confirmation here: with the client closed the record is
// discarded, without a message to answer.
TEST_F(TesselConfirmTest, ServerSocketConfirmationOnAClosedClientSendsNothing) {
    gLocalSettings.gintProgramActivateValue = 3;
    window_->tcpState = 0;
    window_->Tessel_Confirm();
    EXPECT_TRUE(window_->sent.empty());
    EXPECT_EQ(window_->m_strFileData, "");
}

TEST_F(TesselConfirmTest, AFailedLinkConnectionKeepsTheRecord) {
    for (int mode : {5, 6, 12}) {
        SCOPED_TRACE(mode);
        gLocalSettings.gintProgramActivateValue = mode;
        window_->tcpState = 0;
        window_->connectSucceeds = false;
        // Emptied for each mode, so that the record found below was built by this pass and is not
        // left from the one before.
        window_->m_strFileData.clear();
        Script({forms::step::Answer(forms::vbOK, "Error Connecting Portway... Please Check Configuration")});
        window_->Tessel_Confirm();
        EXPECT_EQ(window_->m_strFileData, "1,A1,42,.00");
        EXPECT_TRUE(window_->sent.empty());
    }
}

TEST_F(TesselConfirmTest, ALinkWaitThatEndsWithoutAConnectionTellsTheOperator) {
    struct Row {
        const char* id;
        int reached;   // the state the connect leaves the client in
    };
    // Whatever state the attempt stops in, the outcome is the same. State 6 never changes by
    // itself, so that row ends only through the bound set by gintTimeOut.
    const Row rows[] = {{"error", 9}, {"closed by the peer", 8}, {"closed", 0}, {"still connecting at the bound", 6}};
    gLocalSettings.gintProgramActivateValue = 6;
    gintTimeOut = 5;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        window_->tcpState = 0;
        window_->connectSucceeds = true;
        window_->connectState = row.reached;
        window_->m_strFileData.clear();
        Script({forms::step::Answer(forms::vbOK, "Error Connecting Portway... Please Check Configuration")});
        window_->Tessel_Confirm();
        EXPECT_TRUE(window_->sent.empty());
        EXPECT_EQ(window_->m_strFileData, "1,A1,42,.00");  // kept: the record was not sent
    }
}

TEST_F(TesselConfirmTest, ALinkClientThatConnectsGetsTheRecord) {
    gLocalSettings.gintProgramActivateValue = 6;
    window_->tcpState = 0;
    window_->connectSucceeds = true;
    window_->Tessel_Confirm();
    EXPECT_EQ(window_->sent, (std::vector<std::string>{"1,A1,42,.00"}));
}

TEST_F(TesselConfirmTest, ReversalByMode) {
    EnableLog();
    // A reversal carries ".00" in every mode, also in mode 3, where a confirmation would say
    // "0.00". In mode 5 it goes to the file alone, while a confirmation is sent as well.
    struct Row {
        const char* id;
        int mode;
        bool sent;
        bool cnf;
        const char* logLine;
    } rows[] = {
        {"server-socket", 3, true, false, nullptr},
        {"link-file", 5, false, true, nullptr},
        {"link-socket", 6, true, false, "---------------- In Tessel_Reversal text=\r\n"},
        {"terminal", 12, true, false, "---------------- In Tessel_Reversal text=\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        gLocalSettings.gintProgramActivateValue = row.mode;
        window_->tcpState = 7;
        window_->sent.clear();
        window_->Tessel_Reversal();
        EXPECT_EQ(window_->sent, row.sent ? std::vector<std::string>{"2,A1,42,.00"} : std::vector<std::string>{});
        EXPECT_EQ(Contents(window_->mstrCnfFile), row.cnf ? "2,A1,42,.00\r\n" : "<missing>");
        if (row.logLine) {
            EXPECT_NE(LogText().find(row.logLine), std::string::npos);
        }
        window_->KillAllFiles();
        // The sweep leaves a reversal the link has not taken yet.
        EXPECT_EQ(Contents(window_->mstrCnfFile), row.cnf ? "2,A1,42,.00\r\n" : "<missing>");
        // Removed by hand because the sweep spares it; otherwise the link-socket row would find
        // this file where it expects none.
        std::filesystem::remove(Host(window_->mstrCnfFile));
    }
    EXPECT_EQ(Contents("C:\\EDC\\tessel.log"), "<missing>");  // only the server file mode logs
}

TEST_F(TesselConfirmTest, TheLinkConfirmationIsLoggedEncoded) {
    EnableLog();
    gLocalSettings.gintProgramActivateValue = 12;
    window_->tcpState = 7;
    window_->Tessel_Confirm();
    const std::string log = LogText();
    const std::size_t at = log.find("---------------- In Tessel_Confirm  mstrFiledata= ?");
    ASSERT_NE(at, std::string::npos) << log;
    // The plain record must not appear anywhere in the log, not just on the line found above.
    EXPECT_EQ(log.find("1,A1,42,.00"), std::string::npos);
}

TEST_F(TesselConfirmTest, TheCommsLibraryModeNeedsItsTransaction) {
    gLocalSettings.gintProgramActivateValue = 4;
    // Both methods run through one body by way of a member pointer. Without a transaction object
    // each must raise error 91, the Visual Basic error for an object variable that is not set; a
    // normal return reaches ADD_FAILURE.
    for (auto run : {&UKLinkWindow::Tessel_Confirm, &UKLinkWindow::Tessel_Reversal}) {
        try {
            (window_.get()->*run)();
            ADD_FAILURE() << "no error";
        } catch (const vb::VbError& e) {
            EXPECT_EQ(e.Number(), 91);
            EXPECT_NE(e.Description().find("mobjTransactionSSL"), std::string::npos);
        }
    }
}

} // namespace
} // namespace vx::eft::testing
