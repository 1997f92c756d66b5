// QuilletLink.h - how the control reaches the provider's client program:
// the link interface and the factory each new control takes its link from.
//
// Exports: QuilletLink, QuilletLinkFactory, SetQuilletLinkFactory,
// MakeQuilletLink.
//
// A link connects under a base name, tells whether its peer is online,
// accepts a whole text for the peer only while it is online, and
// disconnects. It reports back through the callbacks the control installs:
// a received text, the peer lost or found, a link error. Callbacks run on
// the control's UI thread (a link that receives on a thread of its own hands
// them over first). With no factory installed a control takes the
// shared-memory link to the client program (ControlLink.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vx::quillet {

class QuilletLink {
public:
    struct Callbacks {
        std::function<void(const std::string& text)> data;
        std::function<void()> peerLost;
        std::function<void()> peerFound;
        std::function<void(const std::string& what)> error;
    };

    virtual ~QuilletLink() = default;
    // Opens the link under `baseName`, reporting through a window of its own
    // under `window` (0: none); false when it cannot be opened yet.
    virtual bool Connect(const std::string& baseName, std::uintptr_t window) = 0;
    virtual bool Online() const = 0;
    // Hands `text` to the peer; false (nothing sent) when the peer is not online.
    virtual bool SendText(const std::string& text) = 0;
    virtual void Disconnect() = 0;
    // Installs the control's callbacks (replacing earlier ones).
    virtual void SetCallbacks(Callbacks callbacks) = 0;
};

using QuilletLinkFactory = std::function<std::shared_ptr<QuilletLink>()>;

// Installs the factory new controls take their link from; an empty function
// removes it.
void SetQuilletLinkFactory(QuilletLinkFactory factory);
// A new link from the installed factory, else the shared-memory link.
std::shared_ptr<QuilletLink> MakeQuilletLink();

} // namespace vx::quillet
