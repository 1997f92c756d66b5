// ControlLink.h - the control's link: the shared-memory link on side 0,
// reporting to the callbacks the control installed.
//
// Exports: CControlLink.
//
// Received texts and peer lost or found reach the callbacks on the thread
// of the window given at connect (the control's own window). Link errors
// change nothing at the control (its failed sends tell); they go to the
// error callback, which the control leaves empty.
#pragma once

#include "quillet/QuilletLink.h"
#include "quillet/SharedMemoryLink.h"

#include <mutex>

namespace vx::quillet {

class CControlLink : public CSharedMemoryLink, public QuilletLink {
public:
    ~CControlLink() override;

    bool Connect(const std::string& baseName, std::uintptr_t window) override;
    bool Online() const override { return IsOnline(); }
    bool SendText(const std::string& text) override { return qvlSend(text); }
    void Disconnect() override { CSharedMemoryLink::Disconnect(); }
    void SetCallbacks(Callbacks callbacks) override;

protected:
    void OnData(const std::string& text) override;
    void OnPeerLost() override;
    void OnPeerFound() override;
    void OnLinkError(const std::string& text) override;

private:
    Callbacks Current();

    std::mutex mutex_;
    Callbacks callbacks_;
};

} // namespace vx::quillet
