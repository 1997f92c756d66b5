// MSComm.h - the serial communications control, as the VB code of the system
// uses it to drive receipt printers and serial card readers.
//
// Exports: MSComm, ParseSettings.
//
// The control keeps CommPort, Settings and Handshaking while closed and
// applies them when PortOpen becomes True. Received bytes are read on the UI
// loop of the thread that opened the port (the loop watches the descriptor)
// and whenever InBufferCount or Input is asked, always on that thread, so no
// hidden thread can reorder them; no OnComm event is raised. Output takes a
// String, one byte per character, or a Byte array as it stands.
//
// Errors are VB run-time errors: 8002 an invalid port number at open, 8005 the
// port already open (an open while open, a CommPort change while open, a port
// held by any process of the root), 8018 Output, Input or InBufferCount on a
// closed port, 380 an invalid Settings or Handshaking value.
#pragma once

#include "platform/serial/SerialLine.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::serial {

// Parses "9600,n,8,1" (rate, parity n/e/o/m/s, 5 to 8 data bits, 1, 1.5 or 2
// stop bits). Answers false for any other text.
bool ParseSettings(const std::string& text, LineSettings* settings);

class MSComm {
public:
    static constexpr std::int32_t comNone = 0;
    static constexpr std::int32_t comXOnXoff = 1;
    static constexpr std::int32_t comRTS = 2;
    static constexpr std::int32_t comRTSXOnXOff = 3;

    MSComm();
    ~MSComm();
    MSComm(const MSComm&) = delete;
    MSComm& operator=(const MSComm&) = delete;

    std::int16_t CommPort() const { return commPort_; }
    void SetCommPort(std::int16_t port);

    const std::string& Settings() const { return settings_; }
    void SetSettings(const std::string& settings);

    std::int32_t Handshaking() const { return handshaking_; }
    void SetHandshaking(std::int32_t handshaking);

    bool PortOpen() const { return line_ != nullptr; }
    void SetPortOpen(bool open);

    void Output(const std::string& text);
    void Output(const std::vector<std::uint8_t>& bytes);

    std::int16_t InBufferCount();
    // Everything received and not yet taken.
    std::string Input();

private:
    void RequireOpen() const;
    void ApplyLine();
    void Pull();
    void Send(const char* bytes, std::size_t size);

    std::int16_t commPort_ = 1;
    std::string settings_ = "9600,n,8,1";
    std::int32_t handshaking_ = comNone;
    std::unique_ptr<SerialLine> line_;
    std::string buffer_;
    int watch_ = 0;
};

} // namespace vx::serial
