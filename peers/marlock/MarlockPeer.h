// MarlockPeer.h - the simulated Australian client program: the far side of
// the payment control's shared-memory link, for tests (in a child process)
// and the demo (the program `marlock`).
//
// Exports: kMarlockBaseName, MarlockOptions, ScriptStep, MarlockScript,
// SendResult, ReceivedRecord, ParsedRequest, MarlockPeer, ParseRequest,
// EscapeForControl, BridgeEvent, BridgeError, BridgePrintReceipt,
// ReadRecords, RecordFile, ParseScript, RunMarlock.
//
// The link. Under the base name B the peer owns side 1: the mapping B+"_RX"
// (50,012 bytes: length u32 little-endian at 0, message bytes from 8), its
// data event "_RXEVENT", receive mutex "_RXRXMTX" and acknowledgement event
// "_RXEVENTRXOK"; its receive thread holds "_RXMTX" for as long as the peer
// runs. It never creates the control's "_TX" objects: it sends by opening
// them. Everything lives in the open system root's kernel namespace.
//
// Receiving. A message is copied out under the receive mutex, the length
// field and the bytes read are zeroed, the message is recorded and then the
// peer's own acknowledgement event is set (unless told not to, or late). The
// record file "<root>/marlock/received.bin" (owner-only) holds each message
// as the length read at offset 0 (u32 little-endian) and the bytes, so a
// test waits on it instead of sleeping.
//
// Replying. A script names, per received method, what to send back; the
// sender paces its messages: after a print request it waits for the
// control's print reply (the next message received, at most 10 s), and a
// send that did not get the control's receive mutex within 1,000 ms is
// tried again. With a hold event named, every scripted reply waits until
// that manual-reset event of the root is set, so a test decides when the
// reply may come.
#pragma once

#include "platform/kernel/WinBase.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vx::peers::marlock {

inline constexpr const char* kMarlockBaseName = "MERROW_BRIDGE_OCX";

// One reply of the script: a whole message as it is sent, or an exit.
struct ScriptStep {
    std::string text;
    bool exit = false;          // the program ends (its presence goes with it)
    bool awaitsReply = false;   // a print request: wait for the control's reply first
    bool lies = false;          // the length field says `lengthField`, whatever the text's length
    std::uint32_t lengthField = 0;
    bool bridge = false;        // a bridge message: an echoed text is escaped for the control
};
using MarlockScript = std::map<std::string, std::vector<ScriptStep>>;

struct MarlockOptions {
    std::string baseName = kMarlockBaseName;
    bool acknowledge = true;              // false: read, record, never acknowledge
    kernel::DWORD acknowledgeDelayMs = 0; // the first message's acknowledgement comes this late
    kernel::DWORD acknowledgementWaitMs = 5000;   // how long its sends wait for the control's
    std::string identification;           // sent as "!" + this once the control is found
    std::string holdEvent;                // replies wait until this named event is set ("": none)
    MarlockScript script;
};

enum class SendResult { Delivered, NoControl, MutexTimeout, NoAcknowledgement };

struct ReceivedRecord {
    std::uint32_t length = 0;   // the length field as read
    std::string bytes;
};

// A request envelope as the client program reads it.
struct ParsedRequest {
    bool ok = false;
    std::string source, destination, method, debug;
    std::vector<std::pair<std::string, std::string>> properties;   // decoded texts, in order
    // The text of property `name`, or `otherwise`.
    std::string Text(const std::string& name, const std::string& otherwise = {}) const;
    // An amount property in cents; a Boolean as 1/0.
    std::int64_t Cents(const std::string& name) const;
    bool Flag(const std::string& name) const;
};

class MarlockPeer {
public:
    explicit MarlockPeer(MarlockOptions options = {});
    ~MarlockPeer();
    MarlockPeer(const MarlockPeer&) = delete;
    MarlockPeer& operator=(const MarlockPeer&) = delete;

    // Creates the side's objects and starts receiving (the presence mutex
    // is held from then on); false when an object cannot be made.
    bool Start();
    // Gives the presence up and closes everything.
    void Stop();

    // One message into the control's mapping, acknowledged or not.
    SendResult Send(const std::string& text);
    // As Send, with the length field written as `lengthField` whatever the
    // bytes are (a peer that lies about its length).
    SendResult SendRaw(std::uint32_t lengthField, const std::string& bytes);
    // Sends and tries again while the control's receive mutex is busy (up to
    // 30 tries).
    SendResult SendPaced(const std::string& text);

    // The number of messages received so far.
    int ReceivedCount() const { return received_.load(); }
    // The program's loop: answers the script until stopped or an exit step.
    bool ExitRequested() const { return exit_.load(); }

private:
    void ReceiveLoop();
    bool ReceiveOne();
    void SenderLoop();
    // Queues `steps` as the answer to `request`, its echoes filled in.
    void Queue(const std::vector<ScriptStep>& steps, const ParsedRequest& request);
    // Waits until the hold event is set; false when stopped first.
    bool AwaitRelease();

    MarlockOptions options_;
    std::string ownName_, peerName_;
    kernel::HANDLE mapping_ = nullptr, dataEvent_ = nullptr, receiveMutex_ = nullptr, ackEvent_ = nullptr;
    kernel::HANDLE hold_ = nullptr;
    unsigned char* view_ = nullptr;
    std::thread receiver_, sender_;
    std::atomic<bool> stop_{false}, exit_{false}, started_{false};
    std::atomic<int> received_{0};
    std::map<std::string, int> requestsOf_;   // requests received, by method (receive thread)
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<ScriptStep> queue_;
    bool presenceHeld_ = false;
    bool presenceFailed_ = false;
};

ParsedRequest ParseRequest(const std::string& envelope);

// A text as the control reads it back: it decodes references twice, so
// "<" and "&" are escaped twice, and leading and trailing blanks are
// written as "&#32;".
std::string EscapeForControl(const std::string& text);

// Bridge messages; every one holds the literal "<MERROW_BRIDGE>".
std::string BridgeEvent(const std::string& name, const std::vector<std::pair<std::string, std::string>>& properties);
std::string BridgeError();
std::string BridgePrintReceipt(const std::string& messageId,
                               const std::vector<std::pair<std::string, std::string>>& properties);

// The record file of the open root, and what it holds.
std::filesystem::path RecordFile();
std::vector<ReceivedRecord> ReadRecords();

// A script file: one line per step, "<method> <kind> <arguments>", with the
// kinds "event NAME [Prop=value]...", "error", "print MSGID [Prop=value]...",
// "classic TEXT", "empty" (a message of no bytes), "length N TEXT" (TEXT
// with the length field N, 0 to 4294967295) and "exit"; "#" starts a comment. Answers false and names
// the line in `error` when a line cannot be read. A method written
// "Method#n" answers only the n-th request of that method, in place of the
// steps of "Method". "{Name}" in a reply (a letter, then letters and
// digits) becomes the text of the request's property Name, empty when the
// request carries none, so a reply can name the request it answers
// (TxnRef={TxnRef}) as the client program does.
bool ParseScript(const std::string& text, MarlockScript* script, std::string* error);

// Starts the peer, says "marlock: ready" on the standard output, and
// serves until `stop` turns true or an exit step ran.
int RunMarlock(const MarlockOptions& options, const std::atomic<bool>& stop);

} // namespace vx::peers::marlock
