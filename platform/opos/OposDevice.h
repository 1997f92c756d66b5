// OposDevice.h - what every OPOS control of this stand-in shares: the open,
// claim, enable, release and close paths and the result codes they answer.
//
// Exports: OposDevice.
//
// The common control's rules, as OPOS keeps them: Open of a name that is
// not registered for the device class gives 109, Open of an open control
// 106 with OpenResult 301; ClaimDevice(t) waits up to t ms for the claim,
// which is exclusive across every process of the root, and gives 112 when
// another holder kept it; releasing what is not claimed gives 106; release
// and close of a closed control give 101 quietly; enabling needs a claim
// (103); releasing an enabled device disables it, closing a claimed one
// disables and releases it. Every member sets ResultCode. A control class
// adds its own state
// through the hooks, which run after the shared state has changed, and may
// keep the device's life (each open, claim, enable, disable, release and
// close asked of an open control, with its answer) through OnLifeSteps.
#pragma once

#include "platform/opos/Devices.h"
#include "platform/opos/Spool.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vx::forms {
class ThreadQueue;
}

namespace vx::opos {

class OposDevice {
public:
    virtual ~OposDevice();
    OposDevice(const OposDevice&) = delete;
    OposDevice& operator=(const OposDevice&) = delete;

    std::int32_t Open(const std::string& deviceName);
    std::int32_t ClaimDevice(std::int32_t timeoutMs);
    std::int32_t ReleaseDevice();
    std::int32_t Close();

    bool DeviceEnabled() const { return enabled_; }
    void SetDeviceEnabled(bool enabled);

    std::int32_t ResultCode() const { return resultCode_; }
    std::int32_t ResultCodeExtended() const { return resultCodeExtended_; }
    std::int32_t OpenResult() const { return openResult_; }
    const std::string& DeviceName() const { return deviceName_; }

protected:
    // `deviceClass` is the registry class ("POSPrinter", "MSR");
    // `claimPrefix` goes before the device name in the claim's lock name.
    // The control belongs to the calling thread's UI loop.
    OposDevice(std::string deviceClass, std::string claimPrefix);

    bool IsOpen() const { return open_; }
    bool IsClaimed() const { return claim_ != nullptr; }
    const std::shared_ptr<forms::ThreadQueue>& Queue() const { return queue_; }
    // Records `code` (and its extended code) as the last result.
    std::int32_t Answer(std::int32_t code, std::int32_t extended = 0);
    // Answers `code` for a step of the device's life and hands it to OnLifeSteps.
    std::int32_t Step(const char* step, std::int32_t code, const std::vector<std::pair<std::string, SpoolField>>& args = {});

    // A successful Open.
    virtual void OnOpened() {}
    // A Close of an open control (claim and enable already dropped).
    virtual void OnClosed() {}
    // True when opening `deviceName` finds it already open elsewhere (106,
    // OpenResult 301).
    virtual bool OpenedElsewhere(const std::string& deviceName) { (void)deviceName; return false; }
    // The code that refuses a claim of an open, unclaimed control (0: none).
    virtual std::int32_t ClaimRefused() { return OPOS_SUCCESS; }
    // The code that refuses an enable or disable of a claimed control (0: none).
    virtual std::int32_t EnableRefused(bool enabling) { (void)enabling; return OPOS_SUCCESS; }
    // DeviceEnabled was set to `enabled`.
    virtual void OnEnabledSet(bool enabled) { (void)enabled; }
    // A step of the device's life ("open", "claim", "enable", "disable",
    // "release", "close") answered `result`; `args` are the step's own
    // arguments (the claim's time-out).
    using LifeArgs = std::vector<std::pair<std::string, SpoolField>>;
    struct LifeStep {
        const char* step;
        std::int32_t result;
        LifeArgs args;
    };
    // The steps one call took, in order: one, or a close's disable, release
    // and close.
    virtual void OnLifeSteps(std::vector<LifeStep> steps) { (void)steps; }

private:
    std::string deviceClass_;
    std::string claimPrefix_;
    std::shared_ptr<forms::ThreadQueue> queue_;
    bool open_ = false;
    bool enabled_ = false;
    std::unique_ptr<DeviceClaim> claim_;
    std::string deviceName_;
    std::int32_t resultCode_ = OPOS_E_CLOSED;
    std::int32_t resultCodeExtended_ = 0;
    std::int32_t openResult_ = 0;
};

} // namespace vx::opos
