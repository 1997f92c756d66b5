// SerialLine.h - an open serial port of the system root: naming, exclusivity,
// line settings on termios, and reading with the software byte rules. Shared
// by the serial control (MSComm) and the Win32-shaped device API (CommApi).
//
// Exports: LineSettings, PortPath, ParsePortName, SerialLine.
//
// The model. Port "COMn" is "<system root>/dev/COMn": a link to a real tty in
// production, to a pseudo-terminal slave in tests. Only names of that form are
// taken, so no name can leave the root. An flock on "<root>/dev/COMn.lock",
// beside the link, keeps a port to one holder across every process of the root
// (TIOCEXCL would not bind a privileged process). The line is put in raw mode
// at open; speeds are set through termios2 (BOTHER), so the rates without a
// B-constant (14400, 56000, 128000, 256000) work like the others. Discarding
// NUL bytes and replacing bytes received with errors are done here, in
// software, as the tty layer does not offer them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vx::serial {

enum class Parity : std::uint8_t { None, Odd, Even, Mark, Space };

struct LineSettings {
    std::uint32_t baud = 9600;
    int dataBits = 8;              // 5..8
    Parity parity = Parity::None;
    int stopBits = 1;              // 1 or 2 (one and a half is kept as 2 on the line)
    bool xonXoffOutput = false;    // IXON: stop sending on XOFF
    bool xonXoffInput = false;     // IXOFF: send XOFF when the input fills
    bool ctsFlow = false;          // CRTSCTS: RTS/CTS hardware flow control
    char xonChar = 17;
    char xoffChar = 19;
    bool checkParity = false;      // INPCK
    bool markErrors = false;       // bytes with errors are replaced by `errorChar`
    char errorChar = 0;
    bool discardNul = false;
};

// "<root>/dev/COM<number>".
std::filesystem::path PortPath(int number);

// The port number of "COMn" or "\\.\COMn" (case-insensitive), or nothing.
std::optional<int> ParsePortName(const std::string& name);

class SerialLine {
public:
    enum class OpenResult { Opened, NotFound, Busy, Failed };

    // Opens port `number` of the open root: NotFound when it has no link (or
    // the link leads nowhere), Busy when any process holds it.
    static std::unique_ptr<SerialLine> Open(int number, OpenResult* result);
    ~SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    int fd() const { return fd_; }
    int number() const { return number_; }

    // Sets the line; false (errno set) when the device refuses. The software
    // rules (NUL discard, error replacement) follow `settings` at once.
    bool Apply(const LineSettings& settings);
    // The line as the device reports it, with the software rules last applied
    // (a pseudo-terminal keeps no data size or parity: those are as applied).
    bool Current(LineSettings* settings) const;

    // Reads what the device holds now, at most `limit` bytes before the
    // software rules, appending the result to `out`. Answers the raw bytes
    // read, 0 when none, -1 on a device error (errno set; EAGAIN is none).
    long ReadNow(std::string* out, std::size_t limit);

    // Writes everything, waiting for room up to `timeoutMs` (negative: no
    // limit). Answers false on a device error; `written` gets the bytes sent.
    bool Write(const char* bytes, std::size_t size, long long timeoutMs, std::size_t* written);

    // Raises or lowers a modem line (TIOCM_DTR, TIOCM_RTS). A device without
    // modem lines (a pseudo-terminal) accepts the request and changes nothing.
    bool SetModemLine(int line, bool on);

private:
    SerialLine() = default;
    int fd_ = -1;
    int lockFd_ = -1;
    int number_ = 0;
    bool pseudoTerminal_ = false;
    LineSettings soft_;
    std::string residue_; // an error mark cut by the end of a read
};

} // namespace vx::serial
