// HostTest.h - test support for the translator and the host link: the
// simulated host service on threads, the plug-in's host settings, the
// message file of result texts, an open translator, and the transaction
// record as the interpreter fills it.
//
// Exports: HostTest, AdvanceTime, AdvanceWhen, kMessageTexts, TextOf, PurchaseRecord,
// SetField.
//
// Each case has the root of VoveTest with trace level 3, the counter
// Common/Eps_Rn at "000400" (Limit_Eps "999999"), MSGPE.INI with the texts
// of kMessageTexts, and three simulated hosts of which only A is
// configured (Communications/ServerA and ServerPortA). TimeOnLine and
// TimeOffLine are 5 s. The monotonic clock the host link keeps its budget
// on stands still until a case moves it (AdvanceTime, AdvanceWhen): a host's
// time runs out when the case says, never by waiting. A case stuck for 30 s
// sees it move on again, so that it fails instead of hanging.
#pragma once

#include "peers/vivored/VivoredServer.h"
#include "vove/Communications.h"
#include "vove/HostRecords.h"
#include "vove/ResultCodes.h"
#include "vove/Translator.h"
#include "vove/testing/VoveTest.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <utility>
#include <vector>

namespace vx::vove::testing {

// The result texts of MSGPE.INI: code and text.
extern const std::vector<std::pair<std::string, std::string>> kMessageTexts;
// The text of a code in kMessageTexts.
std::string TextOf(const std::string& code);

// The purchase the interpreter hands over: CREDIT, manual, card
// 4512345678901234 expiring 1228, 52.50 EUR with a 2.50 tip, ticket "A-77",
// enterprise 12345678, store 0042, POS 0007, operator 00000012, EPS 000318.
SENDRECVMESSAGE PurchaseRecord();

template <std::size_t N>
void SetField(char (&field)[N], const std::string& text) {
    std::fill(field, field + N, '\0');
    text.copy(field, N - 1);
}

// Moves the monotonic clock of a HostTest case on.
void AdvanceTime(std::chrono::milliseconds by);

// On a thread of its own: once `ready` (a bounded wait on a peer) answers
// true, moves the test's monotonic clock on by `by`; joined at the end of
// the scope. A call the case makes meanwhile meets its time-out at once.
class AdvanceWhen {
public:
    AdvanceWhen(std::function<bool()> ready, std::chrono::milliseconds by);
    ~AdvanceWhen();
    AdvanceWhen(const AdvanceWhen&) = delete;
    AdvanceWhen& operator=(const AdvanceWhen&) = delete;

private:
    std::thread thread_;
};

class HostTest : public VoveTest {
protected:
    void SetUp() override;
    void TearDown() override;

    peers::vivored::VivoredServer& host() { return *host_; }
    // Configures hosts by letters ("AB", "B"), each at its peer's port.
    static void UseHosts(const std::string& letters, peers::vivored::VivoredServer& server);
    void UseHosts(const std::string& letters) { UseHosts(letters, *host_); }
    static void SetSetting(const std::string& name, const std::string& value) {
        SetUserValue(kAllUsers, name, value);
    }

    // Opens the data store and the translator; the translator's code.
    int Open();
    Translator& translator() { return translator_; }
    Communications& com() { return com_; }
    // Issues an operation number for a record the test fills itself.
    void Issue(const std::string& number) { datos().InsertLogOperation(number.c_str()); }
    // Runs a transaction as the interpreter does.
    int Solve(SENDRECVMESSAGE& m) { return translator_.Solve(m); }

    // Files of the data folder.
    static std::string Folder() { return DataFolderOf(kAllUsers); }
    static std::string LogFile() { return FileBytes(Folder() + "LOGOPEPE.DAT"); }
    static std::string ResendFile() { return FileBytes(Folder() + "REENVIOSPE.DAT"); }
    // The 274-byte log records and the 396-byte resend records, in file order.
    static std::vector<std::string> LogRecords();
    static std::vector<std::string> ResendRecords();
    // The log record of an operation number ("" when none).
    static std::string LogOf(const std::string& number);
    // A trace file of the data store by its base name ("traduPE.tra").
    std::string TraceOf(const char* base);
    // Every line of a trace file, without time stamp, thread and level.
    std::vector<std::string> TraceLines(const char* base);
    // The lines of a trace file's bytes, without time stamp, thread and level.
    static std::vector<std::string> SplitTraceLines(const std::string& bytes);

private:
    std::unique_ptr<peers::vivored::VivoredServer> host_;
    Communications com_;
    Translator translator_;
    bool open_ = false;
};

} // namespace vx::vove::testing
