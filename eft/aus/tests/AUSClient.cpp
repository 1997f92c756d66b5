// AUSClient.cpp - the simulated Australian client of the tests (see AUSClient.h).
#include "eft/aus/tests/AUSClient.h"

#include <gtest/gtest.h>

#include <fstream>

#include "eft/session/PopupShared.h"
#include "platform/files/SystemRoot.h"
#include "platform/forms/Clock.h"
#include "platform/kernel/Kernel.h"

namespace vx::eft::testing {

namespace {

// The event of the test's root that lets the client's replies go.
constexpr const char* kReleaseEvent = "AUS_TEST_REPLY_RELEASE";

} // namespace

// The pairs keep their order, since they are appended to the script line one after another.
// AUSHostSaleTest checks the code A1B2C3 and the card masked down to 2346, so a change to AuthCode
// or Pan must be made there too.
const AUSProps kAUSApproved = {{"Success", "1"},       {"ResponseText", "APPROVED"}, {"Pan", "5123456789012346"},
                               {"DateExpiry", "0527"}, {"Date", "010725"},           {"Time", "093000"},
                               {"Caid", "M42"},        {"Catid", "T7"},              {"CardType", "MASTERCARD"},
                               {"TxnRef", "{TxnRef}"}, {"AuthCode", "A1B2C3"}};

AUSClient::AUSClient(const AUSProps& reply) : AUSClient(reply, {}) {}

// Each entry of `before` becomes a line of its own ahead of the transaction event:
// "PrintReceiptEvent Receipt=ABC" gives "DoTransaction event PrintReceiptEvent Receipt=ABC". An
// empty list leaves just the TransactionEvent line.
AUSClient::AUSClient(const AUSProps& reply, const std::vector<std::string>& before) {
    std::string lines;
    for (const std::string& event : before) lines += "DoTransaction event " + event + "\n";
    std::string line = "DoTransaction event TransactionEvent";
    // Names and values are joined with blanks and no quoting, so a value with a blank in it would
    // not stay one word.
    for (const auto& [name, value] : reply) line += " " + name + "=" + value;
    Start(lines + line + "\n");
}

AUSClient::AUSClient(const AUSScript& script) {
    std::string lines;
    for (const std::string& line : script.lines) lines += line + "\n";
    Start(lines);
}

// The script file and the event must both exist before the program starts, because it is handed
// the path of one and the name of the other.
void AUSClient::Start(const std::string& lines) {
    forms::clock::SetVirtual(false);
    const auto script = files::SystemRoot::Path() / "aus-client.script";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the program can read it.
    std::ofstream(script, std::ios::binary) << lines;
    // Manual reset and initially unset: replies are held from the start, and one SetEvent stays in
    // force until Hold resets it.
    release_ = kernel::CreateEvent(nullptr, kernel::TRUE, kernel::FALSE, kReleaseEvent);
    program_.emplace(std::vector<std::string>{"--script", script.string(), "--hold", kReleaseEvent});
}

AUSClient::~AUSClient() {
    // Stopped by hand first, because members are destroyed after this body and the program would
    // otherwise outlive the closing of the handle.
    program_.reset();
    if (release_) kernel::CloseHandle(release_);
}

void AUSClient::Release() {
    ASSERT_NE(release_, nullptr) << "the release event could not be made";
    kernel::SetEvent(release_);
}

void AUSClient::Hold() {
    ASSERT_NE(release_, nullptr) << "the release event could not be made";
    kernel::ResetEvent(release_);
}

forms::Step AUSClient::AwaitResult() {
    return forms::step::Call("await the result", [this] {
        ASSERT_TRUE(quillet::testing::PumpUntil([] { return !Transactions().empty(); }, "the request sent"));
        // The reply is still held at this point, so a finished transaction means the hold did not
        // work.
        EXPECT_FALSE(m_finished) << "the reply came before it was let go";
        Release();
        ASSERT_TRUE(quillet::testing::PumpUntil([] { return m_finished; }, "the transaction's end"))
            << "the client received " << quillet::testing::RecordsOfThePeer().size() << " messages";
    });
}

forms::Step AUSClient::AwaitRequest(const std::string& method, std::size_t count, std::function<bool()> done,
                                    const std::string& what) {
    // The arguments are captured by value because the step runs after this call has returned;
    // `this` is not copied, so the client must outlive the step.
    return forms::step::Call("await " + what, [this, method, count, done, what] {
        // `count` is a total since the client started, not a number of new requests: 2 waits for
        // the second one even if the first was answered long ago.
        ASSERT_TRUE(quillet::testing::PumpUntil([&] { return Requests(method).size() >= count; }, method + " sent"));
        Release();
        ASSERT_TRUE(quillet::testing::PumpUntil(done, what))
            << "the client received " << quillet::testing::RecordsOfThePeer().size() << " messages";
    });
}

std::vector<peers::marlock::ParsedRequest> AUSClient::Transactions() { return Requests("DoTransaction"); }

std::vector<peers::marlock::ParsedRequest> AUSClient::Requests(const std::string& method) {
    std::vector<peers::marlock::ParsedRequest> found;
    for (const auto& record : quillet::testing::RecordsOfThePeer()) {
        peers::marlock::ParsedRequest request = peers::marlock::ParseRequest(record.bytes);
        if (request.method == method) found.push_back(request);
    }
    return found;
}

} // namespace vx::eft::testing
