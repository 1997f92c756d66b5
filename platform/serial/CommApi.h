// CommApi.h - the Win32-shaped serial device API that the C serial driver is
// written against: open a port by name, set its line and time-outs, read and
// write, drive its modem lines.
//
// Exports: DCB, COMMTIMEOUTS, COMMPROP and their constants; CreateFile,
// GetCommProperties, SetupComm, GetCommState, SetCommState, GetCommTimeouts,
// SetCommTimeouts, SetCommMask, GetCommMask, ReadFile, WriteFile,
// EscapeCommFunction, PurgeComm. Handles are closed with the kernel
// stand-in's CloseHandle; failures set its last error.
//
// Reads run on the caller's thread with poll: a read ends when it has the
// bytes asked for, when its total time-out (multiplier x bytes + constant)
// passes, or when the gap after a byte passes the interval time-out. Writes
// wait for room up to their total time-out. NUL discard and the replacement of
// bytes received with errors (fErrorChar) are done in software. DTR handshake
// and DSR flow control or sensitivity are accepted and ignored, with one
// warning per port.
#pragma once

#include "platform/kernel/Handles.h"
#include "platform/kernel/WinBase.h"

#include <cstdint>

namespace vx::serial {

using kernel::BOOL;
using kernel::DWORD;
using kernel::HANDLE;

inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
inline constexpr DWORD OPEN_EXISTING = 3;

inline constexpr std::uint8_t NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3, SPACEPARITY = 4;
inline constexpr std::uint8_t ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2;
inline constexpr DWORD DTR_CONTROL_DISABLE = 0, DTR_CONTROL_ENABLE = 1, DTR_CONTROL_HANDSHAKE = 2;
inline constexpr DWORD RTS_CONTROL_DISABLE = 0, RTS_CONTROL_ENABLE = 1, RTS_CONTROL_HANDSHAKE = 2,
                       RTS_CONTROL_TOGGLE = 3;

inline constexpr DWORD SETXOFF = 1, SETXON = 2, SETRTS = 3, CLRRTS = 4, SETDTR = 5, CLRDTR = 6, SETBREAK = 8,
                       CLRBREAK = 9;
inline constexpr DWORD PURGE_TXABORT = 0x1, PURGE_RXABORT = 0x2, PURGE_TXCLEAR = 0x4, PURGE_RXCLEAR = 0x8;
inline constexpr DWORD MAXDWORD = 0xFFFFFFFFu;

inline constexpr DWORD PST_RS232 = 0x00000001u;
inline constexpr DWORD BAUD_USER = 0x10000000u;

// The device control block, field for field as the driver fills it.
struct DCB {
    DWORD DCBlength = sizeof(DCB);
    DWORD BaudRate = 0;
    DWORD fBinary : 1;
    DWORD fParity : 1;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    DWORD fDummy2 : 17;
    std::uint16_t wReserved = 0;
    std::uint16_t XonLim = 0;
    std::uint16_t XoffLim = 0;
    std::uint8_t ByteSize = 8;
    std::uint8_t Parity = NOPARITY;
    std::uint8_t StopBits = ONESTOPBIT;
    char XonChar = 17;
    char XoffChar = 19;
    char ErrorChar = 0;
    char EofChar = 0;
    char EvtChar = 0;
    std::uint16_t wReserved1 = 0;

    DCB()
        : fBinary(1), fParity(0), fOutxCtsFlow(0), fOutxDsrFlow(0), fDtrControl(0), fDsrSensitivity(0),
          fTXContinueOnXoff(0), fOutX(0), fInX(0), fErrorChar(0), fNull(0), fRtsControl(0), fAbortOnError(0),
          fDummy2(0) {}
};

struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout = 0;
    DWORD ReadTotalTimeoutMultiplier = 0;
    DWORD ReadTotalTimeoutConstant = 0;
    DWORD WriteTotalTimeoutMultiplier = 0;
    DWORD WriteTotalTimeoutConstant = 0;
};

struct COMMPROP {
    std::uint16_t wPacketLength = sizeof(COMMPROP);
    std::uint16_t wPacketVersion = 2;
    DWORD dwServiceMask = 1; // SP_SERIALCOMM
    DWORD dwReserved1 = 0;
    DWORD dwMaxTxQueue = 0;  // no limit
    DWORD dwMaxRxQueue = 0;
    DWORD dwMaxBaud = BAUD_USER;
    DWORD dwProvSubType = PST_RS232;
    DWORD dwProvCapabilities = 0;
    DWORD dwSettableParams = 0;
    DWORD dwSettableBaud = 0;
    std::uint16_t wSettableData = 0;
    std::uint16_t wSettableStopParity = 0;
    DWORD dwCurrentTxQueue = 0;
    DWORD dwCurrentRxQueue = 0;
    DWORD dwProvSpec1 = 0;
    DWORD dwProvSpec2 = 0;
    wchar_t wcProvChar[1] = {0};
};

// Opens "COMn" (or "\\.\COMn") of the system root for reading and writing.
// Answers INVALID_HANDLE_VALUE with 2 when the port is unknown (or the name is
// not a port's), 5 when any process holds it, 31 when the device fails.
HANDLE CreateFile(const char* name, DWORD access, DWORD shareMode, kernel::SECURITY_ATTRIBUTES* attributes,
                  DWORD creation, DWORD flags, HANDLE templateFile);

// Each answers FALSE with 6 for a handle that is not an open port, 87 for a
// value the line cannot take, 31 when the device refuses.
BOOL GetCommProperties(HANDLE port, COMMPROP* properties);
BOOL SetupComm(HANDLE port, DWORD inQueue, DWORD outQueue);
BOOL GetCommState(HANDLE port, DCB* dcb);
BOOL SetCommState(HANDLE port, const DCB* dcb);
BOOL GetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts);
BOOL SetCommTimeouts(HANDLE port, const COMMTIMEOUTS* timeouts);
BOOL SetCommMask(HANDLE port, DWORD mask);
BOOL GetCommMask(HANDLE port, DWORD* mask);
BOOL EscapeCommFunction(HANDLE port, DWORD function);
BOOL PurgeComm(HANDLE port, DWORD flags);

// Reads up to `size` bytes under the port's time-outs; TRUE with `*read`
// bytes (0 when a time-out passed first). `overlapped` must be null.
BOOL ReadFile(HANDLE port, void* buffer, DWORD size, DWORD* read, void* overlapped);

// Writes under the write time-out; TRUE with `*written` (fewer than asked when
// the time-out passed).
BOOL WriteFile(HANDLE port, const void* buffer, DWORD size, DWORD* written, void* overlapped);

} // namespace vx::serial
