// SADrovanExchTest.h - the fixtures of the South-African exchange tests: a
// running host with a sale, the simulated agent on its socket with the
// proxy settings pointing at it, a shared and a per-run exchange object, and
// (SADrovanReceiptTest) the register's receipt printers.
#pragma once


#include <filesystem>
#include <fstream>
#include <map>

#include "eft/data/clsDatabase.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/CardAuth.h"
#include "eft/session/modSessionHooks.h"
#include "eft/session/tests/HostSaleTest.h"
#include "eft/shared/ProviderPopup.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsLog.h"
#include "eft/shared/clsTranslate.h"
#include "eft/south_africa/DrovanApi.h"
#include "eft/south_africa/clsSADrovanConfig.h"
#include "eft/south_africa/clsSADrovanExch.h"
#include "eft/south_africa/frmSetCardSkim.h"
#include "host/HostDatabase.h"
#include "peers/sa_agent/SaAgent.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/com/WithEvents.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/MsgBox.h"
#include "platform/opos/Devices.h"
#include "platform/opos/OPOSPOSPrinter.h"
#include "platform/opos/Spool.h"
#include "platform/vb/Locale.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"
#include "utility/tests/LogTest.h"

namespace vx::eft::testing {

using peers::sa_agent::Reaction;
using peers::sa_agent::SaAgent;
using V = vb::Variant;
namespace step = forms::step;

// The runtime support's base listing (every key its start reads).
struct BaseListing : utility::testing::LogTest {
    using LogTest::Listing;
};

inline constexpr const char* kNotConfigured = "Interface not configured";

// A receipt text as the agent sends it: hexadecimal digits.
inline std::string Hex(const std::string& text) {
    static const char* const kDigits = "0123456789ABCDEF";
    std::string hex;
    for (const unsigned char c : text) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

// "system.dna" in the Windows current directory: the shipped proxy settings
// with the agent tag on the simulated agent's `port`, and the proxy's wait
// for each answer `timeoutMs` long (0: the shipped one). With `logAll` the
// libraries write every level of their log to "system.log", "system.upl"
// and the shared logger buffer, as a till logging in full would.
inline void WriteProxyConfiguration(std::uint16_t port, unsigned timeoutMs = 0, bool logAll = false) {
    std::ifstream file(FTBROKER_LISTING);
    std::string listing, line;
    while (std::getline(file, line)) {
        if (line.rfind("agent.port_number ", 0) == 0) line = "agent.port_number unsigned = " + std::to_string(port);
        if (timeoutMs != 0 && line.rfind("ftbroker.receive_ms_timeout ", 0) == 0)
            line = "ftbroker.receive_ms_timeout unsigned = " + std::to_string(timeoutMs);
        listing += line + "\n";
    }
    ASSERT_NE(listing.find("agent.host_address"), std::string::npos) << "no listing at " << FTBROKER_LISTING;
    listing += std::string("rc_translation.brief.FT_NOT_CONFIGURED string length 40 = ") + kNotConfigured + "\n" +
               "rc_translation.brief.FT_DOCUMENT_PRINT_FAILED string length 40 = Printing failed\n" +
               "rc_translation.brief.FT_UNSUPPORTED string length 40 = Not supported\n";
    std::map<std::string, int> switches{{"logging.log_to_stderr", 0}};
    if (logAll) {
        for (const char* sink : {"logging.log_to_file", "logging.log_to_upload_file", "logging.log_to_buffer"})
            switches[sink] = 1;
        for (int level = 1; level <= 4; ++level) {
            switches["logging.show_level_" + std::to_string(level)] = 1;
            switches["logging.upload_level_" + std::to_string(level)] = 1;
        }
    }
    const std::string all = BaseListing::Listing(switches, listing);
    const auto result = utility::testing::RunVxdna(all, files::MapPath(".\\system.dna").host,
                                                   files::MapPath("C:\\").host,
                                                   {"--id", "TESTDNA", "--date", "2026-12-16 08:00:00"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
}

// The lines the agent received, in order, without their line feeds.
inline std::vector<std::string> AgentRequests(const SaAgent& agent) {
    std::vector<std::string> lines;
    for (const auto& received : agent.Lines()) {
        std::string line = received.line;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

class SADrovanExchTest : public HostSaleTest {
protected:
    void SetUp() override {
        HostSaleTest::SetUp();
        if (HasFatalFailure()) return;
        vb::ApplyLocaleProfile("en-GB");
        gobjLog = vb::MakeObject<clsLog>();
        gobjLog->Enabled(true);
        gobjLog->CreateLogFile("", "");
        gobjTranslate = vb::MakeObject<clsTranslate>();
        gLocalSettings.gstrDeviceTimeOut = "45";
        gstrMotsValue = "False";
        gobjDrovanConfig = com::CreateObject(kSADrovanConfigProgId);
        agent_ = std::make_unique<SaAgent>();
        CompileConfiguration();
        if (HasFatalFailure()) return;
        gobjDrovanExch = com::CreateObject(kSADrovanExchProgId);
        exch_ = com::CreateObject(kSADrovanExchProgId);
        ASSERT_TRUE(exch_);
    }
    void TearDown() override {
        exch_ = nullptr;
        gobjDrovanExch = nullptr;
        gobjDrovanConfig = nullptr;
        gflagGiftCardBalance = false;
        gflagGiftCardLoad = false;
        gdblGiftCardBalance = 0;
        gblnBalanceAgain = false;
        udtDrvExpiry = {};
        frmSetCardSkim::strLastFour().clear();
        HostSaleTest::TearDown();
        agent_.reset();
    }

    void CompileConfiguration() { WriteProxyConfiguration(agent_->Port()); }

    // The agent's answer to every request named `name`.
    void Reply(const std::string& name, const std::string& reply) {
        Reaction reaction;
        reaction.reply = reply;
        agent_->On(name, {reaction});
    }
    std::vector<std::string> Requests() const { return AgentRequests(*agent_); }
    bool Step(const char* name) { return vb::CBool(com::Call(exch_, name)); }
    V Shared(const char* name) { return com::Get(gobjDrovanExch, name); }
    clsSADrovanExch& Exchange() { return *dynamic_cast<clsSADrovanExch*>(exch_.Get()); }
    bool Logged(const std::string& line) {
        const auto lines = LogLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // Opens a transaction that the agent gives `handle`.
    void Open(std::int32_t handle) {
        Reply("ft2_open_transaction", "!|ft2_open_transaction|0|" + std::to_string(handle) + "|");
        ASSERT_TRUE(Step("DrvOpenTransaction"));
    }

    std::unique_ptr<SaAgent> agent_;
    vb::ObjectRef exch_;
};


// The register's printers: printer 1 and 2 by name and type (0 OPOS, 1
// Windows), printing enabled, their switches on; the host restarted on them.
class SADrovanReceiptTest : public SADrovanExchTest {
protected:
    static constexpr const char* kOpos1 = "SAReceipt1";
    static constexpr const char* kOpos2 = "SAReceipt2";
    void SetUp() override {
        SADrovanExchTest::SetUp();
        if (HasFatalFailure()) return;
        gobjDatabase = vb::MakeObject<clsDatabase>();
        ASSERT_TRUE(gobjDatabase->ConnectionSuccessful(V(host::HostConnectionSettings{}.ConnectionString())));
        ASSERT_TRUE(opos::RegisterDevice("POSPrinter", kOpos1));
        ASSERT_TRUE(opos::RegisterDevice("POSPrinter", kOpos2));
        Store("ABCDEFGH", "Main Road", "Cape Town", "WC", "8001", "");
        Printers(kOpos1, 0, kOpos2, 0);
        gstrPrinter1Value = "True";
        gstrPrinter2Value = "False";
        com::Let(exch_, "intRctNo", std::int16_t{1});
    }
    void TearDown() override {
        gflagGiftCardBalance = false;
        SADrovanExchTest::TearDown();
    }
    void Store(const std::string& name, const std::string& address, const std::string& city, const std::string& state,
               const std::string& zip, const std::string& phone) {
        Run("UPDATE Configuration SET StoreName = ?, StoreAddress1 = ?, StoreCity = ?, StoreState = ?, StoreZip = ?, "
            "StorePhone = ?",
            {V(name), V(address), V(city), V(state), V(zip), V(phone)});
    }
    void Printers(const std::string& name1, int type1, const std::string& name2, int type2) {
        Run("UPDATE Register SET Printer1Name = ?, Printer1Type = ?, Printer1Options = 2, Printer2Name = ?, "
            "Printer2Type = ?, Printer2Options = 2 WHERE ID = 7",
            {V(name1), V(type1), V(name2), V(type2)});
        StartHost();
    }
    // The texts that reached paper on an OPOS printer, with their stations,
    // and its cuts.
    static std::vector<std::string> Paper(const std::string& printer) {
        std::vector<std::string> paper;
        for (const opos::SpoolRecord& r : opos::ReadSpool(printer)) {
            if (r.kind != "opos") continue;
            if (r.op == "text") paper.push_back(std::to_string(r.Number("station")) + ":" + r.Text("data"));
            if (r.op == "cut") paper.push_back("cut " + std::to_string(r.Number("percentage")));
        }
        return paper;
    }
    static std::string Header() {
        return std::string(18, ' ') + "ABCDEFGH\r\n" + std::string(17, ' ') + "Main Road\r\n" + std::string(13, ' ') +
               "Cape Town, WC  8001\r\n" + " ";
    }
    static std::string Copy(const std::string& body) {
        return Header() + body + "\r\n\r\n\r\n\r\n\r\n" + "\r\n";
    }
};


} // namespace vx::eft::testing
