// Devices.cpp - registration, claims and injected faults of OPOS devices.
#include "platform/opos/Devices.h"

#include "platform/opos/Spool.h"
#include "platform/registry/KeptLookUps.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryValues.h"
#include "platform/vb/Clock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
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
    const auto file = PrintersPath(name, ".claim");
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // The printers folder is made when it is missing, not looked for at
    // every claim.
    if (fd < 0 && errno == ENOENT) {
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    }
    if (fd < 0) return nullptr;
    const bool elsewhere = PrinterFaultOf(name) == PrinterFault::ClaimedElsewhere;
    // The wait reads the clock service; a real-time bound keeps a frozen
    // virtual clock from holding it for ever.
    const auto clockStart = vb::MonotonicNow();
    const auto realStart = std::chrono::steady_clock::now();
    const auto limit = std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        if (!elsewhere && ::flock(fd, LOCK_EX | LOCK_NB) == 0) return std::unique_ptr<DeviceClaim>(new DeviceClaim(fd));
        if (timeoutMs >= 0 &&
            (vb::MonotonicNow() - clockStart >= limit || std::chrono::steady_clock::now() - realStart >= limit)) {
            ::close(fd);
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

DeviceClaim::~DeviceClaim() { ::close(fd_); }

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
