// Async.cpp - the serial port driver.
#include "ports/async/Async.h"

#include "platform/kernel/Threads.h"
#include "platform/serial/CommApi.h"
#include "utility/LifeCycle.h"
#include "utility/LookupAccessors.h"
#include "utility/Pools.h"
#include "utility/Reports.h"

#include <strings.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cstdint>
#include <string>

namespace serial = vx::serial;
namespace kernel = vx::kernel;
using vx::ports::PortDriver;

namespace {

// Return codes of the port calls. kBusy is also an inner signal: OpenDevice returns it when the
// device is held, and port_async_open keeps polling on it, passing it to the caller only when the
// open count exceeds the congestion limit.
constexpr APIRET kFailure = 30001;
constexpr APIRET kBusy = 30004;
constexpr APIRET kTimeout = 30006;
constexpr APIRET kCongestionTimeout = 30009;
constexpr APIRET kModemFailure = 30012;
constexpr ULONG kCongestionPollMs = 200;
constexpr ULONG kCloseSettleMs = 1000;
constexpr ULONG kModemAnswerSize = 512;
constexpr serial::DWORD kDeviceBuffer = 2048;
// Every device event but the received event character.
constexpr serial::DWORD kEventMask = 0x1FFF & ~0x0002u;
constexpr serial::DWORD kShareReadWrite = 0x1 | 0x2;

// The port control block as every process of the machine reads it.
struct AsyncPort {
    // Zero marks a vacant slot. port_async_listen takes the first such slot for a child, and
    // NextOpener passes over it.
    std::uint32_t inUse;
    std::uint32_t ownerProcess;
    std::uint32_t ownerThread;
    std::uint32_t unused0;
    // Raised on entry to port_async_open and lowered again on a failed open or a close, so it
    // includes calls that are still waiting for the device.
    std::uint32_t openCount;
    // Children made by port_async_listen and not yet closed. A new listen waits until this is 0.
    std::uint32_t childCount;
    // Handle of the listening port; port_async_close reads it only when isChild is set.
    std::uint32_t parent;
    // CongestionClock value at which the port began opening, or 0 when it is not opening.
    // NextOpener orders the waiters by it.
    std::uint32_t congestionStart;
    std::uint32_t isChild;
    char tag[260];
    // Device handle cut to 32 bits; 0 means closed. A child holds the same value as its parent.
    std::uint32_t device;
    unsigned char unused1[44];
    PORT_STATISTICS statistics;
};
// Processes share these blocks as raw memory, so a changed size or offset would make them misread
// each other's ports. The parts add up as 36 + 260 = 296 for device, then 296 + 4 + 44 = 344 for
// statistics.
static_assert(sizeof(AsyncPort) == 364);
static_assert(offsetof(AsyncPort, openCount) == 16 && offsetof(AsyncPort, congestionStart) == 28 &&
              offsetof(AsyncPort, tag) == 36 && offsetof(AsyncPort, device) == 296 &&
              offsetof(AsyncPort, statistics) == 344);

// One driver record per process, built on first use. It gives the shared port code the block size,
// the place of the tag inside a block, and this driver's own close and release functions.
PortDriver& Driver() {
    static PortDriver driver{"\\COMMS\\ASYNCP",     "async.default",         "async.max_instances",
                             sizeof(AsyncPort),     offsetof(AsyncPort, tag), sizeof(AsyncPort::tag),
                             &port_async_close,     &port_async_release};
    return driver;
}

// Does no range check of its own: the handle has to be below driver.count, which NextOpener
// ensures by its loop bound and port_async_listen by an explicit test.
AsyncPort& Port(ULONG handle) { return *reinterpret_cast<AsyncPort*>(vx::ports::PortBlock(Driver(), handle)); }

// Macros rather than functions, so that file, function and line name the place of the failure and
// not a helper.
#define ASYNC_REPORT(code, ...) ::event('4', __FILE__, __func__, __LINE__, (code), __VA_ARGS__)
#define ASYNC_REJECT(code, ...) ::event('8', __FILE__, __func__, __LINE__, (code), __VA_ARGS__)

// The block keeps the device handle in 32 bits: handles of this process
// are small numbers (a listen's child copies it and so shares its parent's
// device).
serial::HANDLE AsHandle(std::uint32_t value) { return reinterpret_cast<serial::HANDLE>(std::uintptr_t{value}); }

// Milliseconds of the machine's monotonic clock, never 0 (0 marks a port
// that is not opening). Every process reads the same clock, so the starts
// of waiters in different processes compare.
std::uint32_t CongestionClock() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // The cast keeps the low 32 bits, so the value wraps after about 49.7 days of uptime. Starts
    // therefore have to be compared with Earlier and not with a plain less-than.
    const auto ms = static_cast<std::uint32_t>(static_cast<unsigned long long>(now.tv_sec) * 1000ull +
                                               static_cast<unsigned long long>(now.tv_nsec) / 1000000ull);
    return ms == 0 ? 1 : ms;
}

// Whether start `a` came before start `b`, across a wrap of the 32 bits.
bool Earlier(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) < 0; }

// A missing key gives an empty string, so callers never build a std::string from a null pointer.
std::string TaggedString(const std::string& tag, const char* key) {
    const char* text = lookup_tagged_get_string(tag.c_str(), key);
    return text == nullptr ? std::string() : std::string(text);
}

// Reads a counted string: the first byte is the length and the text follows. The unsigned cast
// keeps lengths above 127 from turning negative, and strnlen ends the text at an earlier NUL, so a
// count of 9 before CONNECT and a NUL yields the 7 characters.
std::string TaggedLString(const std::string& tag, const char* key) {
    const char* counted = lookup_tagged_get_lstring(tag.c_str(), key);
    if (counted == nullptr) return {};
    const auto length = static_cast<unsigned char>(counted[0]);
    return std::string(counted + 1, strnlen(counted + 1, length));
}

bool ModemPresent(const std::string& tag) { return lookup_tagged_get_byte(tag.c_str(), "modem_present") != 0; }

// The next port of `tag` to try the device: of the in-use ports of the tag
// that are opening, the one that began first (the first in table order on
// a tie). A port of the tag that is not opening (idle, or holding the
// device) is passed over, so that it never keeps a waiter from a device
// that has freed.
ULONG NextOpener(const std::string& tag) {
    PortDriver& driver = Driver();
    ULONG chosen = driver.count;
    for (ULONG index = 0; index < driver.count; ++index) {
        const AsyncPort& port = Port(index);
        // Tags are compared without regard to case, and the bound keeps the comparison inside the
        // tag field even if it holds no NUL.
        if (port.inUse == 0 || port.congestionStart == 0 ||
            strncasecmp(port.tag, tag.c_str(), sizeof port.tag) != 0) {
            continue;
        }
        // The first test must stay first, as driver.count is no valid index for Port. Across a
        // wrap, a start of 0xFFFFFFF0 against 0x10 differs by 0xFFFFFFE0, which is -32 when
        // signed, so it rightly counts as earlier.
        if (chosen == driver.count || Earlier(port.congestionStart, Port(chosen).congestionStart)) chosen = index;
    }
    // Equals driver.count when no port of the tag is opening, which matches no valid handle.
    return chosen;
}

// A failed close is reported but not returned, so the callers' own result stands.
void CloseDeviceHandle(serial::HANDLE device) {
    if (kernel::CloseHandle(device) == kernel::FALSE) ASYNC_REPORT(0, "CloseHandle failed");
}

// Sets the line of `device` from the port's settings.
bool SetLine(serial::HANDLE device, const std::string& tag) {
    serial::DCB dcb;
    // Starts from the device's present settings, so fields not assigned below keep their values.
    if (serial::GetCommState(device, &dcb) == kernel::FALSE) {
        ASYNC_REPORT(kFailure, "GetCommState failed");
        return false;
    }
    static constexpr serial::DWORD kRates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                               19200, 38400, 56000, 57600, 115200, 128000, 256000};
    const ULONG baud = lookup_tagged_get_unsigned(tag.c_str(), "baud");
    // The default for a rate outside the table: a configured 31250 runs at 9600 without a report,
    // while 19200 is found and used.
    dcb.BaudRate = 9600;
    for (const serial::DWORD rate : kRates) {
        if (rate == baud) dcb.BaudRate = rate;
    }
    dcb.fBinary = 1;
    dcb.fParity = 1;
    const ULONG dataBits = lookup_tagged_get_unsigned(tag.c_str(), "data_bits");
    // Clamps to the range 5 to 8: a missing setting read as 0 gives 5, 7 stays 7, and 9 gives 8.
    dcb.ByteSize = static_cast<std::uint8_t>(dataBits <= 5 ? 5 : dataBits >= 8 ? 8 : dataBits);
    dcb.StopBits = lookup_tagged_get_byte(tag.c_str(), "stop_bits") == 2 ? serial::TWOSTOPBITS : serial::ONESTOPBIT;
    const unsigned parity = lookup_tagged_get_byte(tag.c_str(), "parity");
    // Values 1 to 4 go to the device unchanged; 0 and anything above 4 mean no parity.
    dcb.Parity = parity >= 1 && parity <= 4 ? static_cast<std::uint8_t>(parity) : serial::NOPARITY;

    // A bit set: 67, for example, is 64 + 2 + 1, which turns on XON/XOFF in both directions and
    // holds RTS enabled.
    const unsigned flow = lookup_tagged_get_byte(tag.c_str(), "flow_control");
    dcb.fOutX = (flow & 1) != 0;
    dcb.fInX = (flow & 2) != 0;
    // With parity checking on, a byte that arrives with a parity error is replaced by 0xFF when
    // this bit is set.
    dcb.fErrorChar = (flow & 4) != 0;
    dcb.ErrorChar = static_cast<char>(0xFF);
    dcb.fNull = (flow & 8) != 0;
    // Bit 128 wins over bit 64 when both are set.
    dcb.fRtsControl = (flow & 128) != 0  ? serial::RTS_CONTROL_HANDSHAKE
                      : (flow & 64) != 0 ? serial::RTS_CONTROL_ENABLE
                                         : serial::RTS_CONTROL_DISABLE;
    dcb.XonChar = 17;
    dcb.XoffChar = 19;
    dcb.EofChar = 0;
    dcb.fTXContinueOnXoff = 0;
    // In the Win32 model, aborting on error would stop further reads and writes until the error is
    // cleared, and this driver makes no such clearing call.
    dcb.fAbortOnError = 0;

    const unsigned handshake = lookup_tagged_get_byte(tag.c_str(), "handshake");
    // Bit 2 wins over bit 1, so a value of 3 selects the DTR handshake. Bits 8, 16 and 32 are
    // independent of this choice.
    dcb.fDtrControl = (handshake & 2) != 0  ? serial::DTR_CONTROL_HANDSHAKE
                      : (handshake & 1) != 0 ? serial::DTR_CONTROL_ENABLE
                                             : serial::DTR_CONTROL_DISABLE;
    dcb.fOutxCtsFlow = (handshake & 8) != 0;
    dcb.fOutxDsrFlow = (handshake & 16) != 0;
    dcb.fDsrSensitivity = (handshake & 32) != 0;
    if (serial::SetCommState(device, &dcb) == kernel::FALSE) {
        ASYNC_REPORT(kFailure, "SetCommState failed, error was %lu", static_cast<unsigned long>(kernel::GetLastError()));
        return false;
    }
    return true;
}

// Sets the timeouts a newly opened device starts with. ReadDevice later replaces the read values
// and WriteDevice the write values, each leaving the other's half as it finds it.
bool SetOpenTimeouts(serial::HANDLE device, const std::string& tag) {
    serial::COMMTIMEOUTS timeouts;
    if (serial::GetCommTimeouts(device, &timeouts) == kernel::FALSE) {
        ASYNC_REPORT(kFailure, "GetCommTimeouts failed, error was %lu",
                     static_cast<unsigned long>(kernel::GetLastError()));
        return false;
    }
    timeouts.ReadIntervalTimeout =
        ModemPresent(tag) ? lookup_tagged_get_unsigned(tag.c_str(), "modem_guard_ms_time") : 0;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 1000;
    // One millisecond per byte on top of the constant: 100 bytes are allowed 600 ms.
    timeouts.WriteTotalTimeoutMultiplier = 1;
    timeouts.WriteTotalTimeoutConstant = 500;
    if (serial::SetCommTimeouts(device, &timeouts) == kernel::FALSE) {
        ASYNC_REPORT(kFailure, "SetCommTimeouts failed, error was %lu",
                     static_cast<unsigned long>(kernel::GetLastError()));
        return false;
    }
    return true;
}

// Opens and sets up the port's device: 0, 30004 when another holder has it,
// or 30001 (reported).
APIRET OpenDevice(AsyncPort& port, const std::string& tag) {
    const std::string name = TaggedString(tag, "name");
    const serial::HANDLE device =
        serial::CreateFile(name.c_str(), serial::GENERIC_READ | serial::GENERIC_WRITE, kShareReadWrite, nullptr,
                           serial::OPEN_EXISTING, 0, nullptr);
    if (device == kernel::INVALID_HANDLE_VALUE) {
        const serial::DWORD error = kernel::GetLastError();
        // The error decides how port_async_open goes on: 30 and unlisted errors end the open at
        // once, whereas 85 and 5 become kBusy and keep it waiting for its turn.
        if (error == 30) {
            ASYNC_REJECT(0, "device on port %s not functioning", name.c_str());
            return kFailure;
        }
        if (error == 85 || error == 5) return kBusy;
        ASYNC_REPORT(kFailure, "CreateFile failed, error was %lu", static_cast<unsigned long>(error));
        return kFailure;
    }
    // From here on the device is open, so a failed step clears this flag instead of returning, and
    // the handle is closed in one place below.
    bool ready = true;
    serial::COMMPROP properties;
    if (serial::GetCommProperties(device, &properties) == kernel::FALSE) {
        ASYNC_REPORT(kFailure, "GetCommProperties failed");
        ready = false;
    } else if (serial::SetupComm(device, kDeviceBuffer, kDeviceBuffer) == kernel::FALSE) {
        ASYNC_REPORT(kFailure, "SetupComm failed");
        ready = false;
    } else if (!SetLine(device, tag) || !SetOpenTimeouts(device, tag)) {
        ready = false;
    } else if (serial::SetCommMask(device, kEventMask) == kernel::FALSE) {
        ASYNC_REPORT(kFailure, "SetCommMask failed, error was %lu", static_cast<unsigned long>(kernel::GetLastError()));
        ready = false;
    }
    if (!ready) {
        CloseDeviceHandle(device);
        return kFailure;
    }
    const auto value = reinterpret_cast<std::uintptr_t>(device);
    // The port block has room for 32 bits only; a larger handle would be truncated and AsHandle
    // would later rebuild a different one.
    if (value > 0xFFFFFFFFu) {
        ASYNC_REPORT(kFailure, "device handle out of range");
        CloseDeviceHandle(device);
        return kFailure;
    }
    // Stored last, so a nonzero device field means that every setup step succeeded.
    port.device = static_cast<std::uint32_t>(value);
    return 0;
}

serial::HANDLE DeviceOf(const AsyncPort& port) { return AsHandle(port.device); }

// Reads up to `size` bytes within `timeout_ms` (ending early at the modem
// guard gap when a modem is present): 0 with the count, 30006 when nothing
// came, 30001 (reported).
APIRET ReadDevice(ULONG handle, char* into, ULONG size, ULONG timeout_ms, ULONG* count) {
    AsyncPort& port = Port(handle);
    const std::string tag = vx::ports::PortTag(Driver(), handle);
    const serial::HANDLE device = DeviceOf(port);
    *count = 0;
    serial::COMMTIMEOUTS timeouts;
    if (serial::GetCommTimeouts(device, &timeouts) == kernel::FALSE) {
        ASYNC_REPORT(kFailure, "GetCommTimeouts failed");
        return kFailure;
    }
    // The interval timeout ends a read once the line has been quiet for the guard time after a
    // byte. Without a modem, 0 turns this off and only the total timeout or a full buffer ends the
    // read.
    timeouts.ReadIntervalTimeout =
        ModemPresent(tag) ? lookup_tagged_get_unsigned(tag.c_str(), "modem_guard_ms_time") : 0;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = timeout_ms;
    if (serial::SetCommTimeouts(device, &timeouts) == kernel::FALSE) {
        ASYNC_REPORT(kFailure, "SetCommTimeouts failed");
        return kFailure;
    }
    // Clears the whole requested range, so bytes after a short answer read as 0. Callers must not
    // expect earlier contents there to survive.
    std::memset(into, 0, size);
    serial::DWORD got = 0;
    if (serial::ReadFile(device, into, size, &got, nullptr) == kernel::FALSE) {
        ASYNC_REPORT(kFailure, "ReadFile failed : %lu", static_cast<unsigned long>(kernel::GetLastError()));
        return kFailure;
    }
    // ReadFile succeeds with no bytes when the time runs out, so the timeout is recognised by the
    // count and not by an error.
    if (got == 0) return kTimeout;
    *count = got;
    return 0;
}

APIRET WriteDevice(ULONG handle, const void* data, ULONG length) {
    const serial::HANDLE device = DeviceOf(Port(handle));
    serial::COMMTIMEOUTS timeouts;
    // Carries the result of both timeout calls, so that a failure in either one skips the write
    // and shares its report.
    bool set = serial::GetCommTimeouts(device, &timeouts) != kernel::FALSE;
    if (set) {
        // With a multiplier of 0 the configured time covers the whole transfer, whatever its
        // length.
        timeouts.WriteTotalTimeoutMultiplier = 0;
        timeouts.WriteTotalTimeoutConstant = lookup_get_unsigned("async.transmit_ms_timeout");
        set = serial::SetCommTimeouts(device, &timeouts) != kernel::FALSE;
    }
    serial::DWORD written = 0;
    if (!set || serial::WriteFile(device, data, length, &written, nullptr) == kernel::FALSE) {
        ASYNC_REPORT(kFailure, "WriteFile failed : %lu", static_cast<unsigned long>(kernel::GetLastError()));
        return kFailure;
    }
    return 0;
}

// The modem exchanges' steps: a text sent, an answer read, both monitored.
bool SendText(ULONG handle, const std::string& text) {
    if (WriteDevice(handle, text.data(), static_cast<ULONG>(text.size())) != 0) return false;
    // Direction 0 marks sent data and 1 received data, here as in the public transmit and receive
    // calls.
    vx::ports::MonitorPort(Driver(), handle, 0, text.data(), static_cast<ULONG>(text.size()), 0);
    return true;
}

APIRET ReadAnswer(ULONG handle, ULONG size, ULONG timeout_ms, std::string* answer) {
    std::string buffer(size, '\0');
    ULONG got = 0;
    // Nothing is read for a size of 0 and the result is a timeout. Callers that size the read by
    // an expected text therefore fail when that text is not configured.
    const APIRET rc = size == 0 ? kTimeout : ReadDevice(handle, buffer.data(), size, timeout_ms, &got);
    // Cuts the zero padding off, as the callers compare the answer by its exact length.
    buffer.resize(got);
    if (got > 0) vx::ports::MonitorPort(Driver(), handle, 1, buffer.data(), got, timeout_ms);
    *answer = buffer;
    return rc;
}

// Reports a failed modem step and returns the code, so callers can do both in one statement. The
// text serves as the format only when it has a %s or an expected answer is given; otherwise it is
// printed as plain data.
APIRET ModemFailure(const char* text, const std::string& expected = {}) {
    if (expected.empty() && std::strstr(text, "%s") == nullptr) {
        ASYNC_REPORT(kModemFailure, "%s", text);
    } else {
        ASYNC_REPORT(kModemFailure, text, expected.c_str());
    }
    return kModemFailure;
}

// Runs the dialogue in a fixed order: attention, setup, dial. Its failures leave the device open,
// and port_async_open then closes the port.
APIRET ConnectModem(ULONG handle, const std::string& tag) {
    std::string answer;
    // Drains input left over from before, so that it is not taken for an answer to the commands
    // below. The result is ignored because silence is fine here.
    ReadAnswer(handle, kModemAnswerSize, 250, &answer);
    if (!SendText(handle, TaggedString(tag, "modem_attention_string"))) {
        return ModemFailure("could not get modem's attention");
    }
    // Takes the reply to the attention string off the line without judging it; the setup
    // confirmation is the first answer that counts.
    ReadAnswer(handle, kModemAnswerSize, lookup_get_unsigned("async.receive_ms_timeout"), &answer);

    if (!SendText(handle, TaggedString(tag, "modem_setup_string"))) return ModemFailure("could not setup modem");
    const std::string confirmation = TaggedString(tag, "modem_confirmation_string");
    // The confirmation may stand anywhere in the answer, so an echoed command or line ends around
    // it do no harm.
    if (ReadAnswer(handle, kModemAnswerSize, lookup_get_unsigned("async.open_ms_timeout"), &answer) != 0 ||
        answer.size() < confirmation.size() || answer.find(confirmation) == std::string::npos) {
        return ModemFailure("could not setup modem - expecting %s", confirmation);
    }

    if (!SendText(handle, TaggedString(tag, "modem_dial_string"))) return ModemFailure("could not establish call");
    const std::string connected = TaggedLString(tag, "call_connect_confirm_string");
    // Reads exactly as many bytes as the expected text has, so whatever follows it stays on the
    // line for the first port_async_receive. Unlike the setup answer, this one has to match
    // exactly.
    if (ReadAnswer(handle, static_cast<ULONG>(connected.size()), lookup_get_unsigned("async.connect_ms_timeout"),
                   &answer) != 0 ||
        answer != connected) {
        return ModemFailure("could not establish call - expecting %s", connected);
    }
    return 0;
}

APIRET DisconnectModem(ULONG handle, const std::string& tag) {
    const ULONG guard = lookup_tagged_get_unsigned(tag.c_str(), "modem_guard_ms_time");
    const ULONG timeout = lookup_get_unsigned("async.close_ms_timeout");
    // The guard time on both sides sets the break string off from data: a modem that uses such an
    // escape ignores it when other bytes come too close.
    kernel::Sleep(guard);
    if (!SendText(handle, TaggedString(tag, "call_break_string"))) return ModemFailure("could not break connection");
    kernel::Sleep(guard);
    std::string answer;
    const std::string disconnected = TaggedString(tag, "modem_disconnect_string");
    if (ReadAnswer(handle, static_cast<ULONG>(disconnected.size()), timeout, &answer) != 0 ||
        answer != disconnected) {
        return ModemFailure("could not break connection - expecting %s", disconnected);
    }
    // The hangup command may go out only after the disconnect text has arrived, since until then
    // the modem could still pass it on as data.
    if (!SendText(handle, TaggedString(tag, "call_hangup_string"))) return ModemFailure("could not hangup call");
    const std::string confirmation = TaggedString(tag, "modem_confirmation_string");
    if (ReadAnswer(handle, static_cast<ULONG>(confirmation.size()), timeout, &answer) != 0 ||
        answer != confirmation) {
        return ModemFailure("could not hangup call - expecting %s", confirmation);
    }
    return 0;
}

// The test for 0 keeps the unsigned count from wrapping to its maximum when a port is closed
// without a matching open.
void LowerOpenCount(AsyncPort& port) {
    if (port.openCount > 0) port.openCount -= 1;
}

// Closes the ending thread's ports, then takes itself off the exit list. AsyncProcessExit does the
// same for the port pool.
void AsyncThreadExit(ULONG) {
    vx::ports::ClosePortsOfThread(Driver());
    deregister_exit(&AsyncThreadExit);
}

void AsyncProcessExit(ULONG) {
    vx::ports::FreePortPool(Driver());
    deregister_exit(&AsyncProcessExit);
}

APIRET AsyncCallback(const char*, EXIT_PROC thread_exit, EXIT_PROC process_exit, int) {
    PortDriver& driver = Driver();
    // The pool is opened once per process, while the exit routines are registered on each run of
    // the callback.
    if (driver.pool == nullptr) {
        if (const APIRET rc = vx::ports::OpenPortPool(driver)) return rc;
    }
    if (const APIRET rc = register_exit(lookup_get_byte("exit_order.async"), thread_exit, process_exit)) {
        ASYNC_REPORT(rc, "register_exit failed");
        return rc;
    }
    return 0;
}

} // namespace

extern "C" {

APIRET async_initialise(const char* configuration_file) {
    PortDriver& driver = Driver();
    // The pool is opened in AsyncCallback, which is handed over here, and the driver's sync field
    // is filled for use by finish_initialisation below.
    const APIRET started = start_initialisation("async", &AsyncCallback, configuration_file, &AsyncProcessExit,
                                                &AsyncThreadExit, &driver.sync);
    if (started != 0) return started;
    char version[200];
    std::snprintf(version, sizeof version, "%s, created %s", "async port driver 6.0.1.01", __DATE__);
    return finish_initialisation("async", version, driver.sync);
}

APIRET port_async_acquire(ULONG* handle, const char* tag) {
    // The form without a handle, as the caller has none yet; calls on an existing port pass
    // theirs.
    if (const APIRET rc = vx::ports::PortFrame(Driver())) return rc;
    vx::ports::NoteCallingThread("async");
    return vx::ports::AcquirePort(Driver(), handle, tag);
}

APIRET port_async_checkpoint(ULONG handle) { return vx::ports::PortFrame(Driver(), handle); }

APIRET port_async_release(ULONG handle) {
    if (const APIRET rc = vx::ports::PortFrame(Driver(), handle)) return rc;
    return vx::ports::ReleasePort(Driver(), handle);
}

APIRET port_async_statistics(ULONG handle, PORT_STATISTICS* record) {
    if (const APIRET rc = vx::ports::PortFrame(Driver(), handle)) return rc;
    return vx::ports::CopyStatistics(Driver(), handle, record);
}

// Waits its turn among the ports opening the same tag, opens the device and, if a modem is
// present, dials. On failure the open count is lowered again, by this function or by
// port_async_close.
APIRET port_async_open(ULONG handle) {
    if (const APIRET rc = vx::ports::PortFrame(Driver(), handle)) return rc;
    AsyncPort& port = Port(handle);
    const std::string tag = vx::ports::PortTag(Driver(), handle);
    const std::string name = TaggedString(tag, "name");
    const ULONG limit = lookup_tagged_get_unsigned(tag.c_str(), "congestion_limit");
    port.openCount += 1;
    // Enters the port into the queue that NextOpener searches. It has to be set before the loop,
    // or this port would never be chosen.
    port.congestionStart = CongestionClock();
    auto remaining = static_cast<std::int32_t>(lookup_tagged_get_unsigned(tag.c_str(), "congestion_ms_timeout"));
    bool opened = false;
    bool waitingReported = false;
    // Counts down the sleeps and not the time spent opening: 500 ms gives tries at 500, 300 and
    // 100, then stops at -100. A timeout of 0 rejects the call without trying the device.
    while (remaining > 0) {
        if (NextOpener(tag) == handle) {
            const APIRET rc = OpenDevice(port, tag);
            if (rc == 0) {
                opened = true;
                break;
            }
            if (rc == kBusy) {
                // The count already includes this call, so a limit of 0 rejects on the first busy
                // answer (1 > 0), while a limit of 1 lets a single open wait.
                if (port.openCount > limit) {
                    ASYNC_REJECT(0, "congestion at port %s too deep- call rejected", name.c_str());
                    // Every way out of the opening phase has to clear the start; a leftover value
                    // would keep this port at the head of the queue and hold back the other
                    // waiters.
                    port.congestionStart = 0;
                    LowerOpenCount(port);
                    return kBusy;
                }
                // Reports the wait once per call instead of at each 200 ms poll.
                if (!waitingReported) {
                    waitingReported = true;
                    ASYNC_REPORT(0, "congestion at port %s - waiting for port to free", name.c_str());
                }
            } else {
                ASYNC_REPORT(rc, "error on port %s", name.c_str());
                port.congestionStart = 0;
                LowerOpenCount(port);
                return rc;
            }
        }
        kernel::Sleep(kCongestionPollMs);
        remaining -= static_cast<std::int32_t>(kCongestionPollMs);
    }
    // Cleared before the modem dialogue too: the port now holds the device or has given up, and is
    // no longer a waiter.
    port.congestionStart = 0;
    if (!opened) {
        ASYNC_REJECT(0, "congestion timeout exceeded at port %s - call rejected", name.c_str());
        LowerOpenCount(port);
        return kCongestionTimeout;
    }
    if (ModemPresent(tag)) {
        if (const APIRET rc = ConnectModem(handle, tag)) {
            // The device is already open at this point, so the full close is needed to free it and
            // to lower the open count.
            port_async_close(handle);
            return rc;
        }
    }
    return 0;
}

// Makes a child port that shares the parent's device, for one conversation at a time. It checks
// the pool and the handle itself instead of calling PortFrame.
APIRET port_async_listen(ULONG handle, ULONG* new_handle, ULONG timeout_ms) {
    PortDriver& driver = Driver();
    if (driver.pool == nullptr) return 30005;
    if (handle >= driver.count) {
        ASYNC_REPORT(kFailure, "invalid port handle");
        return kFailure;
    }
    AsyncPort& port = Port(handle);
    const std::string tag = vx::ports::PortTag(driver, handle);
    if (lookup_tagged_get_byte(tag.c_str(), "ownership") != 0) {
        ASYNC_REPORT(kFailure, "listen function only allowed for port owners");
        return kFailure;
    }
    if (timeout_ms == 0) return kTimeout;
    // A poll delay of 0 would never count the wait down: poll every 1 ms.
    ULONG delay = lookup_get_unsigned("async.listen_ms_poll_delay");
    if (delay == 0) delay = 1;
    ULONG remaining = timeout_ms;
    while (port.childCount != 0) {
        kernel::Sleep(delay);
        // Stops at 0 instead of wrapping the unsigned value: 250 ms with a delay of 100 goes 150,
        // 50, 0 and times out after three sleeps.
        remaining = remaining > delay ? remaining - delay : 0;
        if (remaining == 0) return kTimeout;
    }
    // Held from the search to the copy, so that two listeners cannot pick the same vacant slot.
    if (sem_hold(driver.mutex) != 0) return kFailure;
    ULONG child = driver.count;
    for (ULONG index = 0; index < driver.count; ++index) {
        if (Port(index).inUse == 0) {
            child = index;
            break;
        }
    }
    if (child == driver.count) {
        ASYNC_REPORT(kFailure, "no vacant async");
        sem_release(driver.mutex);
        return kFailure;
    }
    AsyncPort& made = Port(child);
    // Copies the parent's whole block, including the in-use mark that claims the slot, the tag and
    // the device handle. The fields that must differ are set afterwards.
    std::memcpy(&made, &port, sizeof port);
    made.parent = handle;
    made.isChild = 1;
    made.statistics.start_time = static_cast<ULONG>(std::time(nullptr));
    port.childCount += 1;
    // A failed release takes the child back: the parent's count is lowered and the slot is marked
    // vacant.
    if (sem_release(driver.mutex) != 0) {
        sem_release(driver.mutex);
        port.childCount -= 1;
        made.inUse = 0;
        return kFailure;
    }
    *new_handle = child;
    return 0;
}

// Has three modes, tested in this order: any length, up to a terminator, or a plain read of up to
// size bytes. Statistics and monitoring cover completed receives, not those that return an error.
APIRET port_async_receive(ULONG handle, void* buffer, ULONG size, ULONG* received, ULONG timeout_ms) {
    if (const APIRET rc = vx::ports::PortFrame(Driver(), handle)) return rc;
    AsyncPort& port = Port(handle);
    const std::string tag = vx::ports::PortTag(Driver(), handle);
    char* into = static_cast<char*>(buffer);
    ULONG count = 0;
    if (lookup_tagged_get_byte(tag.c_str(), "return_any_length") != 0) {
        const ULONG slice = lookup_tagged_get_unsigned(tag.c_str(), "receive_onebyte_ms_timeout");
        // Splits the wait into whole slices and makes at least one: 1000 ms with a slice of 300
        // gives 3 tries, and 100 ms with the same slice gives 1 try lasting up to 300 ms.
        ULONG slices = slice == 0 ? 1 : timeout_ms / slice;
        if (slices == 0) slices = 1;
        for (ULONG attempt = 0; attempt < slices; ++attempt) {
            const APIRET rc = ReadDevice(handle, into, size, slice, &count);
            if (rc == 0) break;
            // A timeout moves on to the next slice; other errors end the call.
            if (rc != kTimeout) return rc;
        }
    } else if (lookup_tagged_get_byte(tag.c_str(), "use_buffer_terminator") != 0) {
        const auto terminator = static_cast<char>(lookup_tagged_get_byte(tag.c_str(), "buffer_terminator"));
        *received = 0;
        while (count < size) {
            ULONG got = 0;
            // Reads one byte per call, so nothing beyond the terminator is taken off the line. The
            // timeout applies to each byte anew: 10 bytes at 500 ms can take close to 5 seconds.
            const APIRET rc = ReadDevice(handle, into + count, 1, timeout_ms, &got);
            // The bytes before a timeout or failure are already in the buffer, so their number is
            // passed on together with the error.
            if (rc != 0) {
                *received = count;
                return rc;
            }
            // Leaves before counting, so the terminator lies in the buffer but not in the length:
            // A, B, terminator gives 2. A buffer that fills up without one also ends the loop as a
            // success.
            if (into[count] == terminator) break;
            count += 1;
        }
    } else if (const APIRET rc = ReadDevice(handle, into, size, timeout_ms, &count)) {
        return rc;
    }
    *received = count;
    vx::ports::MonitorPort(Driver(), handle, 1, into, count, timeout_ms);
    port.statistics.receive_count += 1;
    port.statistics.bytes_received += count;
    return 0;
}

APIRET port_async_transmit(ULONG handle, const void* data, ULONG length) {
    if (const APIRET rc = vx::ports::PortFrame(Driver(), handle)) return rc;
    // Returns before the monitor and the counters, so a failed write shows up in neither.
    if (const APIRET rc = WriteDevice(handle, data, length)) return rc;
    vx::ports::MonitorPort(Driver(), handle, 0, data, length, 0);
    AsyncPort& port = Port(handle);
    port.statistics.transmit_count += 1;
    port.statistics.bytes_transmitted += length;
    return 0;
}

APIRET port_async_close(ULONG handle) {
    if (const APIRET rc = vx::ports::PortFrame(Driver(), handle)) return rc;
    AsyncPort& port = Port(handle);
    // The device belongs to the parent, so closing a child just lowers the parent's child count,
    // which lets the next listen go on, and leaves the line open.
    if (port.isChild != 0) {
        if (port.parent < Driver().count) {
            AsyncPort& parent = Port(port.parent);
            if (parent.childCount > 0) parent.childCount -= 1;
        }
        return 0;
    }
    const std::string tag = vx::ports::PortTag(Driver(), handle);
    // The call is broken only on a device that is open; a closed one has
    // no line to send on.
    if (port.device != 0 && ModemPresent(tag)) DisconnectModem(handle, tag);
    if (port.device != 0) {
        const serial::HANDLE device = AsHandle(port.device);
        // Cleared before the handle is closed, so the block no longer names a device that is about
        // to go away, and a second close skips this part.
        port.device = 0;
        // Drops DTR and then RTS while the handle is still valid. A failure is reported but does
        // not keep the device from being closed.
        if (serial::EscapeCommFunction(device, serial::CLRDTR) == kernel::FALSE) {
            ASYNC_REPORT(0, "EscapeCommFunction CLRDTR failed");
        }
        if (serial::EscapeCommFunction(device, serial::CLRRTS) == kernel::FALSE) {
            ASYNC_REPORT(0, "EscapeCommFunction CLRRTS failed");
        }
        CloseDeviceHandle(device);
    }
    const ULONG settle = lookup_get_unsigned("async.close_ms_settle");
    // A setting of 0 or less does not skip the pause but selects the default of 1000 ms. The pause
    // also runs when no device was open.
    kernel::Sleep(settle > 0 ? settle : kCloseSettleMs);
    LowerOpenCount(port);
    return 0;
}

} // extern "C"
