// MSComm.h - the serial communications control, as the VB code of the system
// uses it to drive receipt printers and serial card readers.
//
// Exports: MSComm, MSCommEvents, ParseSettings.
//
// The control keeps CommPort, Settings, Handshaking, NullDiscard, DTREnable
// and RTSEnable while closed and applies them when PortOpen becomes True.
// Received bytes are read on the UI loop of the thread that opened the port
// (the loop watches the descriptor) and whenever InBufferCount or Input is
// asked, always on that thread, so no hidden thread can reorder them. Output
// takes a String, one byte per character, or a Byte array as it stands, and
// returns once the bytes are written (OutBufferCount is therefore always 0).
// Input takes at most InputLen characters (0: all). OnComm is raised from the
// loop only: with CommEvent comEvReceive once the buffer holds RThreshold
// characters or more that were not announced yet, with comEvSend after each
// Output when SThreshold is above 0; both thresholds are 0 at first, so by
// default no event is raised.
//
// Errors are VB run-time errors: 8002 an invalid port number at open, 8005 the
// port already open (an open while open, a CommPort change while open, a port
// held by any process of the root), 8018 Output, Input or InBufferCount on a
// closed port, 380 an invalid Settings, Handshaking, threshold, InputLen or
// InputMode value, or an InBufferCount other than 0.
#pragma once

#include "platform/serial/SerialLine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vx::forms {
class ThreadQueue;
}

namespace vx::serial {

// Parses "9600,n,8,1" (rate, parity n/e/o/m/s, 5 to 8 data bits, 1, 1.5 or 2
// stop bits). Answers false for any other text.
bool ParseSettings(const std::string& text, LineSettings* settings);

// The control's event interface; runs on the UI thread of the port's opener.
class MSCommEvents {
public:
    virtual ~MSCommEvents() = default;
    virtual void OnComm() {}
};

class MSComm {
public:
    static constexpr std::int32_t comNone = 0;
    static constexpr std::int32_t comXOnXoff = 1;
    static constexpr std::int32_t comRTS = 2;
    static constexpr std::int32_t comRTSXOnXOff = 3;
    static constexpr std::int16_t comEvSend = 1;
    static constexpr std::int16_t comEvReceive = 2;
    static constexpr std::int32_t comInputModeText = 0;
    static constexpr std::int32_t comInputModeBinary = 1;

    MSComm();
    ~MSComm();
    MSComm(const MSComm&) = delete;
    MSComm& operator=(const MSComm&) = delete;

    void SetEvents(MSCommEvents* events) { events_ = events; }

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
    // 0 empties the receive buffer; any other count raises 380.
    void SetInBufferCount(std::int16_t count);
    std::int16_t OutBufferCount() const;
    // 0 is accepted (nothing waits to be sent); any other count raises 380.
    void SetOutBufferCount(std::int16_t count);
    // What was received and not yet taken, at most InputLen characters.
    std::string Input();

    std::int16_t InputLen() const { return inputLen_; }
    void SetInputLen(std::int16_t length);
    // comInputModeText: Input is a String; comInputModeBinary: a Byte array.
    std::int32_t InputMode() const { return inputMode_; }
    void SetInputMode(std::int32_t mode);
    std::int16_t RThreshold() const { return rThreshold_; }
    void SetRThreshold(std::int16_t count);
    std::int16_t SThreshold() const { return sThreshold_; }
    void SetSThreshold(std::int16_t count);
    // The reason of the last OnComm (0 before the first).
    std::int16_t CommEvent() const { return commEvent_; }

    bool NullDiscard() const { return nullDiscard_; }
    void SetNullDiscard(bool discard);
    bool DTREnable() const { return dtrEnable_; }
    void SetDTREnable(bool enable);
    bool RTSEnable() const { return rtsEnable_; }
    void SetRTSEnable(bool enable);

private:
    void RequireOpen() const;
    void ApplyLine();
    void ApplyModemLines();
    // Reads what the line holds into the buffer; answers whether bytes came.
    bool Pull();
    // Raises the receive event when the buffer reached RThreshold.
    void AnnounceReceived();
    // Runs `event` on the opener's loop while the control lives.
    void Later(std::function<void(MSComm&)> event);
    void Raise(std::int16_t commEvent);
    void Send(const char* bytes, std::size_t size);

    std::int16_t commPort_ = 1;
    std::string settings_ = "9600,n,8,1";
    std::int32_t handshaking_ = comNone;
    std::int16_t inputLen_ = 0;
    std::int32_t inputMode_ = comInputModeText;
    std::int16_t rThreshold_ = 0;
    std::int16_t sThreshold_ = 0;
    std::int16_t commEvent_ = 0;
    bool nullDiscard_ = false;
    bool dtrEnable_ = true;
    bool rtsEnable_ = false;
    MSCommEvents* events_ = nullptr;
    std::unique_ptr<SerialLine> line_;
    std::shared_ptr<forms::ThreadQueue> queue_;
    std::shared_ptr<bool> alive_;
    std::string buffer_;
    bool unannounced_ = false; // bytes came that no receive event has announced
    int watch_ = 0;
};

} // namespace vx::serial
