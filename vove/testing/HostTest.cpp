// HostTest.cpp - the translator's test root, hosts and records.
#include "vove/testing/HostTest.h"

#include "platform/vb/Clock.h"
#include "vove/ResultCodes.h"
#include "vove/TraceWriter.h"

#include <gtest/gtest.h>

#include <atomic>

namespace vx::vove::testing {

namespace {

// Real time a case may use before the held clock starts to run again.
constexpr std::chrono::seconds kStuck{30};
// Atomic because the thread of an AdvanceWhen adds to it while other threads read the clock.
std::atomic<long long> gAdvancedMs{0};

} // namespace

// The condition runs on the new thread, so what it captures by reference must outlive this object.
// When it answers false the clock is not moved, and the failure is recorded instead.
AdvanceWhen::AdvanceWhen(std::function<bool()> ready, std::chrono::milliseconds by)
    : thread_([ready = std::move(ready), by] {
          if (ready()) {
              AdvanceTime(by);
          } else {
              ADD_FAILURE() << "the peer never reached the step the clock waited for";
          }
      }) {}

// The join waits for the condition to return, so an unbounded condition would hang the case here.
AdvanceWhen::~AdvanceWhen() { thread_.join(); }

// Moves add up: two calls of 3 s put the clock 6 s on. SetUp sets the sum back to zero.
void AdvanceTime(std::chrono::milliseconds by) { gAdvancedMs += by.count(); }

const std::vector<std::pair<std::string, std::string>> kMessageTexts = {
    {"000", "OPERACION AUTORIZADA"},      {"020", "AUTORIZADA CON AVISO"},
    {"190", "DENEGADA POR EL EMISOR"},    {"500", "AUTORIZADA SIN CONEXION"},
    {"501", "ERROR EN LA OPERACION"},     {"521", "APROBADA LOCALMENTE"},
    {"525", "TIPO DE TARJETA NO ADMITIDO"}, {"526", "DENEGADA LOCALMENTE"},
    {"560", "SUPERA EL LIMITE SIN CONEXION"},
};

std::string TextOf(const std::string& code) {
    for (const auto& [key, text] : kMessageTexts) {
        if (key == code) return text;
    }
    return "";
}

SENDRECVMESSAGE PurchaseRecord() {
    // The record starts zeroed, so members not set below are zero or empty. Amounts are in
    // hundredths: 5250 is 52.50 and the tip of 250 is 2.50.
    SENDRECVMESSAGE m{};
    SetField(m.TRA, "TRANS_TYPE_PURCHASE");
    SetField(m.TTY, "CREDIT");
    SetField(m.REA, "READ_TYPE_MANUAL");
    SetField(m.CNU, "4512345678901234");
    SetField(m.CEX, "1228");
    m.AMO = 5250;
    m.TIP = 250;
    m.LOC = 10000;
    m.TOT = 50000;
    SetField(m.CUR, "EUR");
    SetField(m.INS, "000000");
    SetField(m.TIC, "A-77");
    SetField(m.EMP, "12345678");
    SetField(m.STO, "0042");
    SetField(m.POS, "0007");
    SetField(m.OPE, "00000012");
    SetField(m.EPS, "000318");
    return m;
}

void HostTest::SetUp() {
    VoveTest::SetUp();
    gAdvancedMs = 0;
    const auto base = vb::MonotonicClock::now();
    // With 5 s advanced, the clock reads base + 5 s after 10 s of real time, since nothing counts
    // below kStuck. After 42 s it reads base + 17 s, the 5 s plus the 12 s beyond the limit.
    vb::SetMonotonicSource([base] {
        const auto real = vb::MonotonicClock::now() - base;
        const auto stuck = real > kStuck ? real - kStuck : vb::MonotonicClock::duration::zero();
        return base + std::chrono::milliseconds(gAdvancedMs.load()) + stuck;
    });
    SetSetting("TraceLevel", "3");
    SetSetting("Limit_Eps", "999999");
    SetShared("Eps_Rn", "000400");
    SetSetting("TimeOnLine", "5");
    SetSetting("TimeOffLine", "5");
    std::vector<std::string> lines = {"[Error]"};
    for (const auto& [code, text] : kMessageTexts) lines.push_back(code + "=" + text);
    WriteMessageFile(lines);
    // The peers come first because UseHosts writes the ports they listen on.
    host_ = std::make_unique<peers::vivored::VivoredServer>(3);
    UseHosts("A");
}

void HostTest::TearDown() {
    // The translator is ended only if TradInit succeeded, and while the simulated hosts and the
    // data store it points to still exist; the base class ends the store afterwards.
    if (open_) translator_.EndTraductor();
    host_.reset();
    vb::SetMonotonicSource(nullptr);
    VoveTest::TearDown();
}

void HostTest::UseHosts(const std::string& letters, peers::vivored::VivoredServer& server) {
    for (const char letter : std::string("ABC")) {
        const std::string server_key = std::string("Server") + letter;
        const std::string port_key = std::string("ServerPort") + letter;
        if (letters.find(letter) == std::string::npos) {
            // Hosts not named lose both values, so a later call replaces the earlier choice. After
            // "AB", a call with "B" removes ServerA and ServerPortA and writes B again.
            RemoveUserValue(kAllUsers, server_key);
            RemoveUserValue(kAllUsers, port_key);
        } else {
            SetSetting(server_key, "127.0.0.1");
            SetSetting(port_key, std::to_string(server.Port(letter)));
        }
    }
}

int HostTest::Open() {
    // A store that does not open gives -1, which keeps that failure apart from the translator's
    // own codes.
    if (Init() != kDatosOk) return -1;
    // The translator is handed pointers to the store and to com_, so both must stay alive until
    // EndTraductor.
    const int code = translator_.TradInit(clean, &datos(), &com_);
    open_ = code == kTradOk;
    return code;
}

std::vector<std::string> HostTest::LogRecords() {
    const std::string bytes = LogFile();
    std::vector<std::string> out;
    if (bytes == "<missing>") return out;
    // Each record takes 275 bytes in the file, 274 of content and one that is dropped. An
    // incomplete tail is ignored: 600 bytes give two records.
    for (std::size_t at = 0; at + 275 <= bytes.size(); at += 275) out.push_back(bytes.substr(at, 274));
    return out;
}

std::vector<std::string> HostTest::ResendRecords() {
    const std::string bytes = ResendFile();
    std::vector<std::string> out;
    if (bytes == "<missing>") return out;
    // An entry is a five-character length and 396 bytes of record, the form ResendRecord::Entry
    // builds; the length is skipped.
    for (std::size_t at = 0; at + 401 <= bytes.size(); at += 401) out.push_back(bytes.substr(at + 5, 396));
    return out;
}

std::string HostTest::LogOf(const std::string& number) {
    for (const auto& record : LogRecords()) {
        // The operation number follows four characters of store and four of POS. It must be given
        // with all six digits, since a shorter text never matches; the first matching record wins.
        if (record.compare(8, 6, number) == 0) return record;
    }
    return "";
}

std::string HostTest::TraceOf(const char* base) {
    return FileBytes(datos().Writer()->FileName(TraceSlotOf(base)));
}

std::vector<std::string> HostTest::TraceLines(const char* base) { return SplitTraceLines(TraceOf(base)); }

std::vector<std::string> HostTest::SplitTraceLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find("\r\n", at);
        // A last line without its line end is still kept, and the step of two below then passes
        // the end and stops the loop.
        if (end == std::string::npos) end = bytes.size();
        const std::string line = bytes.substr(at, end - at);
        // "HH:MM:SS.mmm TTTT L text"
        std::size_t text = line.find(' ');
        // The text starts after the third blank: "10:15:30.123 0042 3 ready" gives "ready". The
        // checks are needed because adding 1 to npos wraps to 0 and would restart the search; a
        // line with fewer blanks is kept whole.
        if (text != std::string::npos) text = line.find(' ', text + 1);
        if (text != std::string::npos) text = line.find(' ', text + 1);
        lines.push_back(text == std::string::npos ? line : line.substr(text + 1));
        at = end + 2;
    }
    return lines;
}

} // namespace vx::vove::testing
