// TestLink.h - a link for the control's tests that plays the client
// program's side by hand: online or offline, connectable or not, recording
// every text it is given, reporting the peer lost or found and delivering
// messages on demand.
#pragma once

#include "quillet/QuilletLink.h"

#include <string>
#include <vector>

namespace vx::quillet::testing {

class TestLink : public QuilletLink {
public:
    bool online = false;        // the peer takes texts
    bool connectable = true;    // Connect succeeds
    std::vector<std::string> connects;   // base names asked for
    std::vector<std::string> texts;      // texts taken
    int refused = 0;                     // texts refused
    int disconnects = 0;

    bool Connect(const std::string& baseName, std::uintptr_t window) override;
    bool Online() const override { return online; }
    bool SendText(const std::string& text) override;
    void Disconnect() override { ++disconnects; }
    void SetCallbacks(Callbacks callbacks) override { callbacks_ = std::move(callbacks); }

    void ReportPeerLost();
    void ReportPeerFound();
    // A message from the client program, handed to the control as the real
    // link hands it over.
    void Deliver(const std::string& text);

private:
    Callbacks callbacks_;
};

} // namespace vx::quillet::testing
