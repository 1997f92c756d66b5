// WireFixture.cpp - the channel tests' fixture.
#include "sendrix/tests/WireFixture.h"

#include <regex>

#include "platform/com/LateBinding.h"
#include "platform/forms/MessageQueue.h"
#include "platform/odbc/OdbcConnection.h"
#include "platform/vb/Locale.h"
#include "platform/vb/Variant.h"
#include "sendrix/RecordsetFields.h"
#include "sendrix/testing/LibrarySeed.h"
#include "sendrix/testing/SendrixTest.h"

namespace vx::sendrix::testing {

namespace {

// The recorder subscribes to exactly these names, spelled as the channel raises them. An event
// missing from this list would go unrecorded without any sign.
constexpr const char* kEvents[] = {"TransactionRecived", "TransactionStatusUpdate", "AccountListRecived",
                                   "CLKRecived",         "GUIDCheckRecived",        "SetLiveRecived",
                                   "IINFilesRecived",    "FailedToConnect",         "SSLError"};

} // namespace

EventRecorder::EventRecorder(const vb::ObjectRef& channel) {
    for (const char* name : kEvents) {
        const std::string event = name;
        // The handler keeps `this`, so the recorder must stay at its address while it is
        // connected; `event` is copied because each handler needs its own name. args[0] is read
        // without a test, so every event listed has to carry an argument.
        events_.On(event, [this, event](std::span<vb::Variant> args) {
            seen.push_back(event + ":" + vb::CStr(args[0]));
        });
    }
    // Connected last, when all handlers are in place.
    events_.Set(channel);
}

// The table is built on the first call and shared by all instances. SendString sends nothing: it
// appends the text to `sent`, where a test can read the messages in order.
const com::MemberTable& RecordingChannel::Members() {
    static const com::MemberTable table =
        com::MemberTableBuilder<RecordingChannel>("RecordingChannel")
            .Property("TransactionObject", &RecordingChannel::TransactionObject)
            .Sub("SendString", {com::ByRef(com::ArgType::String, "StringToSend")},
                 [](RecordingChannel& self, std::span<vb::Variant> a) { self.sent.push_back(vb::CStr(a[0])); })
            .Build();
    return table;
}

// SendString is left out of this table, so a late-bound call to it finds no such member. That is
// the whole difference from RecordingChannel.
const com::MemberTable& MuteChannel::Members() {
    static const com::MemberTable table = com::MemberTableBuilder<MuteChannel>("MuteChannel")
                                              .Property("TransactionObject", &MuteChannel::TransactionObject)
                                              .Build();
    return table;
}

// The order matters: the library is registered before anything creates its objects, and the GUID
// row needs the seeded catalogue. The locale is fixed so that dates and amounts turned into text
// do not depend on the machine.
void WireTest::SetUp() {
    ScriptedOperatorTest::SetUp();
    vb::ApplyLocaleProfile("en-GB");
    // A failed ASSERT leaves SetUp at once, so nothing is seeded for a library that is not
    // registered.
    ASSERT_EQ(RegisterLibraryModule(), com::S_OK) << "the library's module does not register";
    SeedLibraryRoot();
    Run("EFTInfo", "INSERT INTO mSelvaneData (GUID) VALUES ('{7D1C0A52-0F3B-4E8D-A6B1-2C9E4F60A7B3}')");
}

void WireTest::TearDown() {
    // The queue belongs to the thread and not to the fixture, so a timer left running could still
    // fire in a later test.
    forms::ThreadQueue::Current().KillTimers(0);
    ScriptedOperatorTest::TearDown();
}

std::vector<std::string> WireTest::Entries(const vb::ObjectRef& owner) {
    // Cuts the 19 characters of date, comma and time at the start and leaves the comma after them,
    // so expected texts begin with ",". An entry without such a stamp stays as it is.
    static const std::regex stamp(R"(^\d\d/\d\d/\d{4},\d\d:\d\d:\d\d)");
    std::vector<std::string> entries;
    vb::ObjectRef list = com::Get(owner, "Errors").GetObject();
    const std::int32_t count = vb::CLng(com::Get(list, "NumOfErrors"));
    // GetError counts from 1, so the last index is the count itself.
    for (std::int32_t i = 1; i <= count; ++i)
        entries.push_back(std::regex_replace(vb::CStr(com::Call(list, "GetError", i)), stamp, ""));
    return entries;
}

vb::ObjectRef WireTest::Create(const std::string& name) {
    return CreateLibraryObject(name);
}

// Only fills properties; nothing is validated or sent. The type stays in lower case and the
// modifier keeps its leading blank, so a test can see what the channel makes of them.
vb::ObjectRef WireTest::Sale() {
    vb::ObjectRef sale = Create("Transaction");
    com::Let(sale, "AccountNumber", "777");
    com::Let(sale, "TxnType", "pc");
    com::Let(sale, "Modifier", " 8");
    com::Let(sale, "PAN", "4111111111111111");
    com::Let(sale, "Expiry", "1228");
    com::Let(sale, "TxnValue", 7.25);
    com::Let(sale, "Cashback", 5);
    return sale;
}

void WireTest::PumpUntil(const std::function<bool()>& done, const std::string& what) {
    forms::ThreadQueue::Current().PumpUntil(done, what);
}

// Each call opens its own connection. The rows come in the order `sql` gives them, so a test
// comparing several needs an ORDER BY. No rows give an empty result.
std::vector<std::vector<std::string>> WireTest::Rows(const std::string& catalog, const std::string& sql,
                                                     const std::vector<std::string>& columns) {
    auto connection = OpenCatalog(catalog);
    auto rows = connection->Execute(sql);
    std::vector<std::vector<std::string>> out;
    for (; !rows->EOF(); rows->MoveNext()) {
        std::vector<std::string> row;
        for (const std::string& column : columns) row.push_back(FieldTextOrEmpty(rows, column));
        out.push_back(row);
    }
    return out;
}

void WireTest::Run(const std::string& catalog, const std::string& sql) {
    OpenCatalog(catalog)->Execute(sql);
}

// Takes the name of a data source, not of a catalogue as Run does, and logs in over ODBC itself.
void WireTest::RunNative(const std::string& dataSource, const std::string& sql) {
    odbc::OdbcConnection connection;
    connection.Connect(dataSource, "sa", kDatabasePassword);
    connection.Execute(sql);
    connection.Disconnect();
}

vb::ObjectRef WireTest::ConnectedSocket(int port) {
    vb::ObjectRef socket = Create("Socket");
    com::Let(socket, "LocalIPAddress", "127.0.0.1");
    // The cast keeps the low 16 bits with a sign: 8080 stays 8080, while 50000 arrives as -15536.
    com::Call(socket, "Connect", "127.0.0.1", static_cast<std::int16_t>(port));
    // A refused connection shows up here as entries. The socket is returned all the same, as
    // EXPECT does not stop the test.
    EXPECT_EQ(Entries(socket), std::vector<std::string>{});
    return socket;
}

} // namespace vx::sendrix::testing
