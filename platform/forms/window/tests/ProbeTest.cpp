// The window probe over its real socket, without a display: the model's
// observations as the socket operator gives them, the refused requests (no
// actions, shots outside the root or without a screen), and its socket's rules.
#include "platform/files/SystemRoot.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/testing/OperatorClient.h"
#include "platform/forms/window/Probe.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>

namespace vx::forms::window {
namespace {

using ProbeTest = files::testing::FreshRootTest;

// Drives a probe through its socket file as an outside client would. A form is loaded and
// captioned, a second thread sends one request line after another, and the test's own thread pumps
// its queue meanwhile, so the form stays on the thread that made it. Replies are compared with the
// table once the client thread is joined. The remaining tests construct a probe only to see which
// socket paths it refuses and that the socket file disappears with it.
class frmProbe : public Form {
public:
    frmProbe() : Form("frmProbe") {}
    Label lblInfo{this, "lblInfo"};
};

struct Row {
    const char* id;
    std::string line;
    bool ok;
    std::string expected;   // the payload, or part of the error text
};

TEST_F(ProbeTest, AnswersObservationsAndRefusesEverythingElse) {
    frmProbe form;
    form.Load();
    form.lblInfo.Caption("Approved");
    Probe probe("run/probe.sock");
    struct stat st{};
    ASSERT_EQ(::stat((files::SystemRoot::Path() / "run" / "probe.sock").c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const Row rows[] = {
        {"forms", "forms", true, "frmProbe\t0"},
        {"get", "get frmProbe.lblInfo Caption", true, "Approved"},
        {"focus", "focus", true, ""},
        {"modal", "modal", true, ""},
        {"no-windows-in-the-tree", "tree", true, ""},
        {"an-action", "click frmProbe.lblInfo", false, "observations only"},
        {"an-answer", "answer OK", false, "observations only"},
        {"shot-without-path", "shot", false, "needs a PNG path"},
        {"shot-outside-the-root", "shot ../a.png", false, "inside the system root"},
        {"shot-absolute", "shot /tmp/a.png", false, "relative to the system root"},
        {"shot-without-a-screen", "shot shots/a.png", false, "cannot write"},
        {"get-unloaded", "get frmOther Caption", false, "not loaded"},
    };
    // The client waits for each reply on its own thread while this one pumps.
    ThreadQueue& queue = ThreadQueue::Current();
    // The client thread alone fills replies and failure, and they are read only after join(), so
    // they need no lock. done is atomic because the pump reads it while the client still runs.
    std::vector<forms::testing::OperatorClient::Reply> replies;
    std::atomic<bool> done{false};
    std::string failure;
    // The capture runs ExpectExternal() on this thread before the client starts, so the queue
    // already knows of outside work when pumping begins.
    std::thread client([&, work = queue.ExpectExternal()]() mutable {
        try {
            forms::testing::OperatorClient c(files::SystemRoot::Path() / "run" / "probe.sock");
            for (const Row& row : rows) replies.push_back(c.Request(row.line));
        } catch (const std::exception& e) {
            // An exception leaving a thread's function would end the whole process, so its text is
            // kept for the check after the join.
            failure = e.what();
        }
        // done is set before the empty post, so a pump woken by that post finds its condition
        // true.
        done = true;
        queue.Post([] {});
        work.Release();
    });
    queue.PumpUntil([&] { return done.load(); }, "the probe's client");
    client.join();
    ASSERT_EQ(failure, "");
    // Replies pair with rows by index, so the counts must agree before the loop.
    ASSERT_EQ(replies.size(), std::size(rows));
    for (std::size_t i = 0; i < replies.size(); ++i) {
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(replies[i].ok, rows[i].ok) << replies[i].text;
        if (rows[i].ok) {
            EXPECT_EQ(replies[i].text, rows[i].expected);
        } else {
            EXPECT_NE(replies[i].text.find(rows[i].expected), std::string::npos) << replies[i].text;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(files::SystemRoot::Path() / "shots" / "a.png"));
    Unload(form);
}

TEST_F(ProbeTest, RefusesSocketPathsOutsideTheRoot) {
    // The last path starts inside run but climbs two levels, ending beside the root.
    for (const char* path : {"", "/tmp/probe.sock", "../probe.sock", "run/../../probe.sock"}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(Probe{path}, OperatorError);
    }
}

TEST_F(ProbeTest, TheSocketGoesWithTheProbe) {
    const auto path = files::SystemRoot::Path() / "run" / "probe.sock";
    {
        Probe probe("run/probe.sock");
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
} // namespace vx::forms::window
