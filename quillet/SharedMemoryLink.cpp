// SharedMemoryLink.cpp - connect, send, the receive thread with its presence
// watch, and the hidden window's protocol.
#include "quillet/SharedMemoryLink.h"

#include "platform/kernel/Kernel.h"
#include "platform/kernel/ObjectOwner.h"
#include "platform/forms/Window.h"

#include <cstring>
#include <string>

namespace vx::quillet {

namespace win32 = forms::win32;
using kernel::HANDLE;

namespace {

constexpr const char* kLinkWindowClass = "QuilletLinkWindow";
constexpr kernel::DWORD kPeerMutexWaitMs = 1000;
constexpr kernel::DWORD kReceiveMutexWaitMs = 30000;
// 50 polls of 10 ms let qvlConnect wait about half a second for the peer.
constexpr int kPeerPolls = 50;
constexpr kernel::DWORD kPeerPollMs = 10;

// The lowest byte comes first: 2C 01 00 00 reads as 300. Each byte is widened before its shift, so
// the top byte does not run into a sign bit.
std::uint32_t ReadLength(const unsigned char* view) {
    return static_cast<std::uint32_t>(view[0]) | static_cast<std::uint32_t>(view[1]) << 8 |
           static_cast<std::uint32_t>(view[2]) << 16 | static_cast<std::uint32_t>(view[3]) << 24;
}

void WriteLength(unsigned char* view, std::uint32_t length) {
    for (int i = 0; i < 4; ++i) view[i] = static_cast<unsigned char>(length >> (8 * i));
}

// Setting the handle to null makes a second call on it do nothing, which the shared clean-up paths
// rely on.
void CloseIf(HANDLE& handle) {
    if (handle) kernel::CloseHandle(handle);
    handle = nullptr;
}

// An abandoned mutex does not count here, although the waiting thread then owns it; callers must
// deal with that answer themselves.
bool Obtained(kernel::DWORD answer) { return answer == kernel::WAIT_OBJECT_0; }

win32::LRESULT LinkWindowProc(win32::HWND hwnd, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam) {
    if (message == win32::WM_COMMAND && wParam == static_cast<win32::WPARAM>(kLinkWindowId)) {
        auto* link = reinterpret_cast<CSharedMemoryLink*>(win32::GetWindowLongPtr(hwnd, win32::GWLP_USERDATA));
        if (link) {
            // Report repeats its message until the answer is not 0, so a handled code has to
            // return OnCommand's value instead of falling through to the default procedure.
            const win32::LRESULT handled = link->OnCommand(lParam);
            if (handled) return handled;
        }
    }
    return win32::DefWindowProc(hwnd, message, wParam, lParam);
}

} // namespace

// --- the hidden window ------------------------------------------------------------

bool CLinkWnd::Create(win32::HWND parent, CSharedMemoryLink* link) {
    win32::WNDCLASS wc;
    wc.lpfnWndProc = LinkWindowProc;
    wc.lpszClassName = kLinkWindowClass;
    win32::RegisterClass(wc);   // a second registration fails harmlessly
    hwnd_ = win32::CreateWindowEx(0, kLinkWindowClass, "", win32::WS_CHILD, 0, 0, 0, 0, parent,
                                  static_cast<win32::HMENU>(kLinkWindowId), nullptr, nullptr);
    if (!hwnd_) return false;
    // Messages that arrive during creation find no link yet and go to the default procedure.
    win32::SetWindowLongPtr(hwnd_, win32::GWLP_USERDATA, reinterpret_cast<win32::LONG_PTR>(link));
    return true;
}

// True only on the thread that owns the window, the one thread that can serve messages sent to it.
bool CLinkWnd::Owned() const {
    if (!hwnd_ || !win32::IsWindow(hwnd_)) return false;
    const auto owner = forms::WindowOwner(hwnd_);
    return owner && owner->OnOwnerThread();
}

void CLinkWnd::Destroy() {
    if (hwnd_ && win32::IsWindow(hwnd_)) {
        // The pointer is cleared first, so messages that come during destruction no longer reach
        // the link.
        win32::SetWindowLongPtr(hwnd_, win32::GWLP_USERDATA, 0);
        win32::DestroyWindow(hwnd_);
    }
    hwnd_ = 0;
}

// --- the link -----------------------------------------------------------------------

CSharedMemoryLink::CSharedMemoryLink() = default;

CSharedMemoryLink::~CSharedMemoryLink() {
    // The receive thread has to end before its objects are closed and the window goes, as it uses
    // both. The second CloseOwnObjects finds only nulls after a normal stop.
    if (connected_.load()) StopReceiveThread();
    CloseOwnObjects();
    window_.Destroy();
}

// Known codes answer 1 even when the link is stopping and the report is dropped; answering 0 would
// make Report send it again.
win32::LRESULT CSharedMemoryLink::OnCommand(std::intptr_t code) {
    switch (code) {
    case kLinkCodeData:
        // A link that is stopping drops what its thread still hands over.
        if (!stop_.load()) OnData(std::string(received_));
        return 1;
    case kLinkCodePeerLost:
        if (!stop_.load()) OnPeerLost();
        return 1;
    case kLinkCodePeerFound:
        if (!stop_.load()) OnPeerFound();
        return 1;
    case kLinkCodeDisconnected:
        return 1;
    default:
        return 0;
    }
}

bool CSharedMemoryLink::qvlConnect(const std::string& baseName, int side, win32::HWND window) {
    // A connected link keeps its names and window; the arguments of a second call are ignored.
    if (connected_.load()) return true;
    // The sides mirror each other: for base name "A", side 0 owns "A_TX" and sends to "A_RX", and
    // any other side does the reverse.
    const std::string ownSuffix = side == 0 ? "_TX" : "_RX";
    const std::string peerSuffix = side == 0 ? "_RX" : "_TX";
    ownName_ = baseName + ownSuffix;
    peerName_ = baseName + peerSuffix;

    // The "Global\" probe finds the own mapping only when it already exists;
    // both spellings reach the root's one namespace.
    mapping_ = kernel::OpenFileMapping(kernel::FILE_MAP_ALL_ACCESS, kernel::FALSE, ("Global\\" + ownName_).c_str());
    if (mapping_) {
        // Both names take the prefix, because the events, mutexes and presence names are all built
        // from them.
        ownName_ = "Global\\" + ownName_;
        peerName_ = "Global\\" + peerName_;
    } else {
        mapping_ = kernel::OpenFileMapping(kernel::FILE_MAP_ALL_ACCESS, kernel::FALSE, ownName_.c_str());
        if (!mapping_) {
            mapping_ = kernel::CreateFileMapping(kernel::INVALID_HANDLE_VALUE, nullptr, kernel::PAGE_READWRITE, 0,
                                                 kLinkMappingSize, ownName_.c_str());
        }
    }
    if (mapping_ && !kernel::IsOwnedByCurrentUser(mapping_)) {
        // Another user made our mapping first: what the peer wrote there would be theirs to read.
        CloseIf(mapping_);
        OnLinkError("qvlConnect: " + ownName_ + " belongs to another user");
        return false;
    }
    if (mapping_) view_ = static_cast<unsigned char*>(
                      kernel::MapViewOfFile(mapping_, kernel::FILE_MAP_ALL_ACCESS, 0, 0, kLinkMappingSize));
    if (!view_) {
        CloseIf(mapping_);
        return false;
    }
    // Clears an old length and text, so a mapping that already existed starts with no message.
    std::memset(view_, 0, kLinkBufferSize);

    // The window outlives Disconnect, so a later connect uses it again. Without a window, reports
    // run directly on the receive thread.
    if (window && !windowCreated_) {
        if (!window_.Create(window, this)) {
            kernel::UnmapViewOfFile(view_);
            view_ = nullptr;
            CloseIf(mapping_);
            OnLinkError("Window create failed");
            return false;
        }
        windowCreated_ = true;
    }

    // Each object is made only if the one before it was, so a non-null `ackEvent_` proves all
    // three exist. Both events are manual-reset and stay signalled until code resets them.
    dataEvent_ = kernel::CreateEvent(nullptr, kernel::TRUE, kernel::FALSE, (ownName_ + "EVENT").c_str());
    if (dataEvent_) receiveMutex_ = kernel::CreateMutex(nullptr, kernel::FALSE, (ownName_ + "RXMTX").c_str());
    if (receiveMutex_) ackEvent_ = kernel::CreateEvent(nullptr, kernel::TRUE, kernel::FALSE, (ownName_ + "EVENTRXOK").c_str());
    // Creating a named object opens one that already exists, so success alone does not say whose
    // it is.
    const bool ours = ackEvent_ && kernel::IsOwnedByCurrentUser(dataEvent_) &&
                      kernel::IsOwnedByCurrentUser(receiveMutex_) && kernel::IsOwnedByCurrentUser(ackEvent_);
    if (!ours) {
        if (ackEvent_) OnLinkError("qvlConnect: the objects of " + ownName_ + " belong to another user");
        CloseOwnObjects();
        return false;
    }

    // Set before the thread starts: after a Disconnect `stop_` is still true, and the new thread
    // would end at once.
    stop_.store(false);
    foreignReported_.store(false);
    thread_ = kernel::CreateThread([this]() -> kernel::DWORD {
        ReceiveThread();
        return 0;
    });
    if (!thread_) {
        CloseOwnObjects();
        return false;
    }
    connected_.store(true);
    // Gives the peer a chance to appear but does not require it: the result is true either way,
    // and qvlSend refuses until the link is online.
    for (int poll = 0; poll < kPeerPolls && !online_.load() && !stop_.load(); ++poll) kernel::Sleep(kPeerPollMs);
    return true;
}

bool CSharedMemoryLink::qvlSend(const std::string& text) {
    // The peer has one buffer for one message, so sends from several threads go one after another,
    // each including its wait for the acknowledgement.
    std::lock_guard<std::mutex> lock(sendLock_);
    const std::size_t n = text.size();
    // The text starts at offset 8, so the longest text is kLinkBufferSize - 12 bytes, which leaves
    // four bytes unused behind it.
    if (n + 12 > static_cast<std::size_t>(kLinkBufferSize)) return false;
    if (!connected_.load()) {
        OnLinkError("qvlSend: qvlConnect not called first");
        return false;
    }
    if (!online_.load()) {
        OnLinkError("qvlSend() not online - failed");
        return false;
    }

    // The peer's objects are opened anew for each send, so no handle to a peer that has ended is
    // kept.
    HANDLE mapping = kernel::OpenFileMapping(kernel::FILE_MAP_ALL_ACCESS, kernel::FALSE, peerName_.c_str());
    HANDLE presence = kernel::OpenMutex(kernel::MUTEX_ALL_ACCESS, kernel::FALSE, (peerName_ + "MTX").c_str());
    HANDLE receiveMutex = nullptr, dataEvent = nullptr, ackEvent = nullptr;
    unsigned char* view = nullptr;
    bool obtained = false;
    bool ok = false;
    // Ownership is checked before the view is mapped, so no text is written into another user's
    // memory.
    if (mapping && presence && (!kernel::IsOwnedByCurrentUser(mapping) || !kernel::IsOwnedByCurrentUser(presence))) {
        ReportForeignPeer();
    } else if (mapping && presence) {
        view = static_cast<unsigned char*>(
            kernel::MapViewOfFile(mapping, kernel::FILE_MAP_ALL_ACCESS, 0, 0, kLinkMappingSize));
        if (view) receiveMutex = kernel::OpenMutex(kernel::MUTEX_ALL_ACCESS, kernel::FALSE, (peerName_ + "RXMTX").c_str());
        if (receiveMutex) {
            const kernel::DWORD answer = kernel::WaitForSingleObject(receiveMutex, kPeerMutexWaitMs);
            // An abandoned mutex is owned all the same, and must be given back.
            obtained = answer == kernel::WAIT_OBJECT_0 || answer == kernel::WAIT_ABANDONED;
            if (Obtained(answer)) {
                std::memcpy(view + 8, text.data(), n);
                WriteLength(view, static_cast<std::uint32_t>(n));
                dataEvent = kernel::OpenEvent(kernel::EVENT_ALL_ACCESS, kernel::FALSE, (peerName_ + "EVENT").c_str());
                ackEvent = kernel::OpenEvent(kernel::EVENT_ALL_ACCESS, kernel::FALSE, (peerName_ + "EVENTRXOK").c_str());
                // The acknowledgement is reset before the data event is set; the other way round,
                // a quick answer could be wiped out, and without the reset an old one would count
                // for this message.
                bool signalled = dataEvent && ackEvent && kernel::ResetEvent(ackEvent) && kernel::SetEvent(dataEvent);
                // Released before the wait below, because the peer takes this mutex to read the
                // message and could not acknowledge while it is held here.
                kernel::ReleaseMutex(receiveMutex);
                obtained = false;
                // False after a timeout does not prove the text was lost: the peer may still read
                // it later.
                ok = signalled && Obtained(kernel::WaitForSingleObject(ackEvent, ackWaitMs_.load()));
            }
        }
    }
    // Still true only after an abandoned wait; the normal path has already given the mutex back.
    if (obtained) kernel::ReleaseMutex(receiveMutex);
    CloseIf(ackEvent);
    CloseIf(dataEvent);
    CloseIf(receiveMutex);
    CloseIf(presence);
    if (view) kernel::UnmapViewOfFile(view);
    CloseIf(mapping);
    return ok;
}

void CSharedMemoryLink::SetAcknowledgementWait(kernel::DWORD ms) {
    // Zero would give the peer no time to answer, and INFINITE would hold `sendLock_` for as long
    // as the peer stays silent.
    if (ms == 0 || ms == kernel::INFINITE) {
        OnLinkError("SetAcknowledgementWait: " + std::to_string(ms) + " ms is no wait; kept " +
                    std::to_string(ackWaitMs_.load()) + " ms");
        return;
    }
    ackWaitMs_.store(ms);
}

void CSharedMemoryLink::Disconnect() {
    if (!connected_.load()) return;
    // Stopping comes first, so no data or peer report is acted on after the disconnect message.
    // `stop_` stays true until the next qvlConnect.
    StopReceiveThread();
    if (windowCreated_ && win32::IsWindow(window_.Handle())) {
        win32::SendMessage(window_.Handle(), win32::WM_COMMAND, static_cast<win32::WPARAM>(kLinkWindowId),
                           kLinkCodeDisconnected);
    }
    connected_.store(false);
    online_.store(false);
}

void CSharedMemoryLink::StopReceiveThread() {
    // The flag is set before the event: the thread waits without a time limit, and once woken it
    // must see the stop instead of reading a message.
    stop_.store(true);
    if (dataEvent_) kernel::SetEvent(dataEvent_);
    if (thread_) {
        // The thread may be handing a report to our window, which only this
        // thread serves: sent messages are served while it waits (the
        // window drops them, as the link is stopping).
        while (kernel::WaitForSingleObject(thread_, 10) == kernel::WAIT_TIMEOUT) {
            if (!windowCreated_ || !window_.Owned()) continue;
            win32::MSG msg;
            // No posted message is in the range 0xFFFF to 0xFFFF and nothing is removed; the call
            // is made because PeekMessage delivers waiting sent messages. Without it, the thread's
            // SendMessage and this wait would block each other.
            win32::PeekMessage(&msg, window_.Handle(), 0xFFFF, 0xFFFF, win32::PM_NOREMOVE);
        }
        CloseIf(thread_);
    }
    // Closed only now, since the thread was waiting on these handles and reading the view.
    CloseOwnObjects();
}

// Also used after a connect that failed half way, so each member may be null and is null
// afterwards.
void CSharedMemoryLink::CloseOwnObjects() {
    CloseIf(dataEvent_);
    CloseIf(receiveMutex_);
    CloseIf(ackEvent_);
    if (view_) kernel::UnmapViewOfFile(view_);
    view_ = nullptr;
    CloseIf(mapping_);
}

void CSharedMemoryLink::Report(std::intptr_t code) {
    if (!windowCreated_) {
        if (code == kLinkCodeData) OnData(received_);
        if (code == kLinkCodePeerLost) OnPeerLost();
        if (code == kLinkCodePeerFound) OnPeerFound();
        return;
    }
    const win32::HWND hwnd = window_.Handle();
    // SendMessage returns only after OnCommand has run, so `received_` does not change while it is
    // being read. An answer of 0 is tried again until the link stops or the window is gone.
    while (!stop_.load()) {
        if (win32::SendMessage(hwnd, win32::WM_COMMAND, static_cast<win32::WPARAM>(kLinkWindowId), code)) return;
        if (!win32::IsWindow(hwnd)) return;   // the window went: the report is dropped
    }
}

void CSharedMemoryLink::ReportForeignPeer() {
    // Peers are polled several times a second; the exchange limits this to one report until a peer
    // is accepted or the link connects anew.
    if (!foreignReported_.exchange(true)) OnLinkError("the peer " + peerName_ + " belongs to another user");
}

bool CSharedMemoryLink::PeerIsOurs(HANDLE presence) {
    HANDLE mapping = kernel::OpenFileMapping(kernel::FILE_MAP_READ, kernel::FALSE, peerName_.c_str());
    // Both the mapping and the presence mutex must belong to the user. If the mapping is missing
    // and the mutex is ours, the answer is false without a report, and the caller polls again.
    const bool ours = mapping && kernel::IsOwnedByCurrentUser(mapping) && kernel::IsOwnedByCurrentUser(presence);
    if (mapping && !ours) ReportForeignPeer();
    if (!mapping && !kernel::IsOwnedByCurrentUser(presence)) ReportForeignPeer();
    CloseIf(mapping);
    return ours;
}

HANDLE CSharedMemoryLink::OpenPeerPresence() {
    HANDLE presence = kernel::OpenMutex(kernel::MUTEX_ALL_ACCESS, kernel::FALSE, (peerName_ + "MTX").c_str());
    if (presence && !PeerIsOurs(presence)) CloseIf(presence);
    return presence;
}

void CSharedMemoryLink::ReceiveThread() {
    // This thread holds the mutex as long as it runs. The peer waits on it and so learns of the
    // end, whether it is released or abandoned.
    HANDLE ownPresence = kernel::CreateMutex(nullptr, kernel::TRUE, (ownName_ + "MTX").c_str());
    if (ownPresence && kernel::GetLastError() == kernel::ERROR_ALREADY_EXISTS) {
        // Another link of these names runs: wait for its end, in slices, so a stop still ends this.
        kernel::DWORD answer = kernel::WAIT_TIMEOUT;
        while (!stop_.load() && answer == kernel::WAIT_TIMEOUT) answer = kernel::WaitForSingleObject(ownPresence, 100);
        // Only a stop leaves the timeout answer. The mutex is then not ours, and closing it here
        // keeps the end of the thread from releasing it.
        if (answer == kernel::WAIT_TIMEOUT) CloseIf(ownPresence);
    }

    HANDLE peerPresence = nullptr;
    bool foundReported = false;
    while (!stop_.load()) {
        while (!peerPresence && !stop_.load()) {
            peerPresence = OpenPeerPresence();
            if (!peerPresence) kernel::Sleep(200);
        }
        if (stop_.load()) break;
        if (!foundReported) {
            // Set before the report, because qvlConnect may be polling this flag on the window's
            // thread, which serves no sent message until the poll ends.
            online_.store(true);
            foreignReported_.store(false);
            foundReported = true;
            Report(kLinkCodePeerFound);
        }
        // If both are signalled the lower index is returned, so a message left by a peer that has
        // just ended is still read before its loss is handled.
        const HANDLE waitSet[2] = {dataEvent_, peerPresence};
        const kernel::DWORD answer = kernel::WaitForMultipleObjects(2, waitSet, kernel::FALSE, kernel::INFINITE);
        if (answer == kernel::WAIT_FAILED) {
            // Dropping the handle makes the loop open the peer again; `foundReported` stays true,
            // so the peer is not reported a second time.
            CloseIf(peerPresence);
            kernel::Sleep(100);
            continue;
        }
        if (answer == kernel::WAIT_OBJECT_0 + 1 || answer == kernel::WAIT_ABANDONED_0 + 1) {
            // The peer let its presence go, or ended.
            kernel::ReleaseMutex(peerPresence);
            CloseIf(peerPresence);
            // Offline before the report, so a send made while the loss is being handled is refused
            // at once.
            online_.store(false);
            foundReported = false;
            Report(kLinkCodePeerLost);
            while (!stop_.load()) {
                peerPresence = OpenPeerPresence();
                if (!peerPresence) {
                    kernel::Sleep(100);
                    continue;
                }
                // A mutex that can be obtained has no holder, so its name exists but no peer is
                // running; it is given back and tried again after 200 ms.
                const kernel::DWORD test = kernel::WaitForSingleObject(peerPresence, 0);
                if (test == kernel::WAIT_TIMEOUT) break;   // held: the peer is back
                if (test == kernel::WAIT_OBJECT_0 || test == kernel::WAIT_ABANDONED) kernel::ReleaseMutex(peerPresence);
                CloseIf(peerPresence);
                kernel::Sleep(200);
            }
            continue;   // peer found is reported at the top
        }
        // StopReceiveThread sets the same event to wake this wait, hence the second look at
        // `stop_`.
        if (answer == kernel::WAIT_OBJECT_0 && !stop_.load()) Receive();
    }

    if (peerPresence) CloseIf(peerPresence);
    if (ownPresence) {
        // The release signals the peer's wait on this mutex, which then reports the loss.
        kernel::ReleaseMutex(ownPresence);
        CloseIf(ownPresence);
    }
}

void CSharedMemoryLink::Receive() {
    const kernel::DWORD answer = kernel::WaitForSingleObject(receiveMutex_, kReceiveMutexWaitMs);
    if (answer != kernel::WAIT_OBJECT_0 && answer != kernel::WAIT_ABANDONED) return;   // tried again at once
    // Reset under the mutex, which a sender needs before it signals, so the signal of a later
    // message is not wiped out.
    const bool reset = kernel::ResetEvent(dataEvent_);
    const std::uint32_t length = ReadLength(view_);
    // The length is written by the other process and is checked before it sizes the copy. Zero
    // passes and is reported as an empty message.
    if (length > kLinkMaxReadable) {
        // Past the mapping: nothing is read, nothing acknowledged.
        std::memset(view_, 0, kLinkMappingSize);
        kernel::ReleaseMutex(receiveMutex_);
        OnLinkError("the peer's message length " + std::to_string(length) + " lies past the mapping; dropped");
        return;
    }
    received_.assign(reinterpret_cast<const char*>(view_ + 8), length);
    WriteLength(view_, 0);
    std::memset(view_ + 8, 0, length);
    // Acknowledged once the text is copied, before it is handled, so the sender does not wait for
    // OnData. If the reset failed, no acknowledgement is given.
    if (reset) kernel::SetEvent(ackEvent_);
    Report(kLinkCodeData);
    // Held until the report is done: an OnData that takes longer than kPeerMutexWaitMs makes the
    // next qvlSend to this link fail.
    kernel::ReleaseMutex(receiveMutex_);
}

} // namespace vx::quillet
