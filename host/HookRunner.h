// HookRunner.h - calling the add-in at the host's moments: every hook entry
// of a type, in list order, through platform/com.
//
// Exports: HookCall, HookRunner.
//
// For each entry the runner creates the object by its ProgID, calls
// Process(session) on the calling (GUI) thread, records the Boolean and
// releases the object: a new object per call. The class object of an
// in-process server is kept by ProgID while the registry is unchanged and
// the process has registered no class object of its own for the class, so
// that the hooks of every sale do not ask the module for it again. A failed creation or an
// error out of Process counts as False and is recorded as a hook error.
// Every call is added to the UI transcript ("hook" entries); the runner
// keeps the newest kKeptCalls of them and counts them all.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "host/HostContext.h"
#include "host/HostRegistry.h"
#include "platform/com/Guid.h"
#include "platform/vb/Object.h"

namespace vx::host {

struct HookCall {
    int type = 0;
    std::string progId;
    bool answer = false;
    std::string error;  // "" when the call itself worked
};

class HookRunner {
public:
    explicit HookRunner(Product product) : product_(product) {}

    // Runs the entries of `type` with `session`. With stopAtFalse the first
    // False ends the run. Returns true when every entry run answered True
    // (also when there is none).
    bool Run(int type, const vb::ObjectRef& session, bool stopAtFalse);

    // Calls Process(session) of a new object of `progId` once, recorded as
    // a call of `type` (custom buttons and bridges use it too).
    bool CallProcess(int type, const std::string& progId, const vb::ObjectRef& session);

    // How many calls the runner keeps: a till that runs all day holds the
    // newest ones only.
    static constexpr std::size_t kKeptCalls = 64;

    // The newest calls (at most kKeptCalls), oldest first.
    const std::deque<HookCall>& Calls() const { return calls_; }
    // How many calls the runner made in its life.
    std::size_t CallCount() const { return callCount_; }
    // The kept calls made after the first `count` of the runner's life.
    std::vector<HookCall> CallsSince(std::size_t count) const;
    int Errors() const { return errors_; }
    // Records a call made elsewhere (a bridge), for the transcript.
    void Record(HookCall call);

private:
    // An in-process server's class object, as found under `stamp`.
    struct KeptClass {
        std::uint64_t stamp = 0;
        com::Guid clsid;
        vb::ObjectRef factory;
    };

    vb::ObjectRef CreateHook(const std::string& progId);

    Product product_;
    std::map<std::string, KeptClass, std::less<>> kept_;
    std::deque<HookCall> calls_;
    std::size_t callCount_ = 0;
    int errors_ = 0;
};

} // namespace vx::host
