// OposDevice.cpp - the open, claim and enable paths shared by the OPOS controls.
#include "platform/opos/OposDevice.h"

#include "platform/forms/MessageQueue.h"

namespace vx::opos {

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
    if (!IsRegistered(deviceClass_, deviceName)) {
        openResult_ = OPOS_E_NOSERVICE;
        return Answer(OPOS_E_NOSERVICE);
    }
    open_ = true;
    openResult_ = 0;
    deviceName_ = deviceName;
    OnOpened();
    return Answer(OPOS_SUCCESS);
}

std::int32_t OposDevice::ClaimDevice(std::int32_t timeoutMs) {
    if (!open_) return Answer(OPOS_E_CLOSED);
    if (claim_) return Answer(OPOS_SUCCESS);
    if (const auto refused = ClaimRefused()) return Answer(refused);
    claim_ = DeviceClaim::Acquire(claimPrefix_ + deviceName_, timeoutMs);
    return Answer(claim_ ? OPOS_SUCCESS : OPOS_E_TIMEOUT);
}

std::int32_t OposDevice::ReleaseDevice() {
    if (!open_) return Answer(OPOS_E_CLOSED);
    if (!claim_) return Answer(OPOS_E_ILLEGAL);
    enabled_ = false;
    claim_.reset();
    return Answer(OPOS_SUCCESS);
}

std::int32_t OposDevice::Close() {
    if (!open_) return Answer(OPOS_E_CLOSED);
    enabled_ = false;
    claim_.reset();
    open_ = false;
    OnClosed();
    return Answer(OPOS_SUCCESS);
}

void OposDevice::SetDeviceEnabled(bool enabled) {
    if (!open_) {
        Answer(OPOS_E_CLOSED);
        return;
    }
    if (!claim_) {
        Answer(OPOS_E_NOTCLAIMED);
        return;
    }
    if (const auto refused = EnableRefused(enabled)) {
        Answer(refused);
        return;
    }
    enabled_ = enabled;
    OnEnabledSet(enabled);
    Answer(OPOS_SUCCESS);
}

} // namespace vx::opos
