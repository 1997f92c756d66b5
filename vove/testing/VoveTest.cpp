// VoveTest.cpp - the control's test root, records, files and child tills.
#include "vove/testing/VoveTest.h"

#include "platform/files/SystemRoot.h"
#include "platform/files/WindowsPath.h"
#include "platform/registry/Registry.h"
#include "platform/vb/Clock.h"
#include "vove/ConfigStore.h"
#include "vove/ResultCodes.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vx::vove::testing {

namespace {

namespace fs = std::filesystem;

// `text` cut or padded with `fill` to `width`.
std::string Field(const std::string& text, std::size_t width, char fill = ' ') {
    // Cutting and then resizing makes the result exactly `width` long for any text, which the
    // fixed offsets of both records depend on. "0042" at width 6 gains two blanks; "ABCDEF" at
    // width 4 becomes "ABCD".
    std::string out = text.substr(0, width);
    out.resize(width, fill);
    return out;
}

// The key is created when absent, so callers need not prepare the path. The stored size leaves out
// the terminating zero, and so Shared() reads back exactly the text written.
void SetValue(const std::string& path, const std::string& name, const std::string& value) {
    registry::HKEY key = 0;
    ASSERT_EQ(registry::RegCreateKeyEx(registry::HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                                       registry::KEY_ALL_ACCESS, nullptr, &key, nullptr),
              registry::ERROR_SUCCESS);
    ASSERT_EQ(registry::RegSetValueEx(key, name.c_str(), 0, registry::REG_SZ,
                                      reinterpret_cast<const registry::BYTE*>(value.data()),
                                      static_cast<registry::DWORD>(value.size())),
              registry::ERROR_SUCCESS);
    registry::RegCloseKey(key);
}

void RemoveValue(const std::string& path, const std::string& name) {
    registry::HKEY key = 0;
    // A key that does not exist has nothing to remove, so this is no failure; nor is a value that
    // is already absent.
    if (registry::RegOpenKeyEx(registry::HKEY_LOCAL_MACHINE, path.c_str(), 0, registry::KEY_ALL_ACCESS, &key) != 0) {
        return;
    }
    registry::RegDeleteValue(key, name.c_str());
    registry::RegCloseKey(key);
}

} // namespace

// The install folder is joined without a separator, so it must end in a backslash. The result ends
// in one too, and callers append file names directly.
std::string DataFolderOf(const std::string& key) { return std::string(kInstallFolder) + key + "\\"; }

// The fields add up to 274 characters, with type, channel, state and mismatch taking one each.
// HostTest::LogRecords cuts the file by that length, so a changed width here shifts every
// following field and breaks the reading.
std::string LogRecord::Bytes() const {
    std::string r;
    // Store and POS fill offsets 0 to 7, which puts the operation number at offset 8, where
    // HostTest::LogOf looks for it.
    r += Field(store, 4) + Field(pos, 4) + Field(number, 6) + Field("OPER0001", 8);
    r += type;
    r += channel;
    r += state;
    r += Field(date, 8) + Field(time, 6);
    r += 'T';
    r += "2812";
    r += 'E';
    // The card starts at offset 45 and the amount at 64. Both are padded with blanks on the right,
    // so an amount that needs leading zeros must arrive with them.
    r += Field(card, 19) + Field(amount, 12) + "000" + "978";
    r += Field("VISA", 40) + Field("PROCESADOR PRUEBAS", 40);
    r += Field(response, 3) + Field("0000000000123456", 16) + Field(session, 6) + Field(transaction, 6);
    // The adjacent literals join into 14 zeros before the eight blanks are added.
    r += "0000" "0000" "000000" + std::string(8, ' ');
    r += mismatch;
    r += Field("ENTERPR1", 8) + Field("STORE CODE", 15) + Field("TERMINAL", 15) + Field("TICKET", 20);
    return r;
}

// The body is 396 characters: the first two lines fill offsets 0 to 35, the parts below follow at
// the offsets noted beside them, and the state is the last character, at 395.
std::string ResendRecord::Bytes() const {
    std::string r = "010000";
    r += Field(enterprise, 8) + Field(store, 4) + Field(pos, 4) + Field(number, 6) + Field(date, 8);
    r += std::string(16, '0');                   // 36..51
    r += Field(secret, 212);                     // 52..263
    r += std::string(77, ' ');                   // 264..340
    r += "0000";                                 // 341..344: no tagged data
    r += std::string(50, ' ');                   // 345..394
    r += state;
    return r;
}

// The prefix is the body's length in five digits and has to change with the layout of Bytes().
std::string ResendRecord::Entry() const { return "00396" + Bytes(); }

void VoveTest::SetUp() {
    // The base class comes first, so that the registry values below are written into the case's
    // fresh root.
    FreshRootTest::SetUp();
    ::unsetenv("USERNAME");
    ::unsetenv("CLIENTNAME");
    // A fixed date makes the dates and times in records and traces the same on each run. TearDown
    // gives the real clock back.
    SetClock(2027, 3, 3);
    SetShared("path_name", kInstallFolder);
    SetShared("State", "0");
    SetShared("POS_ID", "0042");
    SetShared("Store_ID", "0001");
    // Fixtures that need other settings overwrite them after this, as HostTest does with
    // TraceLevel.
    SeedUserKey(kAllUsers);
}

void VoveTest::SeedUserKey(const std::string& key, const std::string& traceLevel) {
    const std::pair<const char*, std::string> values[] = {
        {"RunningMode", "CLIENT"}, {"PurchasesTMode", "1"}, {"RefundsTMode", "3"}, {"VoidsTMode", "3"},
        {"TraceLevel", traceLevel}, {"HotList", "NO"},     {"OldOperation", "7"}, {"Interface_ID", "01"},
    };
    for (const auto& [name, value] : values) SetUserValue(key, name, value);
}

void VoveTest::TearDown() {
    // The store is ended and destroyed while the fixed clock and the case's root are still in
    // place; the base class's TearDown comes last. A case that never asked for the store has none
    // to end.
    if (datos_) datos_->End();
    datos_.reset();
    vb::UseRealClock();
    FreshRootTest::TearDown();
}

void VoveTest::SetShared(const std::string& name, const std::string& value) { SetValue(kPluginKey, name, value); }

void VoveTest::SetUserValue(const std::string& key, const std::string& name, const std::string& value) {
    SetValue(std::string(kPluginKey) + "\\" + key, name, value);
}

void VoveTest::SetValueUnder(const std::string& path, const std::string& name, const std::string& value) {
    SetValue(path, name, value);
}

void VoveTest::RemoveShared(const std::string& name) { RemoveValue(kPluginKey, name); }

void VoveTest::RemoveUserValue(const std::string& key, const std::string& name) {
    RemoveValue(std::string(kPluginKey) + "\\" + key, name);
}

// An absent key or value gives nullopt, while a value that exists but is empty gives "". The
// buffer holds 512 bytes; a longer value makes the query fail and also reads as nullopt.
std::optional<std::string> VoveTest::Shared(const std::string& name) {
    registry::HKEY key = 0;
    if (registry::RegOpenKeyEx(registry::HKEY_LOCAL_MACHINE, kPluginKey, 0, registry::KEY_READ, &key) != 0) {
        return std::nullopt;
    }
    char buffer[512] = {};
    registry::DWORD size = sizeof buffer;
    const auto status = registry::RegQueryValueEx(key, name.c_str(), nullptr, nullptr,
                                                  reinterpret_cast<registry::BYTE*>(buffer), &size);
    registry::RegCloseKey(key);
    if (status != registry::ERROR_SUCCESS) return std::nullopt;
    // The length comes from the query and not from a terminating zero, so the bytes are returned
    // as stored.
    return std::string(buffer, size);
}

void VoveTest::WriteMessageFile(const std::vector<std::string>& lines) {
    std::string text;
    // Each line gets a Windows line end, and PutFile replaces the whole file, so a second call
    // does not add to the first.
    for (const auto& line : lines) text += line + "\r\n";
    PutFile(std::string(kInstallFolder) + "MSGPE.INI", text);
}

std::string VoveTest::FileBytes(const std::string& windowsPath) {
    std::ifstream in(files::MapPath(windowsPath).host, std::ios::binary);
    // The marker keeps an absent file apart from an empty one, which gives "". Readers such as
    // HostTest::LogRecords test for it before cutting records.
    if (!in) return "<missing>";
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void VoveTest::PutFile(const std::string& windowsPath, const std::string& bytes) {
    const auto host = files::MapPath(windowsPath).host;
    // The folders on the way are created first, since opening a stream does not create them.
    fs::create_directories(host.parent_path());
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool VoveTest::Exists(const std::string& windowsPath) {
    // With the error code overload a failing lookup answers false instead of throwing.
    std::error_code ec;
    return fs::exists(files::MapPath(windowsPath).host, ec);
}

std::filesystem::path VoveTest::HostPath(const std::string& windowsPath) {
    return files::MapPath(windowsPath).host;
}

unsigned VoveTest::ModeOf(const std::string& windowsPath) {
    struct stat st {};
    // A file that cannot be examined gives 0, which a file with no permission bits would give too.
    if (::stat(files::MapPath(windowsPath).host.c_str(), &st) != 0) return 0;
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits: a
    // regular file's 0100640 becomes 0640.
    return st.st_mode & 07777;
}

std::vector<eventlog::EventRecord> VoveTest::Events() { return eventlog::ReadEventLog(); }

std::vector<std::string> VoveTest::EventTexts(const std::string& source) {
    std::vector<std::string> texts;
    for (const auto& event : Events()) {
        // Only events with exactly two strings count, and the second is the text; others from the
        // same source are passed over without notice.
        if (event.source == source && event.strings.size() == 2) texts.push_back(event.strings[1]);
    }
    return texts;
}

void VoveTest::SetClock(int year, int month, int day, int hour, int minute, int second, int ms) {
    // A date serial counts days, so milliseconds are added as a fraction of the 86400000 in a day:
    // 21600000 ms would add 0.25.
    vb::FixClock(vb::Date(vb::MakeDate(year, month, day, hour, minute, second).Serial() + ms / 86400000.0));
}

CDatos& VoveTest::datos() {
    // The store is created on first use, which lets a case change the registry and files
    // beforehand. Later calls return the same store until TearDown.
    if (!datos_) datos_ = std::make_unique<CDatos>();
    return *datos_;
}

// The store's clean flag is kept in the fixture, where HostTest::Open picks it up for TradInit.
int VoveTest::Init() { return datos().Init(clean); }

std::unique_ptr<kernel::testing::ChildProcess> VoveTest::StartTill(
    const char* user, const char* client, std::function<int(kernel::testing::ChildChannel&)> body) {
    // The root is opened again on the same folder before the child is created, so the till works
    // on the case's files.
    files::SystemRoot::Close();
    files::SystemRoot::Open(root());
    // The texts are copied because the child's body captures by value and must not depend on the
    // caller's pointers. The separate flags keep a null, which leaves the variable unset as SetUp
    // left it, apart from an empty name, which sets it to "".
    const std::string userText = user ? user : "";
    const std::string clientText = client ? client : "";
    const bool hasUser = user != nullptr;
    const bool hasClient = client != nullptr;
    return std::make_unique<kernel::testing::ChildProcess>([=](kernel::testing::ChildChannel& channel) {
        // The variables are set inside the child, so the environment of the test process and of
        // other tills stays as it was.
        if (hasUser) ::setenv("USERNAME", userText.c_str(), 1);
        if (hasClient) ::setenv("CLIENTNAME", clientText.c_str(), 1);
        return body(channel);
    });
}

int VoveTest::InitAndHold(kernel::testing::ChildChannel& channel, std::optional<bool> expectClean) {
    CDatos store;
    bool wasClean = false;
    const int code = store.Init(wasClean);
    // The code travels as one letter counted from 200: 200 is sent as 'A', 203 as 'D'. The parent
    // learns the outcome while the store is still held.
    channel.Send(static_cast<char>('A' + (code - 200)));
    // This blocks until the parent sends something, and the store stays open in this process
    // meanwhile, so the parent decides how long the tills overlap.
    channel.Receive();
    store.End();
    // The exit code tells the cases apart: 2 when the store did not open, 3 when its clean flag
    // differs from the expected one, 0 otherwise. Without an expectation the flag is not checked.
    if (code != kDatosOk) return 2;
    if (expectClean && *expectClean != wasClean) return 3;
    return 0;
}

} // namespace vx::vove::testing
