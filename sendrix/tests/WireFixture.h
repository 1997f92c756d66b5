// WireFixture.h - the fixture of the channel tests: a fresh root on virtual
// time with a scripted operator, the library registered and its databases
// seeded, a recorder of a channel's events, a channel that only records what
// it is given, and readers of the log tables.
//
// Exports: EventRecorder, RecordingChannel, MuteChannel, WireTest.
#pragma once

#include <string>
#include <vector>

#include "platform/ado/Connection.h"
#include "platform/com/MemberTable.h"
#include "platform/com/WithEvents.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"
#include "platform/vb/Object.h"

namespace vx::sendrix::testing {

// What a channel raised, each as "<event>:<argument>", in order.
class EventRecorder {
public:
    explicit EventRecorder(const vb::ObjectRef& channel);
    std::vector<std::string> seen;

private:
    com::WithEvents events_;
};

// A channel that keeps what it is handed: TransactionObject and the texts
// passed to SendString (without SendString when `canSend` is false).
class RecordingChannel : public com::Dispatchable<RecordingChannel> {
public:
    static const com::MemberTable& Members();
    vb::ObjectRef TransactionObject;
    std::vector<std::string> sent;
};
class MuteChannel : public com::Dispatchable<MuteChannel> {
public:
    static const com::MemberTable& Members();
    vb::ObjectRef TransactionObject;
};

class WireTest : public forms::testing::ScriptedOperatorTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The entries of the Errors of `owner`, each without its date and time.
    static std::vector<std::string> Entries(const vb::ObjectRef& owner);
    static vb::ObjectRef Create(const std::string& name);
    // The sale of the cases: account "777", type "pc", modifier " 8", card
    // 4111111111111111 expiring 1228, 7.25 with cash-back 5.
    static vb::ObjectRef Sale();
    // Pumps the loop until `done`.
    static void PumpUntil(const std::function<bool()>& done, const std::string& what);

    // The named columns of the rows `sql` selects in a catalogue, as text
    // ("" for Null).
    std::vector<std::vector<std::string>> Rows(const std::string& catalog, const std::string& sql,
                                               const std::vector<std::string>& columns);
    // Runs `sql` on a catalogue (for writing fixture rows).
    void Run(const std::string& catalog, const std::string& sql);
    // Runs SQLite's own `sql` on a data source ("EFTReports"), for triggers.
    static void RunNative(const std::string& dataSource, const std::string& sql);
    // A Socket channel connected from 127.0.0.1 to the loopback `port`.
    static vb::ObjectRef ConnectedSocket(int port);
};

} // namespace vx::sendrix::testing
