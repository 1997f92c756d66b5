// ControlLine.cpp - the control socket of the simulated programs.
#include "peers/eftpos_engine/ControlLine.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "platform/forms/MessageQueue.h"

namespace vx::peers {

namespace {

sockaddr_un AddressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The limit leaves room for the terminating zero that the copy below includes: with a sun_path
    // of 108 bytes, a path of 107 characters fits and one of 108 is refused.
    if (path.size() >= sizeof(address.sun_path)) throw std::runtime_error("control socket path too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

void SendAll(int fd, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        // A stream socket may take only part of the text, so the loop resumes at sent.
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
        // process; the remaining text is then dropped.
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

} // namespace

ControlServer::ControlServer(std::string path, Handler handler) : path_(std::move(path)), handler_(std::move(handler)) {
    // The address is built before the socket exists, so a path that is too long throws with
    // nothing to close.
    const sockaddr_un address = AddressOf(path_);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("control socket: " + std::string(std::strerror(errno)));
    ::unlink(path_.c_str());
    // bind refuses a path that already exists, hence the unlink just before it.
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0) {
        // The reason is saved first because close may change errno. The destructor does not run
        // for a constructor that throws, so the socket is closed here.
        const std::string why = std::strerror(errno);
        ::close(listener_);
        throw std::runtime_error("control socket " + path_ + ": " + why);
    }
    // The watch belongs to the current thread's queue, so the server must be destroyed on the
    // thread that made it.
    listenerWatch_ = forms::ThreadQueue::Current().WatchFd(listener_, POLLIN, [this](std::uint32_t) { Accept(); });
}

ControlServer::~ControlServer() {
    auto& queue = forms::ThreadQueue::Current();
    for (auto& [fd, connection] : connections_) {
        // Each watch is removed before its descriptor is closed, so the queue never watches a
        // number that is closed or reused.
        queue.UnwatchFd(connection.watch);
        ::close(fd);
    }
    queue.UnwatchFd(listenerWatch_);
    ::close(listener_);
    ::unlink(path_.c_str());
}

void ControlServer::Accept() {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    connections_[fd].watch =
        forms::ThreadQueue::Current().WatchFd(fd, POLLIN, [this, fd](std::uint32_t) { Read(fd); });
}

void ControlServer::Read(int fd) {
    char chunk[4096];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    // 0 means the peer has closed and a negative value is an error; both end the connection and
    // discard an unfinished line.
    if (n <= 0) {
        forms::ThreadQueue::Current().UnwatchFd(connections_[fd].watch);
        ::close(fd);
        connections_.erase(fd);
        return;
    }
    std::string& buffer = connections_[fd].buffer;
    buffer.append(chunk, static_cast<std::size_t>(n));
    // One read may bring several lines or a part of one: "calls\nqu" answers "calls" and keeps
    // "qu" for the next read.
    for (std::size_t end = buffer.find('\n'); end != std::string::npos; end = buffer.find('\n')) {
        const std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 1);
        SendAll(fd, handler_(line) + "\n");
    }
}

ControlClient::ControlClient(const std::string& path) {
    const sockaddr_un address = AddressOf(path);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        // Every attempt uses a fresh socket, because the state of one whose connect failed is not
        // specified.
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return;
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("nobody listens at " + path);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

ControlClient::~ControlClient() {
    if (fd_ >= 0) ::close(fd_);
}

std::string ControlClient::Ask(const std::string& line, int limitMs) {
    SendAll(fd_, line + "\n");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        // The buffer is searched before waiting, since an earlier read may already have brought
        // the answer.
        if (auto end = buffer_.find('\n'); end != std::string::npos) {
            std::string answer = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return answer;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw std::runtime_error("no answer to \"" + line + "\"");
        pollfd p{fd_, POLLIN, 0};
        // A timeout and an interrupted wait both go round again; the deadline check above decides
        // when to give up.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[4096];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) throw std::runtime_error("the program ended before it answered \"" + line + "\"");
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

} // namespace vx::peers
