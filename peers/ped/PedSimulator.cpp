// PedSimulator.cpp - the simulated PIN entry device (see PedSimulator.h):
// one poll loop over the listening socket, the open connections and a stop
// pipe.
#include "peers/ped/PedSimulator.h"
#include "peers/support/PeerLog.h"

#include "peers/loopback/LoopbackPeer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

#include <map>

namespace vx::peers {

// Runs a small TCP server on one thread of its own and builds the status texts it sends. The
// constructor opens the sockets and pipes and then starts Serve, which does the socket reads and
// writes; the other methods touch only state under mutex_ or write a byte to a pipe. Bytes from a
// connection gather until a CR LF ends a line; the line is recorded, and a status request is
// answered with the current answer's text. A two-piece answer parks its second part in held_ until
// the wake pipe fires.
std::string PedAnswer::Text() const {
    switch (kind) {
    case Kind::Fields: {
        // Fields 1-17: the record kind, the request number and the pad's
        // identity and counters, as the device reports them.
        static const char* const kFirst[17] = {"INFO", "5", "PED01", "V2.10", "0", "1", "0", "0", "0",
                                               "0",    "0", "0",     "0",     "0", "0", "0", "0"};
        std::string text;
        for (const char* field : kFirst) text += std::string(field) + ",";
        text += field18;
        // The 17 fixed fields each bring their own comma, so 18 fields hold 17 commas and a 19th
        // adds one more.
        return field19.empty() ? text : text + "," + field19;
    }
    case Kind::TwoPieces: {
        // Works on a copy so that field18 and field19 carry over; with the kind changed, the call
        // recurses just once.
        PedAnswer second = *this;
        second.kind = Kind::Fields;
        return second.Text();
    }
    case Kind::NoCommas: return "READY OK";
    case Kind::FiveChars: return "READY";
    case Kind::Silent: return "";
    }
    return "";
}

PedSimulator::PedSimulator(PedAnswer answer, std::uint16_t port) : answer_(std::move(answer)) {
    OpenLoopbackListener(port, listenFd_, port_, stopPipe_);
    if (::pipe2(wakePipe_, O_CLOEXEC) < 0) {
        // The destructor does not run when a constructor throws, so the descriptors are closed by
        // hand, and errno is saved before close can change it.
        const int e = errno;
        ::close(listenFd_);
        ::close(stopPipe_[0]);
        ::close(stopPipe_[1]);
        throw std::system_error(e, std::generic_category(), "pipe");
    }
    // Started last, because Serve uses the descriptors set up above.
    thread_ = std::thread([this] { Serve(); });
}

PedSimulator::~PedSimulator() {
    // The byte ends the poll in Serve, which has no time-out. The join comes before the closes, so
    // the thread never polls a closed descriptor.
    const char stop = 1;
    (void)!::write(stopPipe_[1], &stop, 1);
    if (thread_.joinable()) thread_.join();
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
    ::close(listenFd_);
}

void PedSimulator::ReleaseSecondPiece() {
    {
        std::lock_guard lock(mutex_);
        // Set before the wake byte is written, so Serve finds the flag when it wakes.
        releaseHeld_ = true;
    }
    const char wake = 1;
    (void)!::write(wakePipe_[1], &wake, 1);
}

void PedSimulator::SetAnswer(PedAnswer answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
}

std::vector<std::string> PedSimulator::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t PedSimulator::Connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

bool PedSimulator::WaitForRequests(std::size_t count, std::chrono::milliseconds bound) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return requests_.size() >= count; });
}

void PedSimulator::Serve() {
    std::map<int, std::string> clients;  // connection -> bytes not yet a line
    for (;;) {
        // Rebuilt each round: places 0 to 2 are fixed and the connections start at 3, which the
        // loop below relies on.
        std::vector<pollfd> fds{{stopPipe_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        for (const auto& [fd, pending] : clients) fds.push_back({fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) break;
        if (fds[2].revents) {
            char drain[16];
            (void)!::read(wakePipe_[0], drain, sizeof drain);
            std::map<int, std::string> due;
            {
                std::lock_guard lock(mutex_);
                // Swapped out under the lock, so the sends below run without holding it.
                if (releaseHeld_) due.swap(held_);
            }
            for (const auto& [fd, piece] : due) {
                if (clients.count(fd) && SendAllBytes(fd, piece)) NoteMessage("wrote: " + piece);
            }
        }
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                // Makes an empty buffer for the connection; it is first polled in the next round.
                clients[fd];
                std::lock_guard lock(mutex_);
                ++connections_;
                changed_.notify_all();
            }
        }
        // Walks the polled list, not the map, so erasing a client inside the loop is harmless.
        for (std::size_t i = 3; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            const int fd = fds[i].fd;
            char buf[512];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) continue;
                ::close(fd);
                clients.erase(fd);
                std::lock_guard lock(mutex_);
                // The system may give the same number to a later connection, which must not
                // inherit this one's second piece.
                held_.erase(fd);
                continue;
            }
            std::string& pending = clients[fd];
            pending.append(buf, static_cast<std::size_t>(n));
            // One read may hold several lines or part of one: "REQINFO,5", CR LF, "REQINFO,"
            // yields one line and leaves "REQINFO," for the next read.
            for (auto end = pending.find("\r\n"); end != std::string::npos; end = pending.find("\r\n")) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 2);
                std::string reply;
                {
                    std::lock_guard lock(mutex_);
                    requests_.push_back(line);
                    NoteMessage("read: " + line);
                    if (line == "REQINFO,5") {
                        reply = answer_.Text();
                        if (answer_.kind == PedAnswer::Kind::TwoPieces) {
                            // The full text is held back and only firstPiece goes out now.
                            held_[fd] = reply;
                            reply = answer_.firstPiece;
                        }
                    }
                    changed_.notify_all();
                }
                // A till gone away needs no answer.
                if (!reply.empty() && SendAllBytes(fd, reply)) NoteMessage("wrote: " + reply);
            }
        }
    }
    for (const auto& [fd, pending] : clients) ::close(fd);
}

} // namespace vx::peers
