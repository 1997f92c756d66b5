// VxAUSSettlementTest.cpp - the Australian settlement program started by hand
// on the sample store's till: a process of its own on the test's root,
// connecting with the add-in key's values, its window worked through its
// socket operator and the payment control answered by the simulated client
// program.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "eft/session/tests/BackOfficeStoreTest.h"
#include "platform/com/Creation.h"
#include "platform/com/ModuleLoader.h"
#include "platform/files/SystemRoot.h"
#include "platform/files/Versions.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/testing/OperatorClient.h"
#include "platform/opos/Devices.h"
#include "platform/opos/Spool.h"
#include "quillet/testing/MarlockChild.h"
#include "settlement/tests/ProgramOperator.h"

namespace vx {
namespace {

using forms::testing::PeerProgram;
using settlement::testing::Await;

// Starts the Australian settlement program directly as a child process and checks its window, its
// log and the operations on the printer's spool. The base fixture supplies the store; a test first
// changes settings or scripts the simulated payment client, then starts the program, works the
// window through op_, and closes it. Closing ends the program, so the spool and the log are mostly
// read after that. One test runs the whole cycle twice, which is why the connection, client and
// program can each be dropped and made anew.
constexpr const char* kLog = "C:\\Program Files\\Zarezuzedu\\Vx Tender\\VxAUSSettlement.log";
constexpr const char* kSocket = "run/aus-settlement.sock";

// What a printer's spool shows: "open", "claim", "text <data>", "release",
// "close" and the like, in order.
std::vector<std::string> Ops(const std::string& printer) {
    std::vector<std::string> ops;
    // Flattens the spool into short strings in spool order. Device records that carry a "by"
    // field, and opos operations other than text and cut, are left out.
    for (const opos::SpoolRecord& r : opos::ReadSpool(printer)) {
        if (r.kind == "device" && !r.Has("by")) ops.push_back(r.op);
        if (r.kind == "opos" && r.op == "text") ops.push_back("text " + r.Text("data"));
        if (r.kind == "opos" && r.op == "cut") ops.push_back("cut " + std::to_string(r.Number("percentage")));
    }
    return ops;
}

class VxAUSSettlementTest : public eft::testing::BackOfficeStoreTest {
protected:
    void SetUp() override {
        BackOfficeStoreTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the setup would go on with a store that is not there.
        if (HasFatalFailure()) return;
        com::AddModuleDirectory(VX_QUILLET_MODULE_DIR);
        ASSERT_EQ(com::RegisterServer(files::kQuilletModule), com::S_OK);
        op_.At(files::SystemRoot::Path() / kSocket);
    }
    void TearDown() override {
        // The program is dropped before the client it talks to, and both before the base fixture
        // takes down the store they run on.
        op_.Disconnect();
        program_.reset();
        client_.reset();
        BackOfficeStoreTest::TearDown();
    }
    // The simulated client program answering as `lines` say.
    void Client(const std::string& lines) {
        const auto script = files::SystemRoot::Path() / "aus-client.script";
        // Each call overwrites the script, and the stream is closed at the end of the statement,
        // before the client reads it. The emplace below ends a client left from an earlier call
        // before it starts the new one.
        std::ofstream(script, std::ios::binary) << lines;
        client_.emplace(std::vector<std::string>{"--script", script.string()});
    }
    void Start() {
        // The settings go to this one program and do not touch the test's own environment.
        // VX_OPERATOR holds the relative socket path, which op_ knows in full.
        program_ = std::make_unique<PeerProgram>(
            "VxAUSSettlement", std::vector<std::string>{},
            std::map<std::string, std::string>{{"VX_ROOT", files::SystemRoot::Path().string()},
                                               {"VX_OPERATOR", std::string("socket:") + kSocket},
                                               {"VX_MODULE_PATH", VX_QUILLET_MODULE_DIR}});
    }
    forms::testing::OperatorClient& Operator() { return op_(); }
    // The property comes back as text, so callers compare with "True" and "False".
    std::string Enabled(const char* button) { return Operator().Get(std::string("frmEFTSettlement.") + button, "Enabled"); }
    // The operator's last action, which ends the program before it can
    // reply; then the program's end.
    void CloseAndEnd(const std::string& how) {
        // Sent without waiting for a reply, because the program may be gone before it could give
        // one; a call that expects an answer would fail here.
        Operator().Send(how);
        EXPECT_EQ(program_->Join(), 0) << program_->Output();
        // Drops the connection to the ended program, so that the next use of Operator() connects
        // to the next one started.
        op_.Disconnect();
    }
    static std::string LogText() {
        std::ifstream in(files::MapPath(kLog).host, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    settlement::testing::ProgramOperator op_;
    // Stays empty in a test that never reaches the payment control, such as the one with the wrong
    // password.
    std::optional<quillet::testing::MarlockProgram> client_;
    std::unique_ptr<PeerProgram> program_;
};

TEST_F(VxAUSSettlementTest, WrongPasswordShowsTheFailedConnectionAndOpensNoWindow) {
    // Changed before Start, since the program connects to the database as it comes up.
    Set("Password", "WRONG9");
    Start();
    ASSERT_TRUE(op_.AwaitBox());
    const auto box = Operator().OpenBox();
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->prompt, "Failed to Connect to DataBase");
    EXPECT_EQ(box->title, "Vx EFT Settlement - Response");
    EXPECT_EQ(box->style, forms::vbOKOnly | forms::vbInformation);
    EXPECT_TRUE(Operator().Forms().empty()) << Operator().Describe();
    // Dismissing the box ends the program with exit code 0, which CloseAndEnd checks. Started with
    // no operator and no display, the same failure exits with 1 instead.
    CloseAndEnd("answer 1");
    const std::string log = LogText();
    EXPECT_NE(log.find("---------------------- Inside ConnectionString 2  ---------------"), std::string::npos) << log;
    // The absent line shows that the run stopped at the connection and did not go on to prepare
    // its commands.
    EXPECT_EQ(log.find("Inside PrepareCommands"), std::string::npos) << log;
}

// The settlement receipt ("R") is printed on the register's OPOS printer,
// then cut, and Close is usable again; the trace names every step.
TEST_F(VxAUSSettlementTest, ReceiptEventPrintsTheTextThenTheCutAndEnablesClose) {
    Client("DoSettlement event PrintReceiptEvent Receipt=DAY-RECEIPT\n");
    Start();
    op_.ActWhenShown("click frmEFTSettlement.cmdSettleTransactions");
    ASSERT_TRUE(Await([&] { return Enabled("cmdClose") == "True"; })) << Operator().Describe();
    // Only the receipt event was scripted, with no settlement event after it: Close comes back but
    // the settle button does not.
    EXPECT_EQ(Enabled("cmdSettleTransactions"), "False");
    EXPECT_TRUE(Operator().Boxes().empty()) << Operator().Describe();
    CloseAndEnd("click frmEFTSettlement.cmdClose");
    const std::vector<std::string> ops = Ops("Receipt1");
    std::vector<std::string> texts;
    for (const std::string& op : ops) {
        // "text " is five characters long, so "text DAY-RECEIPT" gives "DAY-RECEIPT".
        if (op.starts_with("text ")) texts.push_back(op.substr(5));
    }
    ASSERT_EQ(texts.size(), 2u) << ::testing::PrintToString(ops);
    EXPECT_EQ(texts[0].rfind("DAY-RECEIPT", 0), 0u) << texts[0];
    // The cut is expected as a second printed text holding an escape sequence, not as a cut
    // record, so it shows up among the texts.
    EXPECT_EQ(texts[1], "\x1b|fP");
    const std::string log = LogText();
    for (const char* line : {"---------------------- Inside ProcessBackofficeSettlement 1 ---------------",
                             "---------------------- Inside PrepareCommands 3  ---------------",
                             "---------------------- Inside SetPrinterProperties 3  ---------------",
                             "---------------------- gstrPrinterName Receipt1",
                             "---------------------- Inside Form_Load 3 ---------------",
                             "---------------------- Inside VxQuillet_PrintReceiptEvent 3 ---------------",
                             "---------------------- Inside PrintSettlement 13 ---------------",
                             "---------------------- Inside ProcessBackofficeSettlement 2 ---------------"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
}

// The printer is the register's first named one, and only an OPOS printer
// (type column 0) is ever opened.
TEST_F(VxAUSSettlementTest, ReceiptGoesToTheFirstNamedPrinterOnlyWhenItIsOpos) {
    struct Row {
        const char* id;
        const char* update;
        bool printed;
    } rows[] = {
        {"printer 2 when printer 1 has no name",
         "Update Register Set Printer1Name = '', Printer2Name = 'Receipt1', Printer2Type = 0 Where Number = 1", true},
        {"printer 1 of another type", "Update Register Set Printer1Name = 'Receipt1', Printer1Type = 1 Where Number = 1",
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Each row starts without a spool, so the count and the check for a missing file speak of
        // this row's run alone. Removing a file that is not there is no error.
        std::filesystem::remove(opos::SpoolPath("Receipt1"));
        // The updates build on each other: in the second row printer 2 still has the name and type
        // 0 that the first row gave it. Nothing printed there also shows that the program does not
        // fall back to printer 2 when printer 1 is named but of another type.
        Run(row.update);
        Client("DoSettlement event PrintReceiptEvent Receipt=DAY-RECEIPT\n");
        Start();
        op_.ActWhenShown("click frmEFTSettlement.cmdSettleTransactions");
        ASSERT_TRUE(Await([&] { return Enabled("cmdClose") == "True"; })) << Operator().Describe();
        CloseAndEnd("click frmEFTSettlement.cmdClose");
        client_.reset();
        int texts = 0;
        // Adds 1 for each matching text; the escape sequence for the cut is not counted.
        for (const std::string& op : Ops("Receipt1")) texts += op.starts_with("text DAY-RECEIPT");
        EXPECT_EQ(texts, row.printed ? 1 : 0) << ::testing::PrintToString(Ops("Receipt1"));
        if (!row.printed) {
            // Stronger than finding no text: even an open or a claim would have left a spool file.
            EXPECT_FALSE(std::filesystem::exists(opos::SpoolPath("Receipt1"))) << "a printer of another type is opened";
        }
    }
}

// Any other receipt type prints nothing and leaves Close disabled; the
// window's close box still ends the program.
TEST_F(VxAUSSettlementTest, OtherReceiptTypePrintsNothingAndLeavesCloseDisabled) {
    Client("DoSettlement event PrePrintReceiptEvent QvlReservedString5=S\n");
    Start();
    op_.ActWhenShown("click frmEFTSettlement.cmdSettleTransactions");
    // No button changes in this case, so the log is the only sign that the event has been handled.
    // It is read again on each poll, and only then does a disabled Close mean something.
    ASSERT_TRUE(Await([] {
        std::ifstream in(files::MapPath(kLog).host, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str().find("Inside VxQuillet_PrintReceiptEvent 4") != std::string::npos;
    })) << LogText();
    EXPECT_EQ(Enabled("cmdClose"), "False");
    // Close is disabled, so the window itself is closed; CloseAndEnd still expects exit code 0.
    CloseAndEnd("close frmEFTSettlement");
    EXPECT_FALSE(std::filesystem::exists(opos::SpoolPath("Receipt1"))) << ::testing::PrintToString(Ops("Receipt1"));
    EXPECT_EQ(LogText().find("Inside PrintSettlement"), std::string::npos) << LogText();
}

} // namespace
} // namespace vx
