// OposDevice.cpp - the open, claim and enable paths shared by the OPOS controls.
#include "platform/opos/OposDevice.h"

#include "platform/forms/MessageQueue.h"

namespace vx::opos {

// Keeps the open, claimed and enabled state that OPOS controls share and reports each step to the
// derived class. Open comes first, then ClaimDevice, then SetDeviceEnabled; release and close undo
// them. Derived classes can refuse a step through hooks such as ClaimRefused, and receive the
// outcomes in OnLifeSteps. The queue is taken from the constructing thread, so a control must be
// created on the thread that is to receive its events.
OposDevice::OposDevice(std::string deviceClass, std::string claimPrefix)
    : deviceClass_(std::move(deviceClass)), claimPrefix_(std::move(claimPrefix)),
      queue_(forms::ThreadQueue::Current().Shared()) {}

OposDevice::~OposDevice() = default;

std::int32_t OposDevice::Answer(std::int32_t code, std::int32_t extended) {
    resultCode_ = code;
    resultCodeExtended_ = extended;
    return code;
}

std::int32_t OposDevice::Open(const std::string& deviceName) {
    if (open_) {
        openResult_ = OPOS_OR_ALREADYOPEN;
        return Answer(OPOS_E_ILLEGAL);
    }
    // A failed open sets the codes through Answer but reports no step, since the control stays
    // closed.
    if (!IsRegistered(deviceClass_, deviceName)) {
        openResult_ = OPOS_E_NOSERVICE;
        return Answer(OPOS_E_NOSERVICE);
    }
    if (OpenedElsewhere(deviceName)) {
        openResult_ = OPOS_OR_ALREADYOPEN;
        return Answer(OPOS_E_ILLEGAL);
    }
    open_ = true;
    openResult_ = 0;
    deviceName_ = deviceName;
    OnOpened();
    return Step("open", OPOS_SUCCESS);
}

std::int32_t OposDevice::ClaimDevice(std::int32_t timeoutMs) {
    if (!open_) return Answer(OPOS_E_CLOSED);
    const LifeArgs args = {{"timeout", std::int64_t{timeoutMs}}};
    // A repeated claim succeeds at once, without asking ClaimRefused or waiting.
    if (claim_) return Step("claim", OPOS_SUCCESS, args);
    if (const auto refused = ClaimRefused()) return Step("claim", refused, args);
    claim_ = DeviceClaim::Acquire(claimPrefix_ + deviceName_, timeoutMs);
    return Step("claim", claim_ ? OPOS_SUCCESS : OPOS_E_TIMEOUT, args);
}

std::int32_t OposDevice::ReleaseDevice() {
    if (!open_) return Answer(OPOS_E_CLOSED);
    if (!claim_) return Step("release", OPOS_E_ILLEGAL);
    // Reported while the claim is still held, so the implied disable comes ahead of another
    // holder's steps.
    if (enabled_) Step("disable", OPOS_SUCCESS, {{"by", std::string("release")}});
    enabled_ = false;
    claim_.reset();
    return Step("release", OPOS_SUCCESS);
}

std::int32_t OposDevice::Close() {
    if (!open_) return Answer(OPOS_E_CLOSED);
    // Closing a claimed device disables and releases it first. The steps go
    // out together, before the claim is let go: another holder's claim comes
    // after this close.
    std::vector<LifeStep> steps;
    if (enabled_) steps.push_back({"disable", OPOS_SUCCESS, {{"by", std::string("close")}}});
    if (claim_) steps.push_back({"release", OPOS_SUCCESS, {{"by", std::string("close")}}});
    steps.push_back({"close", OPOS_SUCCESS, {}});
    // Set directly because Close bypasses Step to send its one to three steps together.
    Answer(OPOS_SUCCESS);
    OnLifeSteps(std::move(steps));
    enabled_ = false;
    claim_.reset();
    open_ = false;
    OnClosed();
    return OPOS_SUCCESS;
}

void OposDevice::SetDeviceEnabled(bool enabled) {
    if (!open_) {
        Answer(OPOS_E_CLOSED);
        return;
    }
    const char* step = enabled ? "enable" : "disable";
    if (!claim_) {
        Step(step, OPOS_E_NOTCLAIMED);
        return;
    }
    if (const auto refused = EnableRefused(enabled)) {
        Step(step, refused);
        return;
    }
    enabled_ = enabled;
    OnEnabledSet(enabled);
    // Comes last, so ResultCode ends as success even if the hook set another code.
    Step(step, OPOS_SUCCESS);
}

std::int32_t OposDevice::Step(const char* step, std::int32_t code, const LifeArgs& args) {
    Answer(code);
    std::vector<LifeStep> steps;
    steps.push_back({step, code, args});
    OnLifeSteps(std::move(steps));
    return code;
}

} // namespace vx::opos
