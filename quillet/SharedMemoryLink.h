// SharedMemoryLink.h - the link to the provider's client program: a pair of
// named file mappings, one per direction, guarded by named events and
// mutexes, with a receive thread that watches for the peer and picks up its
// messages.
//
// Exports: CSharedMemoryLink, CLinkWnd, the sizes (kLinkBufferSize,
// kLinkMappingSize, kLinkMaxMessage, kLinkMaxReadable), the window protocol
// codes (kLinkCode*), kLinkWindowId.
//
// Names. Under base name B a side owns B + its suffix ("_TX" for side 0, the
// control; "_RX" for side 1, the client program): the mapping (50,012 bytes),
// "EVENT" (data, manual reset), "RXMTX" (the receive mutex), "EVENTRXOK"
// (acknowledgement, manual reset) and "MTX" (presence, held by the receive
// thread for as long as the link runs). The peer's objects carry the other
// suffix. A mapping holds the message length (u32, little-endian) at 0,
// nothing at 4 and the message bytes from 8.
//
// Safety. Every object is owner-only in the root's namespace (the kernel's
// rule); no object is made inheritable. A peer whose presence mutex or
// mapping belongs to another user is treated as absent: never online, sent
// nothing, reported once through OnLinkError. After a message has been
// copied out, its length field and bytes are zeroed before the
// acknowledgement is given, so no card data stays behind in the mapping. A
// length field past the mapping (over 50,004) drops the message: nothing is
// handed over, the mapping's message area is zeroed, no acknowledgement is
// given (the sender's send fails) and OnLinkError tells.
//
// Threads. Connect, send and disconnect run on the owner's UI thread. With a
// window given to qvlConnect, OnData, OnPeerLost and OnPeerFound run on that
// window's thread through the hidden child window (id 1000, WM_COMMAND with
// wParam 1000 and the code in lParam); without one they run on the receive
// thread. OnLinkError runs on whichever thread found the fault.
#pragma once

#include "platform/forms/WinUser.h"
#include "platform/kernel/WinBase.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace vx::quillet {

inline constexpr std::int32_t kLinkBufferSize = 50000;
inline constexpr std::uint32_t kLinkMappingSize = kLinkBufferSize + 12;   // 50,012
inline constexpr std::uint32_t kLinkMaxMessage = kLinkBufferSize - 12;    // 49,988
inline constexpr std::uint32_t kLinkMaxReadable = kLinkMappingSize - 8;   // 50,004
inline constexpr int kLinkWindowId = 1000;
// How long a send waits for the peer's acknowledgement unless the owner
// sets otherwise.
inline constexpr kernel::DWORD kLinkAcknowledgementWaitMs = 5000;

// The codes the receive thread sends its hidden window (WM_COMMAND lParam).
inline constexpr std::intptr_t kLinkCodeData = 1000;
inline constexpr std::intptr_t kLinkCodePeerLost = 1001;
inline constexpr std::intptr_t kLinkCodePeerFound = 1002;
inline constexpr std::intptr_t kLinkCodeDisconnected = 1003;

class CSharedMemoryLink;

// The link's hidden child window: it carries the receive thread's reports to
// the thread that owns it.
class CLinkWnd {
public:
    // Creates the window as a child of `parent` on the calling thread.
    bool Create(forms::win32::HWND parent, CSharedMemoryLink* link);
    void Destroy();
    forms::win32::HWND Handle() const { return hwnd_; }
    // Whether the window exists and belongs to the calling thread.
    bool Owned() const;

private:
    forms::win32::HWND hwnd_ = 0;
};

class CSharedMemoryLink {
public:
    CSharedMemoryLink();
    virtual ~CSharedMemoryLink();
    CSharedMemoryLink(const CSharedMemoryLink&) = delete;
    CSharedMemoryLink& operator=(const CSharedMemoryLink&) = delete;

    // Connects side `side` (0: own "_TX", peer "_RX"; 1: the reverse) under
    // `baseName`; `window` is the parent of the hidden window, or 0. Waits up
    // to 500 ms for the peer and answers true whether or not it came; true at
    // once when already connected.
    bool qvlConnect(const std::string& baseName, int side, forms::win32::HWND window);
    // Writes `text` into the peer's mapping and waits for its
    // acknowledgement; false when the text is over 49,988 bytes, the link is
    // not connected or not online, the peer's objects cannot be had or are
    // another user's, its receive mutex is not had within 1,000 ms, or no
    // acknowledgement comes within the acknowledgement wait (5,000 ms
    // unless set).
    bool qvlSend(const std::string& text);
    // Sets the acknowledgement wait of later sends to `ms` milliseconds. 0
    // and INFINITE (a send that could never end) keep the wait as it was
    // and are reported through OnLinkError.
    void SetAcknowledgementWait(kernel::DWORD ms);
    kernel::DWORD AcknowledgementWait() const { return ackWaitMs_.load(); }
    // Stops the receive thread and forgets the peer; nothing when not connected.
    void Disconnect();
    bool IsOnline() const { return online_.load(); }
    bool IsConnected() const { return connected_.load(); }

    // The full names of the own and the peer's mapping ("Global\" included
    // when the probe chose it).
    const std::string& OwnName() const { return ownName_; }
    const std::string& PeerName() const { return peerName_; }

    // The window's side of the protocol (CLinkWnd's procedure).
    forms::win32::LRESULT OnCommand(std::intptr_t code);

protected:
    virtual void OnData(const std::string& text) { (void)text; }
    virtual void OnPeerLost() {}
    virtual void OnPeerFound() {}
    virtual void OnLinkError(const std::string& text) { (void)text; }

private:
    void ReceiveThread();
    void Receive();
    // Opens the peer's presence mutex, checked for its owner; null when the
    // peer is absent or another user's (reported once).
    kernel::HANDLE OpenPeerPresence();
    bool PeerIsOurs(kernel::HANDLE presence);
    void ReportForeignPeer();
    void Report(std::intptr_t code);
    void StopReceiveThread();
    void CloseOwnObjects();

    CLinkWnd window_;
    bool windowCreated_ = false;
    unsigned char* view_ = nullptr;
    std::string received_;
    kernel::HANDLE mapping_ = nullptr;
    std::string ownName_, peerName_;
    std::atomic<bool> connected_{false};
    std::atomic<bool> stop_{false};
    std::mutex sendLock_;
    kernel::HANDLE dataEvent_ = nullptr;
    kernel::HANDLE ackEvent_ = nullptr;
    kernel::HANDLE receiveMutex_ = nullptr;
    kernel::HANDLE thread_ = nullptr;
    std::atomic<bool> online_{false};
    std::atomic<bool> foreignReported_{false};
    std::atomic<kernel::DWORD> ackWaitMs_{kLinkAcknowledgementWaitMs};
};

} // namespace vx::quillet
