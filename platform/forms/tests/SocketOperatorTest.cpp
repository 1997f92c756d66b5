// The socket operator: a test in this process drives and observes a form of
// another process (forms_operator_peer) through VX_OPERATOR=socket:<path>.
#include "platform/files/SystemRoot.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/SocketOperator.h"
#include "platform/forms/testing/OperatorClient.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace vx::forms {
namespace {

using testing::OperatorClient;
using testing::PeerProgram;

// Drives a form in a peer process over a Unix socket and checks what the peer shows, then tests
// the field escaping and the socket itself inside this process. StartPeer launches the peer, waits
// for its ready line and then connects a client; Finish closes the form, reads the peer's last
// line and checks its exit code. The tests in between send requests through the client, and an
// assertion on state is itself a request to the peer. The peer gets this test's system root
// through VX_ROOT, so both sides resolve run/till.sock to the same place.
class SocketOperatorTest : public files::testing::FreshRootTest {
protected:
    // Starts the peer with its operator at run/till.sock and connects.
    void StartPeer(std::vector<std::string> args = {}) {
        peer_ = std::make_unique<PeerProgram>(
            "forms_operator_peer", args,
            std::map<std::string, std::string>{{"VX_ROOT", files::SystemRoot::Path().string()},
                                               {"VX_OPERATOR", "socket:run/till.sock"}});
        // The ready line has to come before the connect, since the client on the next line needs
        // the peer's socket to exist. A failed ASSERT leaves just this helper, not the test that
        // called it.
        ASSERT_EQ(peer_->ReadLine("the peer's ready line"), "ready");
        client_ = std::make_unique<OperatorClient>(files::SystemRoot::Path() / "run" / "till.sock");
    }
    // Closes the peer's form and returns the line it ends with.
    std::string Finish() {
        // The close comes first because the peer prints its result line as it ends; reading before
        // it would wait for a line that is not due yet. EXPECT is used below because ASSERT does
        // not compile in a function that returns a value.
        client_->Close("frmTill");
        std::string last = peer_->ReadLine("the peer's result line");
        EXPECT_EQ(peer_->Join(), 0) << peer_->Output();
        return last;
    }
    // The kind must match exactly while the text may be a part of the entry, so callers need not
    // spell out the whole wording.
    bool TranscriptHas(const std::string& kind, const std::string& text) {
        for (auto& e : client_->Transcript()) {
            if (e.kind == kind && e.text.find(text) != std::string::npos) return true;
        }
        return false;
    }

    std::unique_ptr<PeerProgram> peer_;
    // Declared after peer_, so it is destroyed first: the connection goes before the process it
    // talks to.
    std::unique_ptr<OperatorClient> client_;
};

TEST_F(SocketOperatorTest, DrivesAFormOfAnotherProcessAndReadsWhatItShows) {
    StartPeer();
    auto forms = client_->Forms();
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].name, "frmTill");
    EXPECT_TRUE(forms[0].shown);
    EXPECT_EQ(client_->ModalStack(), std::vector<std::string>{"frmTill"});
    EXPECT_EQ(client_->Focus(), "frmTill.txtAmount");
    EXPECT_EQ(client_->Get("frmTill", "Caption"), "Till");

    // Typed key by key: the form's KeyPress drops the letter, MaxLength 4.
    client_->Type("frmTill.txtAmount", "12a34");
    // Five keys are sent. The letter is dropped before it counts towards the length, so the four
    // digits just fit and give 1234.
    EXPECT_EQ(client_->Get("frmTill.txtAmount", "Text"), "1234");

    // The click's reply comes when the peer waits again: inside the box.
    client_->Key("Enter");
    auto box = client_->OpenBox();
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->prompt, "Pay 1234?");
    EXPECT_EQ(box->title, "Vx Tender");
    EXPECT_EQ(box->style, vbYesNo | vbQuestion);
    // The box takes its place on the stack as an entry of its own above the form that opened it;
    // outer entries come first.
    EXPECT_EQ(client_->ModalStack(), (std::vector<std::string>{"frmTill", "<box>"}));

    // Timers of the peer tick while its box is open and virtual time moves.
    client_->Wait(3000);
    // 3000 ms of virtual time give three ticks, so the timer fires once per 1000 ms, and the label
    // can be read while the box is still open.
    EXPECT_EQ(client_->Get("frmTill.lblTicks", "Caption"), "3");
    // The second argument is text the prompt has to contain. "Pay 1234" is part of "Pay 1234?", so
    // the answer is accepted; the next test shows the refusal.
    client_->Answer(vbYes, "Pay 1234");
    EXPECT_FALSE(client_->OpenBox().has_value());
    EXPECT_EQ(client_->Get("frmTill.lblResult", "Caption"), "paid 1234");
    // The record of boxes outlives the box: OpenBox is empty by now, yet the answer can still be
    // read here.
    auto boxes = client_->Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].answer, vbYes);

    client_->Tick("frmTill.chkPrint");
    EXPECT_EQ(client_->Get("frmTill.chkPrint", "Value"), "1");
    client_->Choose("frmTill.cboType", 2);
    EXPECT_EQ(client_->Get("frmTill.cboType", "Text"), "Void");
    // Choosing an entry also moves the focus to the combo box, as a user's own choice would.
    EXPECT_EQ(client_->Focus(), "frmTill.cboType");

    // A nested modal form: the reply comes from inside its loop.
    client_->Click("frmTill.cmdMore");
    EXPECT_EQ(client_->ModalStack(), (std::vector<std::string>{"frmTill", "frmMore"}));
    client_->Key("Esc");
    EXPECT_EQ(client_->ModalStack(), std::vector<std::string>{"frmTill"});

    // The action is recorded with the keys as requested, including the letter the field dropped,
    // not with the 1234 that it kept.
    EXPECT_TRUE(TranscriptHas("action", "type \"12a34\" into frmTill.txtAmount"));
    EXPECT_TRUE(TranscriptHas("box", "Pay 1234?"));
    EXPECT_EQ(Finish(), "result paid 1234");
}

// Uses the raw Request so that the refusal comes back as a reply whose ok flag and text can be
// compared. The rows share one peer, so a request that took effect despite its error would show up
// in the checks after the loop.
TEST_F(SocketOperatorTest, RefusedRequestsReplyWithTheCauseAndChangeNothing) {
    StartPeer();
    struct Row {
        const char* id;
        const char* line;
        const char* expected;   // part of the error text
    };
    // These rows run with no box open, which the no-box-to-answer row depends on.
    const Row before[] = {
        {"hidden-target", "click frmTill.cmdHidden", "disabled or hidden"},
        {"missing-control", "click frmTill.cmdNone", "does not exist"},
        {"form-not-loaded", "click frmOther.cmdOK", "not loaded"},
        {"no-box-to-answer", "answer OK", "no message box is open"},
        {"unknown-step", "dance frmTill", "unknown step"},
        {"read-unloaded-form", "get frmMore Caption", "not loaded"},
        {"read-unknown-member", "get frmTill.txtAmount Colour", "438"},
    };
    for (const Row& row : before) {
        SCOPED_TRACE(row.id);
        auto reply = client_->Request(row.line);
        EXPECT_FALSE(reply.ok);
        EXPECT_NE(reply.text.find(row.expected), std::string::npos) << reply.text;
    }
    // Nothing was loaded or clicked by the refused requests.
    EXPECT_EQ(client_->Forms().size(), 1u);
    EXPECT_EQ(client_->Get("frmTill.lblResult", "Caption"), "");

    // Opens the box that the next rows need; they have to run before it is answered.
    client_->Click("frmTill.cmdOK");
    // The last row names a button the box does have, but its prompt lacks "Refund", so even a
    // valid button must not close the box.
    const Row inBox[] = {
        {"behind-the-box", "click frmTill.cmdOK", "message box is open"},
        {"no-such-button", "answer Retry", "no such button"},
        {"prompt-lacks-text", "answer No Refund", "does not say"},
    };
    for (const Row& row : inBox) {
        SCOPED_TRACE(row.id);
        auto reply = client_->Request(row.line);
        EXPECT_FALSE(reply.ok);
        EXPECT_NE(reply.text.find(row.expected), std::string::npos) << reply.text;
    }
    // Three refusals later the box must still be open, otherwise the answer below would have
    // nothing to act on.
    ASSERT_TRUE(client_->OpenBox().has_value());
    client_->Answer(vbNo);
    EXPECT_EQ(Finish(), "result declined");
}

TEST_F(SocketOperatorTest, OnTheRealClockTheLoopWakesForEachRequest) {
    // The peer's loop blocks in its wait until a request arrives; a refused
    // action must not leave the one behind it waiting for another wake-up.
    StartPeer({"--real-time"});
    // All three requests are sent before a reply is read, so they can queue up in the peer.
    // Replies come in the order of the requests, which is what pairs the ReadReply calls below
    // with them.
    client_->Send("click frmTill.cmdHidden");
    client_->Send("type frmTill.txtAmount 75");
    client_->Send("get frmTill.txtAmount Text");
    EXPECT_FALSE(client_->ReadReply("the refused click").ok);
    EXPECT_TRUE(client_->ReadReply("the typing").ok);
    auto text = client_->ReadReply("the read");
    EXPECT_TRUE(text.ok);
    EXPECT_EQ(text.text, "75");
    client_->Click("frmTill.cmdOK");
    ASSERT_TRUE(client_->OpenBox().has_value());
    client_->Answer(vbYes);
    EXPECT_EQ(client_->Get("frmTill.lblResult", "Caption"), "paid 75");
    EXPECT_EQ(Finish(), "result paid 75");
}

// Escaping has to be reversible and must leave no raw line break or tab in the field, because a
// line break inside a field would cut its line short.
TEST_F(SocketOperatorTest, FieldsSurviveTheLineProtocol) {
    struct Row {
        const char* id;
        std::string text;
    };
    // The trailing backslash catches an escape that would swallow whatever follows the field; the
    // last row has bytes above 0x7F, which must come back unchanged.
    const Row rows[] = {
        {"plain", "Pay 12.50"}, {"backslash", "C:\\Vx\\x.bmp"}, {"breaks", "one\ntwo\r\n"},
        {"tab", "a\tb"},        {"trailing-backslash", "x\\"}, {"empty", ""},
        {"high-1252", "Caf\xe9 \x80"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        std::string escaped = EscapeField(row.text);
        EXPECT_EQ(escaped.find('\n'), std::string::npos);
        EXPECT_EQ(escaped.find('\t'), std::string::npos);
        EXPECT_EQ(UnescapeField(escaped), row.text);
    }
}

TEST_F(SocketOperatorTest, SocketIsOwnerOnlyInsideTheRootAndGoesWithTheOperator) {
    std::filesystem::path path;
    {
        // The inner scope ends the operator's life before the check that its socket file is gone.
        SocketOperator op("run/ops/till.sock");
        path = op.Path();
        EXPECT_EQ(path, files::SystemRoot::Path() / "run" / "ops" / "till.sock");
        struct stat st{};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        // The mask strips the file type bits and leaves the permissions: read and write for the
        // owner on the socket, and 0700 on its directory, nothing for group or others.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_EQ(::stat(path.parent_path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    EXPECT_FALSE(std::filesystem::exists(path));

    // The temporary stream closes at the end of this statement, so the word is on disk before the
    // not-a-socket row points the operator at this file.
    std::ofstream(files::SystemRoot::Path() / "notes.txt") << "keep";
    struct Row {
        const char* id;
        const char* value;
        const char* expected;
    };
    const Row rows[] = {
        {"leaves-root", "socket:../till.sock", "inside the system root"},
        {"absolute", "socket:/tmp/till.sock", "relative to the system root"},
        {"empty", "socket:", "relative to the system root"},
        {"not-a-socket", "socket:notes.txt", "is no socket"},
        {"unknown-kind", "window:main", "not offered"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        ::setenv("VX_OPERATOR", row.value, 1);
        try {
            AttachOperatorFromEnvironment(true);
            // Reached if a bad value was accepted. ADD_FAILURE records that without leaving the
            // loop, so the remaining rows still run.
            ADD_FAILURE() << "attached";
        } catch (const OperatorError& e) {
            EXPECT_NE(std::string(e.what()).find(row.expected), std::string::npos) << e.what();
        }
    }
    ::unsetenv("VX_OPERATOR");
    // An ordinary file in the socket's place must be refused, not replaced; reading the word back
    // proves it was left alone.
    std::ifstream in(files::SystemRoot::Path() / "notes.txt");
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep");
    // Leaves this process without an attached operator for the tests that follow.
    AttachOperator(nullptr);
}

} // namespace
} // namespace vx::forms
