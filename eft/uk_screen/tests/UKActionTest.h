// UKActionTest.h - the fixture of the OK and Cancel action tests: the UK
// printing fixture with the register's OPOS receipt printer, the store row
// and the trace log, till 1 in file mode with its exchange names built, the
// popup shown modelessly, an approved working record, and helpers for the
// popup's TCP client against plain loopback listeners.
#pragma once

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "eft/data/modSessionStartup.h"
#include "eft/uk_screen/tests/UKSlipTest.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/Transcript.h"
#include "platform/net/Winsock.h"

namespace vx::eft::testing {

class UKActionTest : public UKSlipTest {
protected:
    void SetUp() override {
        UKSlipTest::SetUp();
        if (HasFatalFailure()) return;
        ShowPopup();
        UseOposPrinter();
        if (HasFatalFailure()) return;
        SeedStore("Vx Store", "1 High St", "", "Leeds", "", "UK", "0113 496 0000");
        EnableLog();
        gCardAuth.TillID = 1;
        gCardAuth.PromptForGratuity = false;
        Popup().InitialiseFileNames();
        gintTransactionKind = 1;
        eft::gcurrAmount = Money(12.5);
        eft::gcurrCash = Money(0);
        Popup().gcurrAmount = Money(12.5);
        Popup().gcurrCash = Money(0);
        gCardReadState = NotStarted;
        OutRecord& r = WorkingOutRecord();
        r.Pan = "4929000000006";
        r.Expiry = "1228";
        r.Issue = "";
        r.Start = "";
        r.Result = "0";
        r.DateTime = "20261215101500";
        r.Merchant = "M123";
        r.TerminalID = "T9";
        r.EFTSequence = "42";
        r.AuthorisationCode = "A1";
    }

    // Puts the popup in `state` and draws it, as the operation that moved
    // there would.
    void At(enmState state) {
        m_State = state;
        Popup().Form_Resize();
    }

    // The exchange file of till 1 with extension `ext` (".in", ...).
    static std::string Exchange(const std::string& ext) { return "C:\\Vx\\T0000001" + ext; }

    // Connects the popup's TCP client to 127.0.0.1:`port` and serves the
    // window events until it is connected (bounded; fails with the state).
    void ConnectClient(std::uint16_t port) {
        net::Winsock& client = *Popup().TCPClient;
        client.Connect("127.0.0.1", port);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (client.State() != net::sckConnected && std::chrono::steady_clock::now() < deadline) {
            forms::DoEvents();
        }
        ASSERT_EQ(client.State(), net::sckConnected) << "the TCP client did not connect to port " << port;
    }

    // A loopback port where nothing listens: bound, then closed again.
    static std::uint16_t RefusedPort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        std::uint16_t port = 0;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
            port = ntohs(addr.sin_port);
        }
        if (fd >= 0) ::close(fd);
        return port;
    }

    // True when the trace log holds `line`.
    bool Logged(const std::string& line) { return LogText().find(line) != std::string::npos; }
    // How often the trace log holds `line`.
    int TimesLogged(const std::string& line) {
        const std::string log = LogText();
        int n = 0;
        for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + line.size())) ++n;
        return n;
    }
};

} // namespace vx::eft::testing
