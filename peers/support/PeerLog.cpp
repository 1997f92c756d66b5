// PeerLog.cpp - a peer's lines of its exchange, masked and printable.
#include "peers/support/PeerLog.h"

#include <cstdio>
#include <iostream>
#include <mutex>

namespace vx::peers {

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

// Whether a run of digits may be a card number.
bool MayBeCard(std::string_view run) {
    if (run.size() < 13) return false;
    // A fixed-width record runs its fields together: a card may end a run
    // longer than any card.
    if (run.size() > 19) return true;
    if (run[0] >= '3' && run[0] <= '6') return true;
    return run[0] == '2' && run[1] >= '2' && run[1] <= '7';
}

// The name the process's messages are shown under; empty: none shown.
std::mutex& ShownMutex() {
    static std::mutex mutex;
    return mutex;
}
std::string& ShownAs() {
    static std::string* name = new std::string; // outlives every peer thread
    return *name;
}

} // namespace

void ShowMessages(std::string peer) {
    std::lock_guard lock(ShownMutex());
    ShownAs() = std::move(peer);
}

void NoteMessage(std::string_view line) {
    std::string peer;
    {
        std::lock_guard lock(ShownMutex());
        peer = ShownAs();
    }
    if (!peer.empty()) PeerLogLine(peer, line);
}

std::string MaskCardNumbers(std::string_view text) {
    std::string out(text);
    std::size_t i = 0;
    while (i < out.size()) {
        if (!Digit(out[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < out.size() && Digit(out[end])) ++end;
        if (MayBeCard(std::string_view(out).substr(i, end - i))) {
            for (std::size_t k = i; k + 4 < end; ++k) out[k] = 'X';
        }
        i = end;
    }
    return out;
}

std::string PrintableBytes(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c >= 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

void PeerLogLine(std::string_view peer, std::string_view line) {
    static std::mutex mutex;
    const std::string text = std::string(peer) + ": " + PrintableBytes(MaskCardNumbers(line)) + "\n";
    std::lock_guard lock(mutex);
    std::cout << text << std::flush;
}

} // namespace vx::peers
