// ControlLink.cpp - the control's side of the shared-memory link.
#include "quillet/ControlLink.h"

namespace vx::quillet {

CControlLink::~CControlLink() {
    // The receive thread must be gone before the callbacks are.
    CSharedMemoryLink::Disconnect();
}

bool CControlLink::Connect(const std::string& baseName, std::uintptr_t window) {
    return qvlConnect(baseName, 0, static_cast<forms::win32::HWND>(window));
}

void CControlLink::SetCallbacks(Callbacks callbacks) {
    std::lock_guard<std::mutex> lock(mutex_);
    callbacks_ = std::move(callbacks);
}

QuilletLink::Callbacks CControlLink::Current() {
    std::lock_guard<std::mutex> lock(mutex_);
    return callbacks_;
}

void CControlLink::OnData(const std::string& text) {
    if (auto data = Current().data) data(text);
}

void CControlLink::OnPeerLost() {
    if (auto lost = Current().peerLost) lost();
}

void CControlLink::OnPeerFound() {
    if (auto found = Current().peerFound) found();
}

void CControlLink::OnLinkError(const std::string& text) {
    if (auto error = Current().error) error(text);
}

} // namespace vx::quillet
