// VoveTest.h - test support for the control's tests: a fresh system root
// with the plug-in's registry keys, a data store of the test, builders of
// the log and resend records, the event log read back, and child tills.
//
// Exports: VoveTest, LogRecord, ResendRecord, kInstallFolder, DataFolderOf.
//
// The root of each case holds the plug-in's key (kPluginKey) with path_name
// kInstallFolder, the shared values State "0", POS_ID "0042" and Store_ID
// "0001", and the "All Users" subkey seeded by SeedUserKey. The wall clock is
// fixed at 3 March 2027 09:00:00, and USERNAME and CLIENTNAME are unset in
// the test process: a per-user key is set in a child till (StartTill).
#pragma once

#include "platform/eventlog/EventLog.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/kernel/testing/ChildProcess.h"
#include "vove/CDatos.h"

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vx::vove::testing {

inline constexpr const char* kInstallFolder = "C:\\Vivored\\PE\\";

// The data folder of a user key: kInstallFolder + key + "\".
std::string DataFolderOf(const std::string& key);

// A 274-byte operation log record, blank or zero filled as the log keeps it.
struct LogRecord {
    std::string store = "0001";
    std::string pos = "0042";
    std::string number = "000001";
    char type = 'V';
    char channel = 'O';
    char state = 'R';
    std::string date = "03032027";
    std::string time = "090000";
    std::string card = "************0119";
    std::string amount = "000000001000";
    std::string response = "000";
    std::string session = "000123";
    std::string transaction = "000456";
    char mismatch = '0';
    std::string Bytes() const;
};

// A 396-byte resend record: the request with its state in the last byte.
struct ResendRecord {
    std::string enterprise = "ENTERPR1";
    std::string store = "0001";
    std::string pos = "0042";
    std::string number = "000001";
    std::string date = "03032027";
    // Bytes 52..263: card number, stripe data, expiry and PIN block.
    std::string secret = "4000123412341234=28121011234567890123";
    char state = '0';
    std::string Bytes() const;
    // "00396" + Bytes(): one entry of the table file.
    std::string Entry() const;
};

class VoveTest : public files::testing::FreshRootTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Registry values of the plug-in: the base key, and a subkey of it.
    static void SetShared(const std::string& name, const std::string& value);
    // Gives a user key's subkey every value Init reads, as an installation
    // does: RunningMode "CLIENT", the treatment modes 1, 3 and 3, TraceLevel
    // `traceLevel`, HotList "NO", OldOperation "7" and Interface_ID "01".
    static void SeedUserKey(const std::string& key, const std::string& traceLevel = "0");
    static void SetUserValue(const std::string& key, const std::string& name, const std::string& value);
    // A value under any key path of HKEY_LOCAL_MACHINE.
    static void SetValueUnder(const std::string& path, const std::string& name, const std::string& value);
    static void RemoveShared(const std::string& name);
    static void RemoveUserValue(const std::string& key, const std::string& name);
    static std::optional<std::string> Shared(const std::string& name);

    // Writes MSGPE.INI in the installation folder, each line ended by CR LF.
    static void WriteMessageFile(const std::vector<std::string>& lines);

    // Bytes of a file at a Windows path ("<missing>" when there is none), and
    // writing them (folders made).
    static std::string FileBytes(const std::string& windowsPath);
    static void PutFile(const std::string& windowsPath, const std::string& bytes);
    static bool Exists(const std::string& windowsPath);
    // The host path of a Windows path in the root.
    static std::filesystem::path HostPath(const std::string& windowsPath);
    // The permission bits of a file or folder at a Windows path.
    static unsigned ModeOf(const std::string& windowsPath);

    // The event log: every report, and the texts (second string) of a source.
    static std::vector<eventlog::EventRecord> Events();
    static std::vector<std::string> EventTexts(const std::string& source);

    // Fixes the wall clock.
    static void SetClock(int year, int month, int day, int hour = 9, int minute = 0, int second = 0, int ms = 0);

    // The test's own data store (not the process's one), made on first use;
    // Init runs it with `clean` receiving the clean-close flag.
    CDatos& datos();
    int Init();
    bool clean = false;

    // Starts a till in a child process with USERNAME and CLIENTNAME set as
    // given (null: unset), which then runs `body`. The test process must not
    // hold a store open: the root is opened anew first, so that no registry
    // connection or kernel object is shared across the fork.
    std::unique_ptr<kernel::testing::ChildProcess> StartTill(const char* user, const char* client,
                                                             std::function<int(kernel::testing::ChildChannel&)> body);

    // The usual child body: Init, send 'A' + (code - 200), wait for any
    // message, End, and exit with 0 when Init gave 200 and the clean flag
    // matched `expectClean` (when given).
    static int InitAndHold(kernel::testing::ChildChannel& channel, std::optional<bool> expectClean = std::nullopt);

    // A result code sent as one character by InitAndHold.
    static int CodeOf(char message) { return 200 + (message - 'A'); }

private:
    std::unique_ptr<CDatos> datos_;
};

} // namespace vx::vove::testing
