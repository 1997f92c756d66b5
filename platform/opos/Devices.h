// Devices.h - the OPOS devices of the system root: their registration in the
// registry, their claims across processes, and the fault injection of tests.
//
// Exports: OPOS_* result codes, RegisterDevice, IsRegistered, DeviceClaim,
// PrinterFault, SetPrinterFault, PrinterFaultOf, PrinterAnswers,
// SetPrinterAnswers, PrinterAnswersOf.
//
// A logical device name is registered under the key OPOS keeps its service
// objects in: HKEY_LOCAL_MACHINE
//   "SOFTWARE\OLEforRetail\ServiceOPOS\<class>\<name>"
// (class "POSPrinter" or "MSR"); Open gives 109 for a name that is not there.
// A claim is an entry of the root's printers block (PrintersLock.h), so it is
// exclusive across every process of the root and every claim of a process,
// and ends with its holder: given back, or its process ended.
#pragma once

#include "platform/opos/PrintersLock.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vx::opos {

inline constexpr std::int32_t OPOS_SUCCESS = 0;
inline constexpr std::int32_t OPOS_E_CLOSED = 101;
inline constexpr std::int32_t OPOS_E_CLAIMED = 102;
inline constexpr std::int32_t OPOS_E_NOTCLAIMED = 103;
inline constexpr std::int32_t OPOS_E_DISABLED = 105;
inline constexpr std::int32_t OPOS_E_ILLEGAL = 106;
inline constexpr std::int32_t OPOS_E_NOHARDWARE = 107;
inline constexpr std::int32_t OPOS_E_NOSERVICE = 109;
inline constexpr std::int32_t OPOS_E_FAILURE = 111;
inline constexpr std::int32_t OPOS_E_TIMEOUT = 112;
inline constexpr std::int32_t OPOS_E_EXTENDED = 114;
inline constexpr std::int32_t OPOS_OR_ALREADYOPEN = 301;
inline constexpr std::int32_t OPOS_EPTR_REC_EMPTY = 203;

// Registers `name` of `deviceClass` ("POSPrinter", "MSR"); false when the
// registry refuses.
bool RegisterDevice(const std::string& deviceClass, const std::string& name);
bool IsRegistered(const std::string& deviceClass, const std::string& name);

// An exclusive claim of one device, held while the object lives.
class DeviceClaim {
public:
    // Tries to claim `name` for up to `timeoutMs` (-1: without limit), by the
    // clock service; null when another holder kept it that long.
    static std::unique_ptr<DeviceClaim> Acquire(const std::string& name, std::int32_t timeoutMs);
    ~DeviceClaim();
    DeviceClaim(const DeviceClaim&) = delete;
    DeviceClaim& operator=(const DeviceClaim&) = delete;

private:
    DeviceClaim(std::string name, PrintersLock::Room room, std::uint64_t token)
        : name_(std::move(name)), room_(std::move(room)), token_(token) {}
    std::string name_;
    PrintersLock::Room room_;
    std::uint64_t token_;
};

// Faults a test can inject into a POS printer of this process, by device name.
enum class PrinterFault {
    None,
    Offline,          // enabling gives 107 (no hardware)
    ClaimedElsewhere, // claims wait and give 112, as if another holder kept it
    PrintFailure,     // printing gives 111
    PaperEmpty,       // printing gives 114, extended 203
};
void SetPrinterFault(const std::string& name, PrinterFault fault);
PrinterFault PrinterFaultOf(const std::string& name);

// What a POS printer of this process answers, by device name, as a test sets
// it: the code ClaimDevice answers at once instead of claiming (0 claims as
// usual), whether Open finds the device already open (106 with OpenResult
// 301, as when another control of the process holds it open), and the
// device's RecLinesToPaperCut and CapRecPapercut. A device without settings
// answers as the defaults below.
struct PrinterAnswers {
    std::int32_t claimAnswer = OPOS_SUCCESS;
    std::int32_t linesToPaperCut = 4;
    bool capRecPapercut = true;
    bool alreadyOpen = false;
};
void SetPrinterAnswers(const std::string& name, const PrinterAnswers& answers);
PrinterAnswers PrinterAnswersOf(const std::string& name);

} // namespace vx::opos
