// Probe.cpp - the window back end's observation socket.
#include "platform/forms/window/Probe.h"

#include "platform/forms/MessageQueue.h"
#include "platform/forms/Operator.h"
#include "platform/forms/SocketOperator.h"
#include "platform/forms/window/Backend.h"
#include "platform/forms/window/Core.h"
#include "platform/vb/VbError.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <vector>

namespace vx::forms::window {

namespace {

// Serves requests about the windows on a local socket, driven by the message queue of the thread
// that creates the probe. The listening descriptor's watch leads to Accept(), each connection's
// watch to Read(), and Read() passes complete lines to Answer() and sends back one reply each.
// Refusals travel as exceptions and become error replies, so one bad request doesn't end its
// connection.
std::string Flag(bool b) { return b ? "1" : "0"; }

std::string Tree() {
    std::string out;
    // Newlines go between records, not after the last; each field is escaped by itself before the
    // separating tabs are added.
    auto record = [&](std::vector<std::string> fields) {
        if (!out.empty()) out += '\n';
        for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? "\t" : "") + EscapeField(fields[i]);
    };
    for (const WindowInfo& w : AllWindows()) {
        record({"window", w.name, w.kind, std::to_string(w.x), std::to_string(w.y), std::to_string(w.w),
                std::to_string(w.h), std::to_string(w.stack), Flag(w.active), Flag(w.modal)});
        for (const WidgetInfo& c : w.widgets) {
            record({"widget", c.path, c.kind, c.label, std::to_string(c.x), std::to_string(c.y), std::to_string(c.w),
                    std::to_string(c.h), Flag(c.enabled), Flag(c.visible), Flag(c.focus)});
        }
    }
    return out;
}

} // namespace

Probe::Probe(const std::string& pathInRoot)
    : path_(SocketPathInRoot(pathInRoot)), queue_(ThreadQueue::Current().Shared()) {
    // Needs path_, which is initialised first; the callback holds this, so the watch is tied to
    // the probe's lifetime.
    listenFd_ = ListenOwnerOnly(path_);
    listenWatch_ = queue_->WatchFd(listenFd_, EPOLLIN, [this](std::uint32_t) { Accept(); });
}

Probe::~Probe() {
    // Watches are removed on the queue's owner thread alone, while the descriptors are closed on
    // any thread.
    const bool owner = queue_->OnOwnerThread();
    for (auto& [fd, c] : connections_) {
        if (owner) queue_->UnwatchFd(c.watch);
        ::close(fd);
    }
    if (owner) queue_->UnwatchFd(listenWatch_);
    ::close(listenFd_);
    ::unlink(path_.c_str());
}

void Probe::Accept() {
    // Several clients may be waiting at one wake-up, so it accepts until a negative result.
    for (int fd; (fd = AcceptSameUser(listenFd_, "window probe")) >= 0;) {
        connections_[fd].watch = queue_->WatchFd(fd, EPOLLIN, [this, fd](std::uint32_t) { Read(fd); });
    }
}

void Probe::Read(int fd) {
    auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    Connection& c = it->second;
    // Lines that arrived before the peer closed are still answered; the connection is dropped last
    // because c refers into the map.
    const bool open = ReadLines(fd, c.inbox, c.lines);
    while (!c.lines.empty()) {
        const std::string line = std::move(c.lines.front());
        // Removed before it is answered, so a failing line isn't tried again.
        c.lines.pop_front();
        try {
            SendReply(fd, true, Answer(line));
        } catch (const OperatorError& e) {
            SendReply(fd, false, e.what());
        } catch (const vb::VbError& e) {
            SendReply(fd, false, "run-time error " + std::to_string(e.Number()) + ": " + e.Description());
        }
    }
    if (!open) Drop(fd);
}

void Probe::Drop(int fd) {
    auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    // Unwatched before closing, since the system may give the same number to the next descriptor
    // opened.
    queue_->UnwatchFd(it->second.watch);
    ::close(fd);
    connections_.erase(it);
}

std::string Probe::Answer(const std::string& line) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (IsObservation(verb)) return Observe(line);
    if (verb == "tree") return Tree();
    if (verb == "shot") {
        std::string path, name;
        words >> path;
        // The rest of the line is the window name, spaces included: "shot a.png My Form" gives
        // "a.png" and "My Form". The path itself can't contain a space.
        std::getline(words >> std::ws, name);
        if (path.empty()) throw OperatorError("probe: shot needs a PNG path in the system root");
        const std::filesystem::path png = SocketPathInRoot(path);
        if (!Screenshot(png, name)) {
            throw OperatorError("probe: cannot write " + png.string() +
                                (name.empty() ? std::string() : " of the window " + name));
        }
        return {};
    }
    throw OperatorError("probe: observations only, not \"" + line + "\"");
}

void StartProbeFromEnvironment() {
    // If the constructor throws, this stays null and a later call tries again.
    static std::unique_ptr<Probe> probe;
    const char* path = std::getenv("VX_WINDOW_PROBE");
    if (probe || !path || !*path) return;
    probe = std::make_unique<Probe>(path);
}

} // namespace vx::forms::window
