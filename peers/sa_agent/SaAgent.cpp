// SaAgent.cpp - the simulated payment agent (see SaAgent.h): an accepting
// thread, and one thread per connection reading framed lines and answering
// them as scripted.
#include "peers/sa_agent/SaAgent.h"
#include "peers/support/PeerLog.h"

#include "peers/loopback/LoopbackPeer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace vx::peers::sa_agent {
namespace {

// The closing zero byte is part of the message: 7 bytes go over the wire. Senders therefore build
// the string with an explicit size, since one built from the pointer alone would stop at 6.
constexpr char kDelack[7] = {'D', 'E', 'L', 'A', 'C', 'K', '\0'};

// The outputs of each function's row, one letter per field: n a number, h a
// 16-bit number, t a text, d a date, T a time, b bytes.
const std::map<std::string, std::string>& Outputs() {
    // The keys are in lower case because DefaultReply lowers the name before looking it up; the
    // letters stand in the order in which the fields are written.
    static const std::map<std::string, std::string> outputs = {
        {"ft_get_cashback_amount", "n"},    {"ft_get_fundsload_amount", "n"},   {"ft_get_payment_amount", "n"},
        {"ft_get_deposit_amount", "n"},     {"ft2_open_transaction", "n"},      {"ft_open_balance", "n"},
        {"ft_open_payment", "n"},           {"ft4_commit_transaction", "nttttttttt"},
        {"ft2_reversal", "n"},              {"ft_get_transaction_status", "Tn"}, {"gf_get_token_details", "ttnnn"},
        {"gf_get_token_expiry_date", "d"},  {"gf2_get_balance", "nn"},          {"ft_get_budget_period", "h"},
        {"gf_auxiliary_details", "bn"},     {"gf_get_override_reason", "nn"},   {"gf_print", "bnnn"},
        {"gf_print_by_key", "bnnn"},        {"ft_open_transaction", "n"},       {"ft_commit_transaction", "nttttt"},
        {"ft2_commit_transaction", "ntt"},  {"ft3_commit_transaction", "nttt"}, {"ft_reversal", "n"},
        {"ft_get_tender_details", "ttnn"},  {"ft2_get_tender_details", "ttnnn"}, {"gf_get_token_balance", "n"},
        {"ft_get_creditcard_expiry_date", "d"}, {"ft_get_balance", "n"},        {"gf_get_balance", "n"},
        {"ft_auxiliary_details", "bn"},     {"ft_commit_vision21", "ntttttnn"}, {"ft2_commit_vision21", "nttnn"},
        {"ft_get_vision21_balances", "nn"}, {"gf2_translate_rc", "t"},          {"gf_handshake", "t"},
        {"ft_get_status_by_key", "tTn"},    {"ft_get_status_by_handle", "tTn"}, {"ft_reconcile", "nnnnnnnnn"},
        {"ft_get_gratuity_amount", "n"},    {"li_add_item", "n"},               {"li_commit_item", "ttt"},
        {"li_get_item_type", "n"},          {"li_get_context", "n"},            {"li_get_payment_identifier", "t"},
        {"li_get_payment_amount", "n"},     {"li_reconcile", "nnbn"},           {"in_add_invoice", "n"},
        {"cq_add_bad_cheque", "t"},         {"cq2_add_bad_cheque", "t"},        {"cq_erase_bad_cheque", "t"},
        {"cq_verify_cheque", "t"},          {"ftpopen", "n"},                   {"ftpwrite", "n"},
        {"ftpread", "bn"},                  {"ftpfileatt", "bn"},
    };
    return outputs;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The request's name: from the third character to the next separator.
std::string NameOf(const std::string& line) {
    if (line.size() < 3 || line[0] != '?') return {};
    // The separator is whatever character follows the '?', so "?|gf_print|1" and "?,gf_print,1"
    // both give "gf_print"; without a second separator the name runs to the end.
    const std::size_t end = line.find(line[1], 2);
    return line.substr(2, end == std::string::npos ? std::string::npos : end - 2);
}

} // namespace

// Builds a successful answer from the name alone: "?|gf_print|..." has the outputs "bnnn" and
// gives "!|gf_print|0||0|0|0|". The name is repeated in the case it was sent, a function not in
// the table gets just the code 0, and a line that is no request gives "".
std::string DefaultReply(const std::string& requestLine) {
    const std::string name = NameOf(requestLine);
    if (name.empty()) return {};
    std::string reply = "!|" + name + "|0|";
    const auto found = Outputs().find(Lower(name));
    if (found == Outputs().end()) return reply;
    for (const char kind : found->second) {
        switch (kind) {
        case 'n':
        case 'h': reply += "0|"; break;
        case 'd': reply += "20091231|"; break;
        case 'T': reply += "20091231120000|"; break;
        default: reply += "|"; break;
        }
    }
    return reply;
}

// Reads steps parted by " ; " into a reaction. Steps before "then" run ahead of the reply and
// those after it follow: "delay 50 ; then ; close" waits, replies and closes. "silent" and "reply"
// set the reaction as a whole, so their place does not matter. An unknown verb throws.
Reaction ParseReaction(const std::string& text) {
    Reaction reaction;
    bool afterReply = false;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find(" ; ", at);
        if (end == std::string::npos) end = text.size();
        const std::string step = text.substr(at, end - at);
        // Skips the three characters of the separator; after the last step this passes the end of
        // the text and stops the loop.
        at = end + 3;
        // An empty text, or one that ends in a separator, yields an empty step here, which adds
        // nothing.
        if (step.empty()) continue;
        const std::size_t blank = step.find(' ');
        const std::string verb = step.substr(0, blank);
        const std::string rest = blank == std::string::npos ? "" : step.substr(blank + 1);
        auto& steps = afterReply ? reaction.after : reaction.before;
        if (verb == "notice") {
            steps.push_back(Step::Notice(rest));
        } else if (verb == "empty") {
            steps.push_back(Step::Empty());
        } else if (verb == "empties") {
            steps.push_back(Step::EmptyStream());
        } else if (verb == "message") {
            steps.push_back(Step::Message(rest));
        } else if (verb == "delay") {
            steps.push_back(Step::Delay(std::chrono::milliseconds(std::atol(rest.c_str()))));
        } else if (verb == "close") {
            steps.push_back(Step::Close());
        } else if (verb == "reset") {
            steps.push_back(Step::Reset());
        } else if (verb == "cut") {
            steps.push_back(Step::Cut(rest));
        } else if (verb == "dribble") {
            const std::size_t gap = rest.find(' ');
            // The first character that is no digit must be the blank itself, so "50 abc" passes
            // while "5x abc" and "50" are refused.
            if (gap == std::string::npos || rest.find_first_not_of("0123456789") != gap) {
                throw std::invalid_argument("dribble needs MS and TEXT: " + step);
            }
            steps.push_back(Step::Dribble(rest.substr(gap + 1), std::chrono::milliseconds(std::atol(rest.c_str()))));
        } else if (verb == "silent") {
            reaction.silent = true;
        } else if (verb == "reply") {
            reaction.reply = rest;
        } else if (verb == "then") {
            afterReply = true;
        } else {
            throw std::invalid_argument("unknown step: " + step);
        }
    }
    return reaction;
}

// The thread starts last because Accept polls the listener and the stop pipe from its first round.
SaAgent::SaAgent(Options options) : options_(options) {
    OpenLoopbackListener(options.port, listenFd_, port_, stopPipe_);
    acceptor_ = std::thread([this] { Accept(); });
}

// Ends each thread before closing what it polls. Threads can be blocked in three ways, and each
// has its wake-up: the shutdown for socket calls, the notification for timed steps, the pipe for
// polls.
SaAgent::~SaAgent() {
    {
        std::lock_guard lock(mutex_);
        // Set under the same lock Accept holds when it adds a connection, so a new one is either
        // in `open_` and shut here, or sees the flag and is closed by Accept.
        stop_ = true;
        for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    changed_.notify_all();
    // No thread reads this byte, so the pipe stays readable and the one write wakes every poll,
    // present and later.
    const char stop = 1;
    (void)!::write(stopPipe_[1], &stop, 1);
    // The acceptor goes first: it alone adds to `servers_`, so the list can then be walked without
    // the lock.
    if (acceptor_.joinable()) acceptor_.join();
    for (auto& server : servers_) server.join();
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
    ::close(listenFd_);
}

// Names are stored in lower case, so scripts match requests in either case. Scripting a name again
// replaces its reactions and starts from the first one.
void SaAgent::On(const std::string& name, std::vector<Reaction> reactions) {
    std::lock_guard lock(mutex_);
    script_[Lower(name)] = std::move(reactions);
    used_[Lower(name)] = 0;
}

// Serve reads the setting when a connection's first frame arrives, so it also reaches connections
// already open that have sent nothing yet.
void SaAgent::SetResetNewConnections(bool on) {
    std::lock_guard lock(mutex_);
    options_.resetNewConnections = on;
}

std::vector<ReceivedLine> SaAgent::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

// `connection` is the number Accept gave it, which is the connection count just after it was
// taken.
std::vector<std::string> SaAgent::LinesOf(std::size_t connection) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    for (const auto& received : lines_) {
        if (received.connection == connection) lines.push_back(received.line);
    }
    return lines;
}

std::size_t SaAgent::Connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

std::size_t SaAgent::Ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

bool SaAgent::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds bound) const {
    return WaitOnPeerEvents(mutex_, changed_, done, bound);
}

bool SaAgent::WaitForLines(std::size_t count) const {
    // The condition takes the lock itself through Lines(), so it must not be called by a thread
    // that already holds it.
    return WaitFor([&] { return Lines().size() >= count; });
}

void SaAgent::Accept() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the listener, so no further connection is taken once a stop is asked.
        if (fds[1].revents != 0) return;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // The lock is held until the new thread is listed; that thread needs it too before it can
        // record a line, so its connection is already counted by then.
        std::lock_guard lock(mutex_);
        if (stop_) {
            ::close(fd);
            return;
        }
        open_.push_back(fd);
        const std::size_t connection = ++connections_;
        servers_.emplace_back([this, fd, connection] { Serve(fd, connection); });
        changed_.notify_all();
    }
}

// Gathers exactly `count` bytes over as many receives as it takes. False means a stop, an error or
// the peer's close, and `into` may then be partly filled.
bool SaAgent::ReadExactly(int fd, char* into, std::size_t count) {
    std::size_t got = 0;
    while (got < count) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (fds[1].revents != 0) return false;
        const ssize_t n = ::recv(fd, into + got, count - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// A frame is six decimal digits and then that many bytes: "000005hello". The seventh element stays
// zero and ends the text for strtoul. A length of 0 is a valid, empty frame.
bool SaAgent::ReadFrame(int fd, std::string& payload) {
    char digits[7] = {};
    if (!ReadExactly(fd, digits, 6)) return false;
    const std::size_t length = std::strtoul(digits, nullptr, 10);
    payload.assign(length, '\0');
    return length == 0 || ReadExactly(fd, payload.data(), length);
}

// With `delack` on, success also means that the other side's 7-byte acknowledgement was read, so
// the next frame cannot start before it.
bool SaAgent::SendFrame(int fd, const std::string& payload) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%06d", static_cast<int>(payload.size()));
    if (!SendAllBytes(fd, digits + payload)) return false;
    NoteMessage("wrote: " + payload);
    if (!options_.delack) return true;
    char answer[7];
    return ReadExactly(fd, answer, sizeof answer);
}

// The line is shown before it is moved into the list. The time is taken under the lock, so the
// recorded times follow the order of the lines across connections.
void SaAgent::Note(std::size_t connection, std::string line) {
    NoteMessage("read: " + line);
    {
        std::lock_guard lock(mutex_);
        lines_.push_back({connection, std::move(line), std::chrono::steady_clock::now()});
    }
    changed_.notify_all();
}

// Serve calls this after closing the descriptor, so whoever waits for the count to rise finds the
// socket already closed.
void SaAgent::Ended(int fd) {
    {
        std::lock_guard lock(mutex_);
        open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
        ++ended_;
    }
    changed_.notify_all();
}

Reaction SaAgent::ReactionFor(const std::string& name) {
    std::lock_guard lock(mutex_);
    const auto found = script_.find(Lower(name));
    if (found == script_.end() || found->second.empty()) return {};
    std::size_t& used = used_[found->first];
    // The last reaction repeats once the others are used: with two scripted, the third request
    // takes index min(2, 1) = 1. It is a copy, so On may replace the list while this one runs.
    const Reaction reaction = found->second[std::min(used, found->second.size() - 1)];
    ++used;
    return reaction;
}

// Runs `steps`; false when the connection is gone (`ended`: by this agent).
bool SaAgent::Run(int fd, std::size_t connection, const std::vector<Step>& steps, bool& ended) {
    for (const Step& step : steps) {
        switch (step.kind) {
        case Step::Kind::Message:
            if (!SendFrame(fd, step.text)) return false;
            if (!step.text.empty() && step.text[0] == '?') {
                // A request of the agent's own waits for the proxy's answer.
                std::string answer;
                // The next frame is taken as the answer whatever it holds, and is recorded here
                // without passing through Serve's own handling.
                if (!ReadFrame(fd, answer)) return false;
                Note(connection, std::move(answer));
                if (options_.delack && !SendAllBytes(fd, std::string(kDelack, sizeof kDelack))) return false;
            }
            break;
        case Step::Kind::EmptyStream:
            // Goes on until a send fails, so no step after this one is reached; at the end of the
            // agent it is the destructor's shutdown or the stop pipe that breaks it.
            while (SendFrame(fd, "")) {
            }
            return false;
        case Step::Kind::Delay: {
            std::unique_lock lock(mutex_);
            // The wait gives up the lock, so other connections go on meanwhile. It returns true
            // only for a stop; notifications about other events do not shorten the delay.
            if (changed_.wait_for(lock, step.delay, [&] { return stop_; })) return false;
            break;
        }
        case Step::Kind::Reset: {
            // Lingering for zero seconds makes the later close in Serve send a reset in place of
            // an orderly end.
            const linger now{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
            ended = true;
            return false;
        }
        case Step::Kind::Close:
            ::shutdown(fd, SHUT_WR);
            ended = true;
            return false;
        // The length goes out at once and each byte after its own delay: "abc" at 50 ms takes
        // about 150 ms. The lock is released before each send, so a slow reader does not hold up
        // the other connections.
        case Step::Kind::Dribble: {
            char digits[16];
            std::snprintf(digits, sizeof digits, "%06d", static_cast<int>(step.text.size()));
            if (!SendAllBytes(fd, digits)) return false;
            for (const char byte : step.text) {
                {
                    std::unique_lock lock(mutex_);
                    if (changed_.wait_for(lock, step.delay, [&] { return stop_; })) return false;
                }
                if (!SendAllBytes(fd, std::string(1, byte))) return false;
            }
            if (options_.delack) {
                char answer[7];
                if (!ReadExactly(fd, answer, sizeof answer)) return false;
            }
            break;
        }
        case Step::Kind::Cut: {
            char digits[16];
            std::snprintf(digits, sizeof digits, "%06d", static_cast<int>(step.text.size()));
            // The length announces the whole text but half of it follows: "abcde" goes out as
            // "000005ab", and the reader meets the end of the stream while waiting for three more
            // bytes. The result is not needed, as the connection ends either way.
            SendAllBytes(fd, digits + step.text.substr(0, step.text.size() / 2));
            ::shutdown(fd, SHUT_WR);
            ended = true;
            return false;
        }
        }
    }
    return true;
}

// Runs one connection from its first frame to its close. Each request is recorded, acknowledged if
// `delack` is on, and then answered by the steps before, the reply and the steps after; the first
// of these to fail ends the connection.
void SaAgent::Serve(int fd, std::size_t connection) {
    bool first = true;
    bool ended = false;
    std::string payload;
    while (ReadFrame(fd, payload)) {
        bool resetNow = false;
        {
            std::lock_guard lock(mutex_);
            resetNow = first && options_.resetNewConnections;
        }
        // Recorded ahead of the reset, so a test still sees the line that a reset connection sent.
        Note(connection, payload);
        if (resetNow) {
            Run(fd, connection, {Step::Reset()}, ended);
            break;
        }
        first = false;
        if (options_.delack && !SendAllBytes(fd, std::string(kDelack, sizeof kDelack))) break;
        if (payload.empty() || payload[0] != '?') continue; // the proxy's answers to our own requests
        const Reaction reaction = ReactionFor(NameOf(payload));
        if (!Run(fd, connection, reaction.before, ended)) break;
        // A scripted reply goes out as it stands, even when empty; the default one is built only
        // when none was given.
        if (!reaction.silent && !SendFrame(fd, reaction.reply ? *reaction.reply : DefaultReply(payload))) break;
        if (!Run(fd, connection, reaction.after, ended)) break;
    }
    {
        // The descriptor leaves the open list before it is closed, so that
        // the destructor never shuts a reused one.
        std::lock_guard lock(mutex_);
        open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
    }
    ::close(fd);
    Ended(fd);
}

} // namespace vx::peers::sa_agent
