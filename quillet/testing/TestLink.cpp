// TestLink.cpp - the tests' link.
#include "quillet/testing/TestLink.h"

namespace vx::quillet::testing {

bool TestLink::Connect(const std::string& baseName, std::uintptr_t) {
    connects.push_back(baseName);
    return connectable;
}

// An offline refusal is only counted; the text is not kept in the list.
bool TestLink::SendText(const std::string& text) {
    if (!online) {
        ++refused;
        return false;
    }
    texts.push_back(text);
    return true;
}

void TestLink::ReportPeerLost() {
    if (callbacks_.peerLost) callbacks_.peerLost();
}

// The callback runs inside this call, so a test can check the control's reaction right after it.
// Without a callback the message is dropped.
void TestLink::Deliver(const std::string& text) {
    if (callbacks_.data) callbacks_.data(text);
}

void TestLink::ReportPeerFound() {
    if (callbacks_.peerFound) callbacks_.peerFound();
}

} // namespace vx::quillet::testing
