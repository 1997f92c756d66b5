// CommApi.cpp - the serial device API on SerialLine.
#include "platform/serial/CommApi.h"

#include "platform/serial/SerialLine.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <iostream>
#include <mutex>

namespace vx::serial {

namespace {

constexpr DWORD kGenFailure = 31; // ERROR_GEN_FAILURE

// The state behind one port handle. The mutex guards the fields and short calls on the line, but
// it is not held while ReadFile waits or WriteFile writes, so other calls on the port can go on
// meanwhile.
struct Port : kernel::HandleObject {
    std::mutex mutex;
    std::unique_ptr<SerialLine> line;
    COMMTIMEOUTS timeouts;
    // Holds the whole DCB last accepted by SetCommState. GetCommState starts from it and lays the
    // line's real settings over it.
    DCB soft; // what the line cannot hold: DTR/RTS control, DSR flags, limits, event characters
    // LineSettings is given only 1 or 2 stop bits, so this remembers that a 2 was asked for as one
    // and a half.
    bool stopBitsOneAndHalf = false;
    DWORD mask = 0;
    DWORD inQueue = 4096;
    DWORD outQueue = 4096;
    bool warned = false;
};

// The cast gives null for an unknown handle and for a handle to another kind of object. The error
// is set here, so callers just return FALSE. The shared pointer keeps the port alive for the
// length of the call, even if its handle is closed meanwhile.
std::shared_ptr<Port> PortOf(HANDLE handle) {
    auto port = std::dynamic_pointer_cast<Port>(kernel::FindHandleObject(handle));
    if (!port) kernel::SetLastError(kernel::ERROR_INVALID_HANDLE);
    return port;
}

BOOL Fail(DWORD error) {
    kernel::SetLastError(error);
    return kernel::FALSE;
}

} // namespace

// Opens serial ports only: a name that is not a port name, or a null one, is reported as file not
// found. The access, sharing and creation arguments have no effect.
HANDLE CreateFile(const char* name, DWORD, DWORD, kernel::SECURITY_ATTRIBUTES*, DWORD, DWORD, HANDLE) {
    const auto number = name ? ParsePortName(name) : std::nullopt;
    if (!number) {
        kernel::SetLastError(kernel::ERROR_FILE_NOT_FOUND);
        return kernel::INVALID_HANDLE_VALUE;
    }
    SerialLine::OpenResult result;
    auto line = SerialLine::Open(*number, &result);
    switch (result) {
    case SerialLine::OpenResult::Opened: break;
    case SerialLine::OpenResult::NotFound:
        kernel::SetLastError(kernel::ERROR_FILE_NOT_FOUND);
        return kernel::INVALID_HANDLE_VALUE;
    // A port already in use is reported as access denied, the error Windows programs expect for
    // it.
    case SerialLine::OpenResult::Busy:
        kernel::SetLastError(kernel::ERROR_ACCESS_DENIED);
        return kernel::INVALID_HANDLE_VALUE;
    case SerialLine::OpenResult::Failed:
        kernel::SetLastError(kGenFailure);
        return kernel::INVALID_HANDLE_VALUE;
    }
    auto port = std::make_shared<Port>();
    port->line = std::move(line);
    kernel::SetLastError(kernel::ERROR_SUCCESS);
    return kernel::AddHandleObject(port);
}

BOOL GetCommProperties(HANDLE handle, COMMPROP* properties) {
    auto port = PortOf(handle);
    // PortOf has already set the error for a bad handle, so only a null pointer goes through Fail.
    if (!port || !properties) return port ? Fail(kernel::ERROR_INVALID_PARAMETER) : kernel::FALSE;
    std::lock_guard lock(port->mutex);
    COMMPROP p;
    p.dwProvCapabilities = 0x01 | 0x02 | 0x04 | 0x10 | 0x20 | 0x40 | 0x100; // DTR/DSR, RTS/CTS, RLSD, XON/XOFF, settable XON, total and interval time-outs
    p.dwSettableParams = 0x7F;                                            // parity, baud, data bits, stop bits, handshaking, parity check, RLSD
    p.dwSettableBaud = 0x1007FFFFu;                                       // every rate from 75 to 128000 and user rates
    p.wSettableData = 0x000F;                                             // 5, 6, 7 and 8 data bits
    p.wSettableStopParity = 0x0001 | 0x0002 | 0x0004 | 0x0100 | 0x0200 | 0x0400 | 0x0800 | 0x1000;
    p.dwCurrentTxQueue = port->outQueue;
    p.dwCurrentRxQueue = port->inQueue;
    *properties = p;
    return kernel::TRUE;
}

BOOL SetupComm(HANDLE handle, DWORD inQueue, DWORD outQueue) {
    auto port = PortOf(handle);
    if (!port) return kernel::FALSE;
    std::lock_guard lock(port->mutex);
    // The tty layer keeps its own buffers; the sizes are only reported back.
    port->inQueue = inQueue;
    port->outQueue = outQueue;
    return kernel::TRUE;
}

BOOL GetCommState(HANDLE handle, DCB* dcb) {
    auto port = PortOf(handle);
    if (!port) return kernel::FALSE;
    if (!dcb) return Fail(kernel::ERROR_INVALID_PARAMETER);
    std::lock_guard lock(port->mutex);
    LineSettings line;
    if (!port->line->Current(&line)) return Fail(kGenFailure);
    // Starting from the stored DCB keeps what LineSettings has no field for, such as the DTR
    // control and the DSR flags; fields the line does know are overwritten below.
    DCB d = port->soft;
    d.DCBlength = sizeof(DCB);
    d.BaudRate = line.baud;
    d.fBinary = 1;
    d.ByteSize = static_cast<std::uint8_t>(line.dataBits);
    d.Parity = static_cast<std::uint8_t>(line.parity);
    // Asking for ONE5STOPBITS puts 2 on the line and sets the flag, so it reads back as
    // ONE5STOPBITS and not TWOSTOPBITS.
    d.StopBits = line.stopBits == 2 ? (port->stopBitsOneAndHalf ? ONE5STOPBITS : TWOSTOPBITS) : ONESTOPBIT;
    d.fOutX = line.xonXoffOutput;
    d.fInX = line.xonXoffInput;
    d.XonChar = line.xonChar;
    d.XoffChar = line.xoffChar;
    // The line has a single ctsFlow switch for CTS output flow and RTS handshake, so the stored
    // DCB tells which was asked for. If only the RTS handshake was set, ctsFlow is true but
    // fOutxCtsFlow reads back as 0.
    d.fOutxCtsFlow = line.ctsFlow && port->soft.fOutxCtsFlow;
    if (line.ctsFlow && port->soft.fRtsControl == RTS_CONTROL_HANDSHAKE) d.fRtsControl = RTS_CONTROL_HANDSHAKE;
    d.fParity = line.checkParity && port->soft.fParity;
    d.fNull = line.discardNul;
    d.fErrorChar = line.markErrors;
    d.ErrorChar = line.errorChar;
    *dcb = d;
    return kernel::TRUE;
}

BOOL SetCommState(HANDLE handle, const DCB* dcb) {
    auto port = PortOf(handle);
    if (!port) return kernel::FALSE;
    if (!dcb) return Fail(kernel::ERROR_INVALID_PARAMETER);
    const DCB& d = *dcb;
    // Everything is checked before the lock is taken and before the line is touched, so a refused
    // DCB changes nothing. Both ends of the ranges are allowed: 110 and 256000 baud, 5 and 8 data
    // bits.
    if (d.BaudRate < 110 || d.BaudRate > 256000 || d.ByteSize < 5 || d.ByteSize > 8 || d.Parity > SPACEPARITY ||
        d.StopBits > TWOSTOPBITS || d.fRtsControl > RTS_CONTROL_TOGGLE || d.fDtrControl > DTR_CONTROL_HANDSHAKE) {
        return Fail(kernel::ERROR_INVALID_PARAMETER);
    }
    std::lock_guard lock(port->mutex);
    LineSettings line;
    line.baud = d.BaudRate;
    line.dataBits = d.ByteSize;
    // Relies on Parity using the same numbers as the DCB; the range check above keeps the value
    // within them.
    line.parity = static_cast<Parity>(d.Parity);
    line.stopBits = d.StopBits == ONESTOPBIT ? 1 : 2;
    line.xonXoffOutput = d.fOutX;
    line.xonXoffInput = d.fInX;
    line.xonChar = d.XonChar;
    line.xoffChar = d.XoffChar;
    line.ctsFlow = d.fOutxCtsFlow || d.fRtsControl == RTS_CONTROL_HANDSHAKE;
    // Without a parity bit there is nothing to check or mark, so both flags are dropped for
    // NOPARITY whatever the caller asked.
    line.checkParity = d.fParity && d.Parity != NOPARITY;
    line.markErrors = d.fErrorChar && d.Parity != NOPARITY;
    line.errorChar = d.ErrorChar;
    line.discardNul = d.fNull;
    // Must come before the stored DCB is replaced: if the line refuses the settings, GetCommState
    // still starts from the previous ones.
    if (!port->line->Apply(line)) return Fail(kernel::ERROR_INVALID_PARAMETER);
    // The call still succeeds, and the warning appears once per port however often the settings
    // are repeated.
    if ((d.fDtrControl == DTR_CONTROL_HANDSHAKE || d.fOutxDsrFlow || d.fDsrSensitivity) && !port->warned) {
        port->warned = true;
        std::clog << "serial: COM" << port->line->number()
                  << ": DTR handshake and DSR flow control or sensitivity are not offered; ignored\n";
    }
    // A DTR handshake request leaves the signal as it is. The result is not looked at, so a line
    // without modem signals can still take its settings.
    if (d.fDtrControl != DTR_CONTROL_HANDSHAKE) {
        port->line->SetModemLine(TIOCM_DTR, d.fDtrControl == DTR_CONTROL_ENABLE);
    }
    // Only plain on and off set the signal here; handshake is left to the line's flow control, and
    // toggle changes nothing.
    if (d.fRtsControl == RTS_CONTROL_ENABLE || d.fRtsControl == RTS_CONTROL_DISABLE) {
        port->line->SetModemLine(TIOCM_RTS, d.fRtsControl == RTS_CONTROL_ENABLE);
    }
    // The DCB is stored as given, including the flags warned about above, so a program reads back
    // the DSR settings it made.
    port->soft = d;
    port->stopBitsOneAndHalf = d.StopBits == ONE5STOPBITS;
    return kernel::TRUE;
}

BOOL GetCommTimeouts(HANDLE handle, COMMTIMEOUTS* timeouts) {
    auto port = PortOf(handle);
    if (!port) return kernel::FALSE;
    if (!timeouts) return Fail(kernel::ERROR_INVALID_PARAMETER);
    std::lock_guard lock(port->mutex);
    *timeouts = port->timeouts;
    return kernel::TRUE;
}

BOOL SetCommTimeouts(HANDLE handle, const COMMTIMEOUTS* timeouts) {
    auto port = PortOf(handle);
    if (!port) return kernel::FALSE;
    if (!timeouts) return Fail(kernel::ERROR_INVALID_PARAMETER);
    std::lock_guard lock(port->mutex);
    port->timeouts = *timeouts;
    return kernel::TRUE;
}

BOOL SetCommMask(HANDLE handle, DWORD mask) {
    auto port = PortOf(handle);
    if (!port) return kernel::FALSE;
    std::lock_guard lock(port->mutex);
    port->mask = mask;
    return kernel::TRUE;
}

BOOL GetCommMask(HANDLE handle, DWORD* mask) {
    auto port = PortOf(handle);
    if (!port) return kernel::FALSE;
    if (!mask) return Fail(kernel::ERROR_INVALID_PARAMETER);
    std::lock_guard lock(port->mutex);
    *mask = port->mask;
    return kernel::TRUE;
}

// An unknown function code is an invalid parameter, while a known one that the device refuses is a
// general failure.
BOOL EscapeCommFunction(HANDLE handle, DWORD function) {
    auto port = PortOf(handle);
    if (!port) return kernel::FALSE;
    std::lock_guard lock(port->mutex);
    const int fd = port->line->fd();
    bool ok = true;
    switch (function) {
    case SETRTS: ok = port->line->SetModemLine(TIOCM_RTS, true); break;
    case CLRRTS: ok = port->line->SetModemLine(TIOCM_RTS, false); break;
    case SETDTR: ok = port->line->SetModemLine(TIOCM_DTR, true); break;
    case CLRDTR: ok = port->line->SetModemLine(TIOCM_DTR, false); break;
    // Stops output on this side, as if an XOFF had arrived; SETXON starts it again.
    case SETXOFF: ok = ::tcflow(fd, TCOOFF) == 0; break;
    case SETXON: ok = ::tcflow(fd, TCOON) == 0; break;
    // A device that has no break signal answers ENOTTY or EINVAL, and this counts as success so
    // that a program can go on; CLRBREAK does the same.
    case SETBREAK: ok = ::ioctl(fd, TIOCSBRK) == 0 || errno == ENOTTY || errno == EINVAL; break;
    case CLRBREAK: ok = ::ioctl(fd, TIOCCBRK) == 0 || errno == ENOTTY || errno == EINVAL; break;
    default: return Fail(kernel::ERROR_INVALID_PARAMETER);
    }
    return ok ? kernel::TRUE : Fail(kGenFailure);
}

BOOL PurgeComm(HANDLE handle, DWORD flags) {
    auto port = PortOf(handle);
    if (!port) return kernel::FALSE;
    std::lock_guard lock(port->mutex);
    const int fd = port->line->fd();
    // Reads and writes here are never overlapped, so the abort flags leave no queued request to
    // cancel and act like the clear flags. Input and output are flushed separately, each only if
    // asked for.
    if (flags & (PURGE_RXCLEAR | PURGE_RXABORT)) ::tcflush(fd, TCIFLUSH);
    if (flags & (PURGE_TXCLEAR | PURGE_TXABORT)) ::tcflush(fd, TCOFLUSH);
    return kernel::TRUE;
}

// Takes what is there at once, then polls until the buffer is full or a time-out ends the read.
// Running out of time is a success with fewer bytes, possibly none, so callers must look at the
// count and not just at the result.
BOOL ReadFile(HANDLE handle, void* buffer, DWORD size, DWORD* read, void* overlapped) {
    auto port = PortOf(handle);
    if (!port) return kernel::FALSE;
    // A null buffer is allowed when no bytes are asked for.
    if (overlapped || (!buffer && size > 0)) return Fail(kernel::ERROR_INVALID_PARAMETER);
    using Clock = std::chrono::steady_clock;
    COMMTIMEOUTS t;
    {
        // The time-outs are copied once, so a change made by another thread during the read
        // applies from the next read.
        std::lock_guard lock(port->mutex);
        t = port->timeouts;
    }
    std::string got;
    // Only this touches the caller's buffer and count; a read that fails leaves both unchanged.
    auto finish = [&] {
        std::copy(got.begin(), got.end(), static_cast<char*>(buffer));
        if (read) *read = static_cast<DWORD>(got.size());
        return kernel::TRUE;
    };
    // Takes the lock for one non-blocking read and asks just for the bytes still missing, so the
    // collected text fits the caller's buffer.
    auto pull = [&]() -> bool {
        std::lock_guard lock(port->mutex);
        return port->line->ReadNow(&got, size - got.size()) >= 0;
    };
    if (size == 0) return finish();

    // Interval MAXDWORD with no totals: whatever is there now.
    const bool immediate = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
                           t.ReadTotalTimeoutConstant == 0;
    // Interval and multiplier MAXDWORD: what is there, or the first bytes within the constant.
    const bool firstBytes = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD &&
                            t.ReadTotalTimeoutConstant > 0 && t.ReadTotalTimeoutConstant < MAXDWORD;
    // Reading before any waiting means bytes that have already arrived are returned even by an
    // immediate read.
    if (!pull()) return Fail(kGenFailure);
    if (immediate || (firstBytes && !got.empty())) return finish();

    // With a multiplier of 10, a size of 20 and a constant of 100 the limit is 300 ms. The cast
    // comes before the multiplication, as the product can exceed 32 bits. In the first-bytes case
    // the multiplier is only a marker, so the constant stands alone.
    const std::uint64_t total =
        firstBytes ? t.ReadTotalTimeoutConstant
                   : static_cast<std::uint64_t>(t.ReadTotalTimeoutMultiplier) * size + t.ReadTotalTimeoutConstant;
    // A total of zero means no total time-out, not one that has already passed; the deadline below
    // is then not consulted.
    const bool hasTotal = total > 0;
    // MAXDWORD as an interval selects a special mode and is not a length of time, so it does not
    // count as a gap.
    const bool hasGap = !firstBytes && t.ReadIntervalTimeout > 0 && t.ReadIntervalTimeout != MAXDWORD;
    const auto deadline = Clock::now() + std::chrono::milliseconds(total);
    auto lastByte = Clock::now();
    while (got.size() < size) {
        if (firstBytes && !got.empty()) break;
        // For poll, -1 means no limit. It stays so when neither time-out applies, and the read
        // then waits until data or an error comes.
        long long wait = -1;
        const auto now = Clock::now();
        // Waits round up to whole milliseconds, so a read never ends before
        // its time-out has fully passed.
        if (hasTotal) {
            if (now >= deadline) break;
            wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        }
        // The gap is timed only once a byte has arrived, so with an interval alone the first byte
        // may take any time. The shorter wait wins: with 120 ms of the total left and 50 ms of the
        // gap, poll gets 50.
        if (hasGap && !got.empty()) {
            const auto gapEnd = lastByte + std::chrono::milliseconds(t.ReadIntervalTimeout);
            if (now >= gapEnd) break;
            const long long gap = std::chrono::ceil<std::chrono::milliseconds>(gapEnd - now).count();
            wait = wait < 0 ? gap : std::min(wait, gap);
        }
        pollfd p{port->line->fd(), POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(wait));
        if (ready < 0 && errno != EINTR) return Fail(kGenFailure);
        // A time-out or a signal goes back to the top of the loop, where the clock is read again;
        // the checks there, not poll's result, decide whether the read ends.
        if (ready <= 0) continue;
        const std::size_t before = got.size();
        if (!pull()) return Fail(kGenFailure);
        if (got.size() > before) lastByte = Clock::now();
        // A hang-up is an error only when it brought no data, so the last bytes before a
        // disconnect are still collected.
        if ((p.revents & (POLLHUP | POLLERR)) && got.size() == before) return Fail(kGenFailure);
    }
    return finish();
}

BOOL WriteFile(HANDLE handle, const void* buffer, DWORD size, DWORD* written, void* overlapped) {
    auto port = PortOf(handle);
    if (!port) return kernel::FALSE;
    if (overlapped || (!buffer && size > 0)) return Fail(kernel::ERROR_INVALID_PARAMETER);
    COMMTIMEOUTS t;
    {
        std::lock_guard lock(port->mutex);
        t = port->timeouts;
    }
    // Computed in 64 bits as for reads. A total of zero means no time-out and is passed on as -1,
    // since 0 would read as no time at all.
    const std::uint64_t total = static_cast<std::uint64_t>(t.WriteTotalTimeoutMultiplier) * size +
                                t.WriteTotalTimeoutConstant;
    std::size_t done = 0;
    // Runs without the port's lock, so a slow write does not hold up reads or status calls on the
    // same port.
    const bool ok = port->line->Write(static_cast<const char*>(buffer), size,
                                      total == 0 ? -1 : static_cast<long long>(total), &done);
    // Set on failure too, so that the caller learns how many bytes went out before the write
    // stopped.
    if (written) *written = static_cast<DWORD>(done);
    return ok ? kernel::TRUE : Fail(kGenFailure);
}

} // namespace vx::serial
