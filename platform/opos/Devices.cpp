// Devices.cpp - registration, claims and injected faults of OPOS devices.
#include "platform/opos/Devices.h"

#include "platform/opos/PrintersLock.h"
#include "platform/registry/KeptLookUps.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryValues.h"
#include "platform/vb/Clock.h"

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace vx::opos {

namespace {

std::string DeviceKey(const std::string& deviceClass, const std::string& name) {
    return "SOFTWARE\\OLEforRetail\\ServiceOPOS\\" + deviceClass + "\\" + name;
}

std::mutex faultsMutex;
std::map<std::string, PrinterFault> faults;
std::map<std::string, PrinterAnswers> answers;

} // namespace

bool RegisterDevice(const std::string& deviceClass, const std::string& name) {
    return registry::WriteText(registry::HKEY_LOCAL_MACHINE, DeviceKey(deviceClass, name), "",
                               "Vx." + deviceClass) == registry::ERROR_SUCCESS;
}

bool IsRegistered(const std::string& deviceClass, const std::string& name) {
    if (name.empty()) return false;
    // Kept while the registry is unchanged: a till opens its printer at every sale.
    static registry::KeptLookUps<bool> kept;
    const std::string key = DeviceKey(deviceClass, name);
    return kept.Get(key, [&] { return registry::KeyExists(registry::HKEY_LOCAL_MACHINE, key); });
}

std::unique_ptr<DeviceClaim> DeviceClaim::Acquire(const std::string& name, std::int32_t timeoutMs) {
    if (name.empty() || name.size() > PrintersLock::kDeviceNameLimit) return nullptr;
    const bool elsewhere = PrinterFaultOf(name) == PrinterFault::ClaimedElsewhere;
    // The wait reads the clock service; a real-time bound keeps a frozen
    // virtual clock from holding it for ever.
    const auto clockStart = vb::MonotonicNow();
    const auto realStart = std::chrono::steady_clock::now();
    const auto limit = std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        if (!elsewhere) {
            PrintersLock::Hold hold;
            // Without the root's block (its file cannot be made) no claim is
            // possible, as no claim file could be opened.
            if (!hold.Take(false)) return nullptr;
            PrintersLock::Room room;
            std::uint64_t token = 0;
            if (hold.Claim(name, &room, &token) == PrintersLock::ClaimAnswer::Claimed) {
                return std::unique_ptr<DeviceClaim>(new DeviceClaim(name, std::move(room), token));
            }
        }
        if (timeoutMs >= 0 &&
            (vb::MonotonicNow() - clockStart >= limit || std::chrono::steady_clock::now() - realStart >= limit)) {
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

DeviceClaim::~DeviceClaim() {
    // Given back in the root it was made in, whatever root is open now.
    PrintersLock::Hold hold;
    if (hold.Take(room_)) hold.Release(name_, token_);
}

void SetPrinterFault(const std::string& name, PrinterFault fault) {
    std::lock_guard lock(faultsMutex);
    if (fault == PrinterFault::None) {
        faults.erase(name);
    } else {
        faults[name] = fault;
    }
}

PrinterFault PrinterFaultOf(const std::string& name) {
    std::lock_guard lock(faultsMutex);
    const auto it = faults.find(name);
    return it == faults.end() ? PrinterFault::None : it->second;
}

void SetPrinterAnswers(const std::string& name, const PrinterAnswers& settings) {
    std::lock_guard lock(faultsMutex);
    answers[name] = settings;
}

PrinterAnswers PrinterAnswersOf(const std::string& name) {
    std::lock_guard lock(faultsMutex);
    const auto it = answers.find(name);
    return it == answers.end() ? PrinterAnswers() : it->second;
}

} // namespace vx::opos
