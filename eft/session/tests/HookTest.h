// HookTest.h - the fixture of the host hook tests: the sample store with the
// add-in's tables and settings as its administrator leaves them (a classic
// "ZIVA" till, register 7), the recording neighbours registered under the
// add-in's class names, and a running host whose session and hook runner
// call the hooks by ProgID as the host does.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "eft/data/tests/AddInDatabaseTest.h"
#include "eft/data/tests/RecordingNeighbours.h"
#include "host/PosHost.h"

namespace vx::eft::testing {

class HookTest : public AddInDatabaseTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a value of the add-in key "SOFTWARE\Zarezuzedu\Vx Tender".
    static void Set(const std::string& name, const std::string& value);
    // Reads a value of the add-in key (none when missing).
    static std::optional<std::string> Setting(const std::string& name);
    // Registers the neighbours again, `missing` ones not creatable, `real`
    // ones left to the add-in's own classes.
    void Neighbours(const std::vector<std::string>& missing, const std::vector<std::string>& real = {});

    // Calls Process of a new `progId` object through the host's hook runner
    // with the host's session (or Nothing), as a hook of `type`.
    bool Hook(const std::string& progId, int type, bool withSession = true);
    // The host's last recorded call error ("" when the call itself worked).
    std::string LastHookError();
    // The prompts of every box shown so far.
    static std::vector<std::string> Prompts();

    host::PosHost& Host() { return *host_; }

private:
    std::unique_ptr<RecordingNeighbours> neighbours_;
    std::unique_ptr<host::PosHost> host_;
};

} // namespace vx::eft::testing
