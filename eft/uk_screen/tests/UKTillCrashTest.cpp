// UKTillCrashTest.cpp - the till program vxpos killed (SIGKILL) at each step
// of a UK card sale in the add-in's default mode, then started again on the
// same root for the next sale, beside the simulated transaction server
// working the till's exchange folder. Whatever the step, every approval the
// server gave ends in a posted sale or in exactly one reversal, the next
// sale posts, the cashier is told of a reversal made at the start, and no
// file of the root keeps the card number or the track. The same holds for
// the link service by files (mode 5) and on its socket (mode 6) and for the
// card terminal (mode 12), whose start reverses on the peer's own face with
// the customer present, and on the terminal's web service with the customer
// not present (its receipts printed on the register's printer), and for the
// server's socket (mode 3) and the comms library (mode 4), which both open
// the library's merchant database at the card window and whose till is
// seeded with the library and that database.
//
// vxpos runs on the real clock (its card window ticks once a second), so the
// test waits for the child's files and the server's reads with a deadline;
// nothing here sleeps for a fixed time.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "eft/testing/RootScan.h"
#include "eft/testing/TillCrash.h"
#include "eft/uk_screen/tests/UKCommsSeed.h"
#include "peers/kittock/KittockServer.h"
#include "peers/loopback/LoopbackPeer.h"
#include "peers/pellam_web/PellamWebServer.h"
#include "peers/ped/PedSimulator.h"
#include "peers/ped/TerminalReceipts.h"
#include "peers/portway/LinkRecord.h"
#include "peers/tessel/TesselServer.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/net/testing/TestPki.h"
#include "platform/opos/Spool.h"

extern char** environ;

namespace vx::eft::testing {
namespace {

namespace tessel = vx::peers::tessel;
namespace web = vx::peers::pellam_web;
namespace kittock = vx::peers::kittock;
namespace fs = std::filesystem;

constexpr const char* kTrack = ";4929000000000006=28121010000000000000?";
constexpr const char* kCard = "4929000000000006";

// The steps of the card sale at which the till is killed.
enum class KillAt { WaitingForCard, RequestWritten, ApprovalReceived, Posting };

struct CrashRow {
    const char* id;
    KillAt at;
    bool reversed;        // the restart reverses the first sale's approval
    bool firstPosted;     // the first sale stands posted
};

const CrashRow kCrashRows[] = {
    {"waiting-for-the-card", KillAt::WaitingForCard, false, false},
    {"request-written", KillAt::RequestWritten, false, false},
    {"approval-received", KillAt::ApprovalReceived, true, false},
    {"during-posting", KillAt::Posting, false, true},
};

void PrintTo(const CrashRow& row, std::ostream* os) { *os << row.id; }

tessel::ResultRecord Approval(const char* auth, const char* sequence) {
    tessel::ResultRecord r;
    r.code = "0";
    r.terminate = "1";
    r.cardNumber = kCard;
    r.expiry = "1228";
    r.dateTime = "20261215093000";
    r.merchant = "21234567";
    r.terminalId = "04123456";
    r.scheme = "VISA";
    r.sequence = sequence;
    r.authCode = auth;
    r.message = "APPROVED";
    return r;
}

// One card sale of 50.00 paid on the card line, up to where the cashier
// stops: nowhere (the sale is handed over), with the card window open or with
// the posting screen open. A till that stops is killed by the test, so its
// stop is a wait the test ends; every other step waits for what the window
// shows, never for a fixed time.
enum class StopAt { Nowhere, CardWindow, PostingScreen };

constexpr const char* kHeld = "  wait 120000\n";

// The start (its box answered when `startBox`) and a sale of two items paid
// with 50.00 on the card line, up to the card window.
std::string SaleUpToTheCardWindow(bool startBox) {
    std::string script;
    if (startBox) script += "start\n  answer OK\nend\n";
    return script + "sale\n  item 1001 1\n  item 1002 1\n  cell frmTender.grdTenderType 2 2\n"
                    "  type frmTender.grdTenderType 50\n  key Enter\n  click frmTender.cmdOK\n";
}

std::string CardSale(StopAt stop, bool startBox) {
    std::string script = SaleUpToTheCardWindow(startBox);
    if (stop == StopAt::CardWindow) {
        script += kHeld;
    } else {
        // The complete screen of the approved sale.
        script += "  wait 60000 for text frmUKPopup.lblinfo(11) Gratuity\n";
        // The cashier reads it for a moment: the test sees the approval kept
        // before the posting settles it.
        if (stop == StopAt::PostingScreen) script += "  wait 2000\n";
    }
    script += "  click frmUKPopup.cmdok\n";
    if (stop == StopAt::PostingScreen) script += kHeld;
    script += "  click frmPostTender.cmdClose\nend\n";
    return script;
}

// Two vxpos runs on one fresh root: the first is killed, the second starts
// on what it left.
class TillCrashFixture : public files::testing::FreshRootTest {
protected:
    // The store seeded with "ProgramActivate" `mode` ("": the add-in's
    // default mode), as the demo makes it, with the provider components
    // `components` installed.
    void Seed(const std::string& mode, const std::vector<std::string>& components = {}) {
        outside_ = fs::path(root().string() + "-runs");
        fs::create_directories(outside_);
        std::vector<std::string> args = {"--seed", "classic", "--script", "/dev/null"};
        if (!mode.empty()) args.insert(args.begin() + 2, {"--program-activate", mode});
        for (const std::string& component : components) args.insert(args.begin() + 2, {"--component", component});
        const Run seed = RunVxpos(args, "seed");
        ASSERT_TRUE(fs::is_directory(Folder())) << seed.output;
        // The popup looks for its answers every 100 ms instead of every
        // second; its countdown of 600 ticks still gives the peer a minute.
        SetSetting("UK_WaitTimerValue", "100");
        SetSetting("DeviceTimeOut", "600");
    }
    // Sets a value of the add-in's registry key in the root.
    void SetSetting(const std::string& name, const std::string& data) {
        const std::string command = std::string(VX_VXREG) + " --root '" + root().string() +
                                    "' add 'HKEY_LOCAL_MACHINE\\SOFTWARE\\Zarezuzedu\\Vx Tender' --value " + name +
                                    " --data '" + data + "' > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    void TearDown() override {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        if (server_) server_->Stop();
        server_.reset();
        std::error_code ec;
        fs::remove_all(outside_, ec);
        FreshRootTest::TearDown();
    }

    struct Run {
        int status = -1;
        std::string output;
    };

    fs::path Folder() const { return root() / "drive_c" / "Program Files" / "Dozez Ezezezedud" / "Data"; }
    fs::path Exchange(const std::string& extension) const { return Folder() / ("T0000001" + extension); }

    // Starts vxpos on the root with `args`; its output goes to a file beside
    // the root (not in it: the scan is of the root alone).
    pid_t Start(std::vector<std::string> args, const std::string& name) {
        const fs::path out = outside_ / (name + ".out");
        std::vector<std::string> all = {VX_VXPOS, "--root", root().string(), "--clock", "2026-12-15 09:30:00"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        const int error = posix_spawn(&pid, VX_VXPOS, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return error == 0 ? pid : -1;
    }
    Run Finish(pid_t pid, const std::string& name) {
        Run run;
        int raw = 0;
        if (pid > 0 && ::waitpid(pid, &raw, 0) == pid) run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        std::ifstream in(outside_ / (name + ".out"), std::ios::binary);
        run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return run;
    }
    Run RunVxpos(std::vector<std::string> args, const std::string& name) { return Finish(Start(args, name), name); }
    std::string WriteScript(const std::string& name, const std::string& text) {
        const fs::path file = outside_ / (name + ".txt");
        std::ofstream(file) << text;
        return file.string();
    }


    void StartServer(tessel::Script script) {
        if (server_) server_->Stop();
        server_ = std::make_unique<tessel::TesselServer>(
            tessel::Options{Folder(), 1, "", std::chrono::milliseconds(2)});
        server_->SetScript(std::move(script));
        server_->Start();
    }

    // The card tenders the host stored: transaction number and approval code.
    std::vector<std::pair<std::string, std::string>> CardTenders() const { return StoredCardTenders(root()); }

    // What the server did, for a failure's message.
    std::string ServerEvents() const {
        std::string text = "\nthe server:\n";
        for (const std::string& event : server_->Events()) text += "  " + event + "\n";
        return text;
    }

    std::vector<std::string> Reversals() const {
        std::vector<std::string> out;
        for (const std::string& line : server_->Confirmations()) {
            if (line.rfind("2,", 0) == 0) out.push_back(line);
        }
        return out;
    }

    fs::path outside_;
    pid_t child_ = -1;
    std::unique_ptr<tessel::TesselServer> server_;
};

class UKTillCrashTest : public TillCrashFixture, public ::testing::WithParamInterface<CrashRow> {
protected:
    void SetUp() override {
        FreshRootTest::SetUp();
        Seed("");
    }
};

TEST_P(UKTillCrashTest, KilledTillLeavesNoApprovalWithoutSaleOrOneReversal) {
    const CrashRow& row = GetParam();
    const tessel::Answer first = tessel::Answer::Record(Approval("111111", "0001"));
    switch (row.at) {
        case KillAt::WaitingForCard: StartServer(tessel::Script::Of("", {})); break;
        case KillAt::RequestWritten: StartServer(tessel::Script::Of(kTrack, {})); break;
        default: StartServer(tessel::Script::Of(kTrack, {{first}})); break;
    }
    const bool posts = row.at == KillAt::Posting;
    child_ = Start({"--script", WriteScript("first", CardSale(posts ? StopAt::PostingScreen : StopAt::CardWindow, false))}, "first");
    ASSERT_GT(child_, 0);

    bool reached = false;
    switch (row.at) {
        case KillAt::WaitingForCard:
            reached = Eventually([this] { return !server_->CardPrompts().empty(); });
            break;
        case KillAt::RequestWritten:
            // The server goes down once it has given the card, so the request
            // stays in the folder as a killed till leaves it.
            reached = Eventually([this] { return !server_->Events().empty() && fs::exists(Exchange(".ccr")); });
            if (reached) {
                server_->Stop();
                reached = Eventually([this] { return fs::exists(Exchange(".in")); });
            }
            break;
        case KillAt::ApprovalReceived:
            reached = Eventually([this] { return fs::exists(Exchange(".apv")); });
            break;
        case KillAt::Posting:
            // The approval is kept, then settled by the posting while the
            // posting screen is still open.
            reached = Eventually([this] { return fs::exists(Exchange(".apv")); }) &&
                      Eventually([this] { return !fs::exists(Exchange(".apv")); });
            break;
    }
    ASSERT_TRUE(reached) << Finish(-1, "first").output;
    ::kill(child_, SIGKILL);
    const Run killed = Finish(child_, "first");
    child_ = -1;
    EXPECT_EQ(killed.status, -1) << "the till was killed";

    // The next sale on the same root. The server is started once the till's
    // start has swept its folder, so a stale request cannot reach it.
    EXPECT_TRUE(Reversals().empty()) << "nothing is reversed before the restart";
    const tessel::Script second = tessel::Script::Of(kTrack, {{tessel::Answer::Record(Approval("222222", "0002"))}});
    if (row.reversed) {
        StartServer(second);
    } else {
        if (server_) server_->Stop();
    }
    child_ = Start({"--script", WriteScript("second", CardSale(StopAt::Nowhere, row.reversed))}, "second");
    ASSERT_GT(child_, 0);
    if (!row.reversed) {
        ASSERT_TRUE(Eventually([this] { return !fs::exists(Exchange(".in")); })) << "the start sweeps the request";
        StartServer(second);
    }
    const Run next = Finish(child_, "second");
    child_ = -1;

    // Every approval ends posted or reversed once.
    const std::vector<std::string> reversals = Reversals();
    ASSERT_EQ(reversals.size(), row.reversed ? 1u : 0u) << next.output << ServerEvents();
    if (row.reversed) {
        EXPECT_EQ(reversals.front(), "2,111111,0001,.00");
        EXPECT_NE(next.output.find("has been reversed"), std::string::npos) << next.output;
        EXPECT_NE(next.output.find("XXXXXXXXXXXX0006"), std::string::npos) << "the masked card is shown";
        EXPECT_NE(next.output.find("50.00"), std::string::npos) << "the amount is shown";
    } else {
        EXPECT_EQ(next.output.find("has been reversed"), std::string::npos) << next.output;
    }
    EXPECT_FALSE(fs::exists(Exchange(".apv"))) << "no approval stays pending\n" << next.output;
    EXPECT_EQ(server_->Requests().size(), 1u) << "the restarted server sees the new sale's request only";

    // The second sale posts; the first stands posted only when it was. A
    // till killed inside the posting may have stored the sale's card tender
    // before the add-in wrote its approval code into it.
    const auto tenders = CardTenders();
    ASSERT_EQ(tenders.size(), row.firstPosted ? 2u : 1u) << next.output;
    EXPECT_EQ(tenders.back().second, "222222") << "the second sale is posted\n" << next.output;
    if (row.firstPosted) {
        EXPECT_EQ(tenders.front().first, "1");
        EXPECT_TRUE(tenders.front().second == "111111" || tenders.front().second.empty()) << tenders.front().second;
    }

    server_->Stop();
    EXPECT_EQ(FilesHolding(root(), {kCard, "28121010000000000000"}), std::vector<std::string>{})
        << "card data left in the root";
}

INSTANTIATE_TEST_SUITE_P(Steps, UKTillCrashTest, ::testing::ValuesIn(kCrashRows), [](const auto& info) {
    return CaseName(info.param.id);
});

// A loopback port held bound with nothing listening: a connection to it is
// refused.
struct RefusedPort {
    RefusedPort() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            port = ntohs(address.sin_port);
        }
    }
    ~RefusedPort() {
        if (fd >= 0) ::close(fd);
    }
    RefusedPort(const RefusedPort&) = delete;
    RefusedPort& operator=(const RefusedPort&) = delete;
    int fd = -1;
    std::uint16_t port = 0;
};

// The link, terminal, server-socket and comms-library modes: the till
// killed once the approval is read, or once the host holds the sale, then
// started again for the next sale.
enum class LinkKillAt { ApprovalReceived, Posting };

// Where the card and its approval come from.
enum class LinkCard {
    Link,     // the link or terminal reads it; OK sends the request
    Web,      // the customer not present: keyed, to the web service
    Server,   // the server's socket reads it (mode 3)
    Keyed,    // keyed, through the comms library to the provider's host (mode 4)
};

struct LinkCrashRow {
    const char* id;
    const char* mode;   // "ProgramActivate"
    bool socket;        // the peer answers on its socket, not by files
    const char* portSetting;
    LinkKillAt at;
    bool peerDownFirst = false;   // the first restart finds nothing at the peer's port
    LinkCard card = LinkCard::Link;
};

const LinkCrashRow kLinkCrashRows[] = {
    {"link-file-approval-received", "5", false, "", LinkKillAt::ApprovalReceived},
    {"link-file-during-posting", "5", false, "", LinkKillAt::Posting},
    {"link-socket-approval-received", "6", true, "PortwayPortNo", LinkKillAt::ApprovalReceived},
    {"link-socket-during-posting", "6", true, "PortwayPortNo", LinkKillAt::Posting},
    {"terminal-approval-received", "12", true, "PellamForPCPortNo", LinkKillAt::ApprovalReceived},
    {"terminal-during-posting", "12", true, "PellamForPCPortNo", LinkKillAt::Posting},
    {"link-socket-down-at-first-restart", "6", true, "PortwayPortNo", LinkKillAt::ApprovalReceived, true},
    {"web-approval-received", "12", true, "PellamForPCPortNo", LinkKillAt::ApprovalReceived, false, LinkCard::Web},
    {"web-during-posting", "12", true, "PellamForPCPortNo", LinkKillAt::Posting, false, LinkCard::Web},
    {"web-service-down-at-first-restart", "12", true, "PellamForPCPortNo", LinkKillAt::ApprovalReceived, true,
     LinkCard::Web},
    {"server-socket-approval-received", "3", true, "PortNo", LinkKillAt::ApprovalReceived, false, LinkCard::Server},
    {"server-socket-during-posting", "3", true, "PortNo", LinkKillAt::Posting, false, LinkCard::Server},
    {"comms-library-approval-received", "4", true, "KittockPortNo", LinkKillAt::ApprovalReceived, false,
     LinkCard::Keyed},
    {"comms-library-during-posting", "4", true, "KittockPortNo", LinkKillAt::Posting, false, LinkCard::Keyed},
    {"comms-library-host-down-at-first-restart", "4", true, "KittockPortNo", LinkKillAt::ApprovalReceived, true,
     LinkCard::Keyed},
};

// Where an installation puts the comms library's module.
constexpr const char* kCommsModule = "C:\\Program Files\\Sendrix\\Sendrix.dll";

void PrintTo(const LinkCrashRow& row, std::ostream* os) { *os << row.id; }

constexpr const char* kLinkCard = "4111111111111111";

peers::portway::LinkRecord LinkApproval(const char* auth, const char* sequence) {
    peers::portway::LinkRecord r;
    r.amount = "50.00";
    r.authCode = auth;
    r.sequence = sequence;
    return r;
}

// A card sale of 50.00, up to the approval held on the window, the posting
// screen held, or handed over.
enum class LinkStop { Nowhere, Approval, PostingScreen };

std::string LinkSale(LinkStop stop, bool startBox, LinkCard card) {
    if (card == LinkCard::Server) {
        return CardSale(stop == LinkStop::Approval ? StopAt::CardWindow
                                                   : stop == LinkStop::PostingScreen ? StopAt::PostingScreen
                                                                                     : StopAt::Nowhere,
                        startBox);
    }
    std::string script = SaleUpToTheCardWindow(startBox);
    if (card == LinkCard::Keyed) {
        // The card keyed with the customer present; the host asks for the
        // signature, which the cashier accepts.
        script += std::string("  click frmUKPopup.cmdok\n  click frmUKPopup.optCustomer(0)\n  type frmUKPopup.txtPAN ") +
                  kLinkCard + "\n  type frmUKPopup.txtExpiry 1228\n  click frmUKPopup.cmdok\n"
                              "  wait 60000 for text frmUKPopup.cmdok &Yes\n";
        if (stop == LinkStop::Approval) return script + kHeld + "end\n";
        script += "  click frmUKPopup.cmdok\n  wait 60000 for text frmUKPopup.lblinfo(11) Gratuity\n";
    } else if (card == LinkCard::Web) {
        // The card keyed in manual entry; the web service's confirmed
        // approval shows its code.
        script += std::string("  type frmUKPopup.txtPAN ") + kLinkCard +
                  "\n  type frmUKPopup.txtExpiry 1228\n  type frmUKPopup.txtVerify 123\n"
                  "  type frmUKPopup.txtHouseNo 12\n  type frmUKPopup.txtCityPin AB12CD\n  click frmUKPopup.cmdok\n"
                  "  wait 60000 for text frmUKPopup.lblinfo(8) AC\n";
    } else {
        // The window shows the approval it has read (and kept).
        script += "  click frmUKPopup.cmdok\n  wait 60000 for text frmUKPopup.lblinfo(7) Approved\n";
    }
    if (stop == LinkStop::Approval) return script + kHeld + "end\n";
    script += "  click frmUKPopup.cmdok\n";
    if (stop == LinkStop::PostingScreen) script += kHeld;
    return script + "  click frmPostTender.cmdClose\nend\n";
}

class UKLinkModeCrashTest : public TillCrashFixture, public ::testing::WithParamInterface<LinkCrashRow> {
protected:
    void SetUp() override {
        FreshRootTest::SetUp();
        // Seeded in the default mode, then set to the row's mode and peer:
        // a seed run in the terminal mode would check the device at the
        // seed's fixed port.
        const LinkCard card = GetParam().card;
        const bool comms = card == LinkCard::Server || card == LinkCard::Keyed;
        Seed("", comms ? std::vector<std::string>{kCommsModule} : std::vector<std::string>{});
        if (HasFatalFailure()) return;
        SetSetting("ProgramActivate", GetParam().mode);
        if (comms) SetUpCommsLibrary();
        if (card == LinkCard::Keyed) {
            // The comms library's host answers within the library's own
            // waits, not the popup's tick: these rows keep the till's usual
            // second and time-out, which the library's session also reads.
            SetSetting("UK_WaitTimerValue", "1000");
            SetSetting("DeviceTimeOut", "60");
            SetUpProviderHost();
        } else if (GetParam().socket) {
            SetSetting(GetParam().portSetting, std::to_string(link_.Port()));
        }
        if (card == LinkCard::Web) SetUpWebService();
    }
    void TearDown() override {
        if (host_) host_->Stop();
        TillCrashFixture::TearDown();
    }

    // The comms library's merchant database and the till's settings for it.
    void SetUpCommsLibrary() {
        ASSERT_NO_THROW(SeedCommsAccounts());
        for (const auto& [name, data] : CommsSettings()) SetSetting(name, data);
        if (GetParam().card == LinkCard::Server) SetSetting("IPAddress", "127.0.0.1");
    }

    // The provider's host of the comms library over TLS, with the test CA
    // in the root's trust store: it asks for the signature of the first
    // card, then of the second.
    void SetUpProviderHost() {
        pki_ = net::testing::TestPki::Make(root() / "certs");
        kittock::Options options;
        options.certPem = pki_.good.certPem;
        options.keyPem = pki_.good.keyPem;
        options.guidText = "Welcome";
        host_ = std::make_unique<kittock::KittockServer>(options);
        host_->SetResult(HostApproval("A1B2", "0007"));
        host_->Start();
        SetSetting("KittockIPAddress", "localhost");
        SetSetting("KittockPortNo", std::to_string(host_->Port()));
    }
    static kittock::Result HostApproval(const char* auth, const char* sequence) {
        kittock::Result r = kittock::Result::Approval();
        r.authCode = auth;
        r.sequence = sequence;
        r.message = std::string("Auth Code: ") + auth;
        return r;
    }

    // The customer not present (the register's MOTS option, with the
    // address and security-code checks) and the web
    // service on loopback with the test CA in the root's trust store.
    void SetUpWebService() {
        pki_ = net::testing::TestPki::Make(root() / "certs");
        service_ = std::make_unique<web::PellamWebServer>(web::Options{pki_.good.certPem, pki_.good.keyPem, 0});
        const std::pair<const char*, std::string> settings[] = {
            {"PellamWebAddres", "urn:pellam"},  {"PellamHost", "localhost"},   {"PellamGUID", "G-1"},
            {"PellamMerchantData", "M"},        {"PellamWebAccountID", "77"},  {"PellamAccountNo", "9001"},
            {"PellamRefundPw", "pw"},           {"PellamSettings", "0"},       {"XMLVersion", "0"},
            {"PellamTestAuthorize", service_->Url(web::kTestAuthorize)},
            {"PellamTestConfirm", service_->Url(web::kTestConfirm)},
            {"PellamLiveAuthorize", service_->Url(web::kLiveAuthorize)},
            {"PellamLiveConfirm", service_->Url(web::kLiveConfirm)},
        };
        for (const auto& [name, data] : settings) SetSetting(name, data);
        // The popup looks for the service's answer every 100 ms instead of
        // every 4 s (the countdown of 600 ticks set at the seed).
        SetSetting("Pellam_WebTimerValue", "100");
        // The receipt copies print on the register's printer, which the
        // posting then claims for the sales receipt.
        ASSERT_TRUE(HostSql("UPDATE VxEFT_Configuration SET MOTS = -1, AVS = -1, CV2 = -1, EComm = 0, PCR = -1, "
                            "CCSCNP = -1"));
        // The first card gets the first approval, the second the second;
        // the service answers its confirmations one after another (with the
        // start's rejection of the first between them when it is reversed).
        const auto card = [](const char* result, const char* transaction, const char* auth) {
            return web::WebAnswer::Xml({{"TransactionResult", "ACCEPTED"}, {"ResultID", result},
                                        {"TransactionID", transaction}, {"AuthCode", auth}, {"EFTSN", "0042"},
                                        {"SchemeName", "VISA"}, {"AuthMessage", "Authorised"}});
        };
        const auto confirmed = [](const char* auth) {
            return web::WebAnswer::Xml({{"TransactionResult", "ACCEPTED"}, {"AuthCode", auth}, {"EFTSN", "0042"},
                                        {"SchemeName", "VISA"}, {"ResultDateTime", "20261215093000"}});
        };
        service_->Script(web::kTestAuthorize, card("R1", "T1", "AC1"));
        service_->Script(web::kTestAuthorize, card("R2", "T2", "AC2"));
        service_->Script(web::kTestConfirm, confirmed("AC1"));
        if (GetParam().at == LinkKillAt::ApprovalReceived) service_->Script(web::kTestConfirm, confirmed(""));
        service_->Script(web::kTestConfirm, confirmed("AC2"));
    }

    bool HostSql(const std::string& sql) const {
        sqlite3* db = nullptr;
        const bool done = sqlite3_open((root() / "host.db").c_str(), &db) == SQLITE_OK &&
                          sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return done;
    }

    // What the web service received, for a failure's message.
    std::string PeerRequests() const {
        std::string text = "\nthe web service received:\n";
        if (service_) {
            for (const web::WebRequest& request : service_->Requests()) text += "  " + request.path + " " + request.body + "\n";
        }
        return text;
    }

    // The rejecting confirmations the web service received.
    std::vector<std::string> WebReversals() const {
        std::vector<std::string> out;
        for (const web::WebRequest& request : service_->Requests()) {
            if (request.path == web::kTestConfirm && request.body.find("<Command>2</Command>") != std::string::npos) {
                out.push_back(request.body);
            }
        }
        return out;
    }

    // The reversals the peer received, on its socket or in the confirmation
    // file.
    std::vector<std::string> LinkReversals() const {
        if (GetParam().card == LinkCard::Web) return WebReversals();
        if (host_) return peers::MessagesOfKind(host_->Arrivals(), {"2,"});
        if (GetParam().socket) return peers::MessagesOfKind(link_.Received(), {"2,"});
        return server_ ? Reversals() : std::vector<std::string>{};
    }

    peers::LoopbackPeer link_;
    net::testing::TestPki pki_;
    std::unique_ptr<web::PellamWebServer> service_;
    std::unique_ptr<kittock::KittockServer> host_;
};

TEST_P(UKLinkModeCrashTest, KilledTillLeavesNoApprovalWithoutSaleOrOneReversal) {
    const LinkCrashRow& row = GetParam();
    const bool reversed = row.at == LinkKillAt::ApprovalReceived;
    const std::string first = LinkApproval("A1B2", "0007").Line();
    const std::string second = LinkApproval("C3D4", "0008").Line();
    const bool web = row.card == LinkCard::Web;
    // The approval codes of the first and second sale.
    const std::string firstAuth = web ? "AC1" : "A1B2";
    const std::string secondAuth = web ? "AC2" : "C3D4";
    if (row.card == LinkCard::Server) {
        // The server's socket reads the card and approves the first request,
        // then the next.
        const std::string track = std::string(";") + kLinkCard + "=28121010000000000000?";
        tessel::ResultRecord firstApproval = Approval("A1B2", "0007");
        tessel::ResultRecord secondApproval = Approval("C3D4", "0008");
        firstApproval.cardNumber = secondApproval.cardNumber = kLinkCard;
        link_.SetScript(tessel::SocketScript(tessel::Script::Of(
            track, {{tessel::Answer::Record(firstApproval)}, {tessel::Answer::Record(secondApproval)}})));
    } else if (row.card == LinkCard::Keyed) {
        // The provider's host is set up with the first approval.
    } else if (row.socket) {
        // The first request gets the first approval, the next the second;
        // the terminal also answers the device check of the POS start and
        // writes its receipt before its answer, as the till expects of it.
        auto requests = std::make_shared<int>(0);
        const bool terminal = std::string(row.mode) == "12";
        const fs::path folder = Folder();
        link_.SetReplies([=](const std::string& message) -> std::vector<std::string> {
            if (message.rfind("REQINFO", 0) == 0) return {peers::PedAnswer{}.Text()};
            if (message.rfind("T,", 0) != 0) return {};
            if (terminal) peers::WriteTerminalReceipt(folder, "Receipt1.txt", "MERCHANT COPY\r\n");
            return {(*requests)++ == 0 ? first : second};
        });
    } else {
        StartServer(tessel::Script::Of("", {{peers::portway::FileAnswer(LinkApproval("A1B2", "0007"))}}));
    }
    child_ = Start({"--script", WriteScript("first", LinkSale(reversed ? LinkStop::Approval : LinkStop::PostingScreen,
                                                                 false, row.card))},
                   "first");
    ASSERT_GT(child_, 0);
    // Killed with the approval kept, or once the posting holds the sale and
    // has settled it.
    const bool reached =
        reversed ? Eventually([this] { return fs::exists(Exchange(".apv")); })
                 : Eventually([this] { return CardTenders().size() == 1 && !fs::exists(Exchange(".apv")); });
    if (!reached) ::kill(child_, SIGKILL);
    ASSERT_TRUE(reached) << Finish(std::exchange(child_, -1), "first").output << "\nthe peer received "
                         << ::testing::PrintToString(host_ ? host_->Arrivals() : link_.Received());
    ::kill(child_, SIGKILL);
    const Run killed = Finish(child_, "first");
    child_ = -1;
    EXPECT_EQ(killed.status, -1) << "the till was killed";
    EXPECT_TRUE(LinkReversals().empty()) << "nothing is reversed before the restart";

    if (row.peerDownFirst) {
        // A start that cannot reach the peer keeps the approval for the next.
        RefusedPort refused;
        ASSERT_GT(refused.port, 0);
        // The web service's confirmation address, or the peer's port.
        const std::string setting = web ? "PellamTestConfirm" : row.portSetting;
        const std::string restore = web     ? service_->Url(web::kTestConfirm)
                                    : host_ ? std::to_string(host_->Port())
                                            : std::to_string(link_.Port());
        SetSetting(setting, web ? "https://localhost:" + std::to_string(refused.port) + web::kTestConfirm
                                    : std::to_string(refused.port));
        const Run down = RunVxpos({"--script", "/dev/null"}, "down");
        EXPECT_EQ(down.status, 0) << down.output;
        EXPECT_EQ(down.output.find("has been reversed"), std::string::npos) << down.output;
        EXPECT_TRUE(fs::exists(Exchange(".apv"))) << "the approval stays\n" << down.output;
        SetSetting(setting, restore);
    }
    if (!row.socket) {
        StartServer(tessel::Script::Of("", {{peers::portway::FileAnswer(LinkApproval("C3D4", "0008"))}}));
    }
    if (host_) host_->SetResult(HostApproval("C3D4", "0008"));
    child_ = Start({"--script", WriteScript("second", LinkSale(LinkStop::Nowhere, reversed, row.card))}, "second");
    ASSERT_GT(child_, 0);
    const Run next = Finish(child_, "second");
    child_ = -1;
    EXPECT_EQ(next.status, 0) << next.output << PeerRequests();
    if (web) {
        // The second sale's copies printed on the register's printer, and
        // the posting's sales receipt after them on the same device.
        const std::string paper = opos::PaperText("Receipt1");
        const std::size_t copy = paper.rfind("*** CARDHOLDER COPY ***");
        ASSERT_NE(copy, std::string::npos) << paper;
        EXPECT_NE(paper.find("Sales Receipt", copy), std::string::npos) << paper;
        EXPECT_EQ(next.output.find("Printer Is Already Open."), std::string::npos) << next.output;
    }

    // The peer takes the start's reversal on its own time.
    if (reversed) {
        EXPECT_TRUE(Eventually([this] { return !LinkReversals().empty(); })) << next.output;
    }
    const std::vector<std::string> reversals = LinkReversals();
    ASSERT_EQ(reversals.size(), reversed ? 1u : 0u) << next.output;
    if (reversed) {
        if (web) {
            EXPECT_NE(reversals.front().find("<ResultID>R1</ResultID><TRecordID>T1</TRecordID><Command>2</Command>"
                                             "<AuthCode>AC1</AuthCode>"),
                      std::string::npos)
                << reversals.front();
        } else if (row.card == LinkCard::Keyed) {
            EXPECT_EQ(reversals.front().rfind("2,A1B2,0007,", 0), 0u) << reversals.front();
        } else {
            EXPECT_EQ(reversals.front(), "2,A1B2,0007,.00");
        }
        EXPECT_NE(next.output.find("has been reversed"), std::string::npos) << next.output;
        EXPECT_NE(next.output.find("XXXXXXXXXXXX1111"), std::string::npos) << "the masked card is shown";
        EXPECT_NE(next.output.find("50.00"), std::string::npos) << "the amount is shown";
    } else {
        EXPECT_EQ(next.output.find("has been reversed"), std::string::npos) << next.output;
    }
    EXPECT_FALSE(fs::exists(Exchange(".apv"))) << "no approval stays pending\n" << next.output;

    const auto tenders = CardTenders();
    ASSERT_EQ(tenders.size(), reversed ? 1u : 2u) << next.output;
    EXPECT_EQ(tenders.back().second, secondAuth) << "the second sale is posted\n" << next.output;
    if (!reversed) {
        EXPECT_EQ(tenders.front().second, firstAuth);
    }

    if (server_) server_->Stop();
    EXPECT_EQ(FilesHolding(root(), {kLinkCard}), std::vector<std::string>{}) << "card data left in the root";
}

INSTANTIATE_TEST_SUITE_P(Modes, UKLinkModeCrashTest, ::testing::ValuesIn(kLinkCrashRows), [](const auto& info) {
    return CaseName(info.param.id);
});

} // namespace
} // namespace vx::eft::testing
