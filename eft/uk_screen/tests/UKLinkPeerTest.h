// UKLinkPeerTest.h - the fixture of the popup's tests against the simulated
// socket peers: the OK and Cancel fixture (UKActionTest) with a serial card
// reader (the card is asked for only for this reader kind), a 60-second
// countdown, till account "555", terminal account "42", and the link
// service, the card terminal and the transaction server each on a
// loopback peer whose address the till's settings name.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "eft/data/modSessionStartup.h"
#include "eft/session/PopupShared.h"
#include "eft/uk_screen/tests/UKActionTest.h"
#include "peers/loopback/LoopbackPeer.h"
#include "platform/forms/MessageQueue.h"

namespace vx::eft::testing {

class UKLinkPeerTest : public UKActionTest {
protected:
    void SetUp() override {
        UKActionTest::SetUp();
        if (HasFatalFailure()) return;
        gCardAuth.TimeOut = 60;
        gintMSRType = Serial;
        gLocalSettings.gstrAccountNumber = "555";
        gLocalSettings.gstrPellamAccountID = "42";
        gLocalSettings.gstrPortwayIPAddress = "127.0.0.1";
        gLocalSettings.gstrPortwayPortNo = std::to_string(link_.Port());
        gLocalSettings.gstrPellamForPCIPAddress = "127.0.0.1";
        gLocalSettings.gstrPellamForPCPortNo = std::to_string(terminal_.Port());
        gLocalSettings.gstrIPAddress = "127.0.0.1";
        gLocalSettings.gstrPortNo = std::to_string(server_.Port());
    }

    // Serves the window's events until `done` holds; the peers run on their
    // own threads, so the bound is real time (it only fails a case).
    static void Serve(const std::function<bool()>& done, const std::string& what) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < deadline) forms::DoEvents();
        ASSERT_TRUE(done()) << "never happened: " << what;
    }

    peers::LoopbackPeer link_;
    peers::LoopbackPeer terminal_;
    peers::LoopbackPeer server_;
};

} // namespace vx::eft::testing
