// SocketOperator.cpp - the operator served over a Unix-domain socket.
#include "platform/forms/SocketOperator.h"

#include "platform/com/LateBinding.h"
#include "platform/files/SystemRoot.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

namespace vx::forms {

namespace {

// Size of one recv call, not a limit per wake-up: ReadLines keeps calling until the socket is
// empty, so a longer request just takes several rounds.
constexpr std::size_t kReadRound = 4096;
// A request longer than this is no request of this protocol.
constexpr std::size_t kMaxLine = 1 << 20;

[[noreturn]] void Refuse(const std::string& text) { throw OperatorError("socket operator: " + text); }

// Puts a line break between records and none after the last, so an empty list gives "" and is sent
// as a bare "ok".
std::string Join(const std::vector<std::string>& records) {
    std::string out;
    for (std::size_t i = 0; i < records.size(); ++i) out += (i ? "\n" : "") + records[i];
    return out;
}

std::string Lower(std::string s) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // and a Windows-1252 letter above 127 is negative where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string RunTimeError(const vb::VbError& e) {
    return "run-time error " + std::to_string(e.Number()) + ": " + e.Description();
}

} // namespace

namespace {

// Makes the folders up to the socket owner-only, as everything the system
// creates.
void MakeFolders(const std::filesystem::path& folder) {
    if (folder.empty() || std::filesystem::exists(folder)) return;
    // Parents come first, since mkdir makes one level only. The recursion ends at the first folder
    // that exists or at an empty path.
    MakeFolders(folder.parent_path());
    // EEXIST is accepted because another process may make the same folder between the exists check
    // and this call.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        Refuse("cannot make the folder " + folder.string() + ": " + std::strerror(errno));
    }
}

} // namespace

std::filesystem::path SocketPathInRoot(const std::string& pathInRoot) {
    std::filesystem::path rel(pathInRoot);
    if (pathInRoot.empty() || rel.is_absolute()) Refuse("the socket path must be relative to the system root: " + pathInRoot);
    // Compares whole path components, so "run/a..b" passes while "run/../x" is refused, although
    // it would still end inside the root.
    for (const auto& part : rel) {
        if (part == "..") Refuse("the socket path must stay inside the system root: " + pathInRoot);
    }
    return files::SystemRoot::Path() / rel.lexically_normal();
}

int ListenOwnerOnly(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The comparison is >= because sun_path must also hold the ending zero, which the memcpy below
    // copies as the extra byte. With 108 bytes of sun_path, as on Linux, the longest path accepted
    // has 107.
    if (path.native().size() >= sizeof(address.sun_path)) {
        Refuse("the socket path is too long for a socket address: " + path.string());
    }
    std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
    MakeFolders(path.parent_path());
    struct stat st{};
    // lstat looks at the entry itself, so a symbolic link at this path counts as "no socket" and
    // is refused rather than followed.
    if (::lstat(path.c_str(), &st) == 0) {
        // Only a socket left by an earlier run is replaced, never another file.
        if (!S_ISSOCK(st.st_mode)) Refuse(path.string() + " exists and is no socket");
        ::unlink(path.c_str());
    }
    // SOCK_NONBLOCK lets the accept loop end with -1 once no connection waits; a blocking socket
    // would hang the UI thread there. SOCK_CLOEXEC keeps the descriptor out of programs this
    // process starts.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) Refuse(std::string("cannot make a socket: ") + std::strerror(errno));
    // The folder is owner-only, so nobody else can reach the socket in the
    // moment before its own mode is set.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::chmod(path.c_str(), 0600) != 0 ||
        ::listen(fd, 8) != 0) {
        // Taken before close, which may overwrite errno.
        std::string why = std::strerror(errno);
        ::close(fd);
        Refuse("cannot listen at " + path.string() + ": " + why);
    }
    return fd;
}

// A refused peer does not end the search: the loop goes on to the next waiting connection. A
// failing accept4 gives -1 whatever its cause.
int AcceptSameUser(int listenFd, const std::string& who) {
    for (;;) {
        int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return -1;
        ucred peer{};
        socklen_t size = sizeof(peer);
        // The kernel supplies these credentials, not the peer. If they cannot be read, the
        // connection is treated like one of another user.
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid()) return fd;
        transcript::Add("note", who + ": refused a peer of another user");
        ::close(fd);
    }
}

bool ReadLines(int fd, std::string& inbox, std::deque<std::string>& lines) {
    char buffer[kReadRound];
    for (;;) {
        // Accepted sockets do not inherit SOCK_NONBLOCK from the listener on Linux, so
        // MSG_DONTWAIT is what stops this loop from blocking when the data runs out.
        ssize_t n = ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (n > 0) {
            inbox.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n < 0 && errno == EINTR) continue;
        return false;   // the peer went away
    }
    std::size_t end;
    // An unfinished line stays in the inbox for the next call: "forms\nmod" yields "forms" and
    // keeps "mod" until the rest arrives.
    while ((end = inbox.find('\n')) != std::string::npos) {
        std::string line = inbox.substr(0, end);
        inbox.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    // Whole lines have been taken out by now, so this measures the unfinished tail and stops it
    // from growing without bound.
    return inbox.size() <= kMaxLine;
}

void SendReply(int fd, bool ok, const std::string& text) {
    std::string line = ok ? (text.empty() ? std::string("ok") : "ok " + EscapeField(text)) : "error " + EscapeField(text);
    line += '\n';
    std::size_t sent = 0;
    while (sent < line.size()) {
        // Without MSG_NOSIGNAL, writing to a peer that has closed would raise SIGPIPE, which by
        // default ends the process. send may also take just part of the line, hence the loop over
        // the rest.
        ssize_t n = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;   // the peer is gone; its end is seen at the next read
        sent += static_cast<std::size_t>(n);
    }
}

bool IsObservation(const std::string& verb) {
    // Keep this list in step with the branches of Observe. A verb listed here without a branch
    // there would be answered with the text of "describe".
    static const char* const kObservations[] = {"forms", "modal", "focus", "get", "box", "boxes", "transcript", "describe"};
    const std::string v = Lower(verb);
    return std::find(std::begin(kObservations), std::end(kObservations), v) != std::end(kObservations);
}

// List replies pass through here twice, first per field and then as a whole payload in SendReply.
// A tab inside a field thus becomes \t and then \\t, while a tab between fields becomes \t, which
// lets a reader tell them apart.
std::string EscapeField(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        switch (ch) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += ch;
        }
    }
    return out;
}

std::string UnescapeField(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char next = text[++i];
        // An escaped backslash falls into the last case and yields itself, as does a character
        // with no special meaning. Reading in pairs matters: \\n gives a backslash and the letter
        // n, not a line break.
        out += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
    }
    return out;
}

SocketOperator::SocketOperator(const std::string& pathInRoot)
    : path_(SocketPathInRoot(pathInRoot)), queue_(ThreadQueue::Current().Shared()) {
    listenFd_ = ListenOwnerOnly(path_);
    // The callback holds a plain this pointer, so the watch must not outlive the operator; the
    // destructor removes it when it runs on the queue's own thread.
    listenWatch_ = queue_->WatchFd(listenFd_, EPOLLIN, [this](std::uint32_t) { Accept(); });
}

SocketOperator::~SocketOperator() {
    bool owner = queue_->OnOwnerThread();
    for (auto& [fd, c] : connections_) {
        // An action played has run by now (the UI is done with it, as when the
        // form it closed ended the program); one not played never will.
        if (c.awaitingIdle) Reply(c, true, {});
        if (c.actionPending) Reply(c, false, "socket operator: the operator was detached before the action");
        if (owner) queue_->UnwatchFd(c.watch);
        ::close(fd);
    }
    if (listenFd_ >= 0) {
        if (owner) queue_->UnwatchFd(listenWatch_);
        ::close(listenFd_);
        ::unlink(path_.c_str());
    }
}

void SocketOperator::Accept() {
    // Only a process of the same user may act as this process's operator.
    for (int fd; (fd = AcceptSameUser(listenFd_, "socket operator")) >= 0;) {
        Connection& c = connections_[fd];
        c.fd = fd;
        // Captures the descriptor instead of the Connection, so that Read looks the entry up again
        // and does nothing when it is gone.
        c.watch = queue_->WatchFd(fd, EPOLLIN, [this, fd](std::uint32_t) { Read(fd); });
    }
}

void SocketOperator::Read(int fd) {
    auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    Connection& c = it->second;
    if (!ReadLines(fd, c.inbox, c.lines)) {
        Drop(fd);   // the test went away, or sent a line too long for this protocol
        // Drop has erased the entry, so c must not be touched from here on.
        return;
    }
    Serve(c);
}

void SocketOperator::Drop(int fd) {
    auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    // Unwatched before the close, because the system may give the same number to the next
    // descriptor opened.
    queue_->UnwatchFd(it->second.watch);
    ::close(fd);
    connections_.erase(it);
}

void SocketOperator::Reply(Connection& c, bool ok, const std::string& text) { SendReply(c.fd, ok, text); }

// Observations are answered on the spot, while an action is only parsed and stored here; OnIdle
// plays it later. Lines behind a pending action, or behind one whose reply waits for the next
// idle, stay queued. Read, OnIdle and Refused call this to resume the queue.
void SocketOperator::Serve(Connection& c) {
    while (!c.actionPending && !c.awaitingIdle && !c.lines.empty()) {
        std::string line = std::move(c.lines.front());
        c.lines.pop_front();
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        try {
            if (IsObservation(verb)) {
                Reply(c, true, forms::Observe(line));
                continue;
            }
            std::vector<Step> steps = ScriptOperator::Parse(line);
            // A line that parses to no step, such as a comment, gets an error reply too, since the
            // client expects one reply per request.
            if (steps.size() != 1) throw OperatorError("not one action: " + line);
            c.action = std::move(steps.front());
            c.actionPending = true;
        } catch (const OperatorError& e) {
            // The loop goes on after an error, so one bad line does not hold up the requests
            // behind it.
            Reply(c, false, e.what());
        } catch (const vb::VbError& e) {
            Reply(c, false, RunTimeError(e));
        }
    }
}

std::string Observe(const std::string& line) {
    std::istringstream words(line);
    std::string verb, target, member;
    words >> verb >> target >> member;
    verb = Lower(verb);
    if (verb == "forms") {
        std::vector<std::string> records;
        for (Form* f : LoadedForms()) records.push_back(EscapeField(f->Name()) + "\t" + (f->Visible() ? "1" : "0"));
        return Join(records);
    }
    if (verb == "modal") {
        std::vector<std::string> records;
        // A null entry in the modal stack stands for a message box, which has no form to name.
        for (Form* f : ModalStack()) records.push_back(f ? EscapeField(f->Name()) : "<box>");
        return Join(records);
    }
    if (verb == "focus") {
        Form* active = Screen::ActiveForm();
        if (!active) return {};
        Control* c = active->ActiveControl();
        return c ? c->Path() : active->Name();
    }
    if (verb == "get") {
        // Words that are absent leave their strings empty, so testing the member also catches a
        // "get" without a target.
        if (member.empty()) throw OperatorError("get needs a target and a member: " + line);
        // The dot decides: "frmB" is resolved as a form, "frmB.txt" as a control on it.
        vb::ObjectRef face = target.find('.') == std::string::npos ? DispatchOf(act::ResolveForm(target))
                                                                   : DispatchOf(act::Resolve(target));
        vb::Variant value = com::Get(face, member);
        // An object has no text to send, so the client has to ask for one of its plain properties.
        if (value.Kind() == vb::VarKind::Object) throw OperatorError(target + "." + member + " is an object");
        return vb::CStr(value);
    }
    if (verb == "box") {
        const OpenBox* box = CurrentBox();
        if (!box) return {};
        return EscapeField(box->record.prompt) + "\t" + EscapeField(box->record.title) + "\t" +
               std::to_string(box->record.style);
    }
    if (verb == "boxes") {
        std::vector<std::string> records;
        for (const BoxRecord& b : transcript::Boxes()) {
            records.push_back(EscapeField(b.prompt) + "\t" + EscapeField(b.title) + "\t" + std::to_string(b.style) +
                              "\t" + std::to_string(b.answer));
        }
        return Join(records);
    }
    if (verb == "transcript") {
        std::vector<std::string> records;
        for (const TranscriptEntry& e : transcript::Entries()) records.push_back(EscapeField(e.kind) + "\t" + EscapeField(e.text));
        return Join(records);
    }
    return vx::forms::Describe();
}

void SocketOperator::Refused(int fd, const std::string& why) {
    // The step may have pumped the queue, and Read may have dropped this connection meanwhile.
    auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    Reply(it->second, false, why);
    Serve(it->second);
}

// The UI thread calls this when it waits for input. It first sends the replies of actions played
// earlier, which lets their connections queue a further action, then plays at most one action. The
// result tells whether one was played.
bool SocketOperator::OnIdle(ThreadQueue& queue, const std::string&) {
    // A "wait" pumps inside its own play; nothing else is started meanwhile.
    if (&queue != queue_.get() || playing_) return false;
    bool acted = false;
    // The actions played before have run: their replies go out now.
    std::vector<int> fds;
    // Walks a copy of the keys and looks each one up again, so a connection erased on the way is
    // skipped instead of leaving a dead iterator.
    for (auto& [fd, c] : connections_) fds.push_back(fd);
    for (int fd : fds) {
        auto it = connections_.find(fd);
        if (it == connections_.end() || !it->second.awaitingIdle) continue;
        // Cleared before Serve, whose loop would otherwise stop at once.
        it->second.awaitingIdle = false;
        Reply(it->second, true, {});
        Serve(it->second);
    }
    // A refused action replies at once and lets the next request of its
    // connection through, which may be another action: play until one is
    // played or none waits (a real-time idle would otherwise block on it).
    auto waiting = [this] {
        for (auto& [fd, c] : connections_) {
            if (c.actionPending) return true;
        }
        return false;
    };
    // Suppose a connection sent "click" on a hidden button and then "key Enter". The click is
    // refused, Refused lets Serve store the key as pending, acted is still false, and the next
    // round plays the key.
    while (!acted && waiting()) {
        fds.clear();
        for (auto& [fd, c] : connections_) fds.push_back(fd);
        PlayOne(fds, acted);
    }
    return acted;
}

// The list comes from the map's keys, so the lowest descriptor with a pending action goes first.
void SocketOperator::PlayOne(const std::vector<int>& fds, bool& acted) {
    for (int fd : fds) {
        auto it = connections_.find(fd);
        if (it == connections_.end() || !it->second.actionPending) continue;
        Connection& c = it->second;
        // Moved out so the step does not depend on the connection, which may be dropped while it
        // plays.
        Step s = std::move(c.action);
        c.actionPending = false;
        playing_ = true;
        try {
            // Checked before playing, so a box with the wrong prompt stays open and unanswered.
            // With no box open, the decision is left to PlayStep.
            if (s.kind == Step::Kind::Answer && !s.text.empty()) {
                const OpenBox* box = CurrentBox();
                if (box && box->record.prompt.find(s.text) == std::string::npos) {
                    throw OperatorError("operator: the message box \"" + box->record.prompt + "\" does not say \"" +
                                        s.text + "\"");
                }
            }
            PlayStep(s);
            playing_ = false;
        } catch (const OperatorError& e) {
            playing_ = false;
            Refused(fd, e.what());
            // Goes on with the other connections; an action that Refused has just made pending
            // here waits for the next round in OnIdle.
            continue;
        } catch (const vb::VbError& e) {
            // The action reached code that raised (a value out of range).
            playing_ = false;
            Refused(fd, RunTimeError(e));
            continue;
        } catch (...) {
            // If playing_ stayed set, OnIdle would return early from then on and play nothing
            // more.
            playing_ = false;
            throw;
        }
        // Looked up afresh, since c may refer to an erased entry after the step has run.
        auto again = connections_.find(fd);
        if (again != connections_.end()) again->second.awaitingIdle = true;
        acted = true;
        // One action at a time: the next one waits until this one has run.
        return;
    }
}

std::string SocketOperator::Describe() const {
    // Counts unread lines and unplayed actions. An action already played that still awaits its
    // reply is not included.
    std::size_t pending = 0;
    for (const auto& [fd, c] : connections_) pending += c.lines.size() + (c.actionPending ? 1 : 0);
    return "socket operator at " + path_.string() + ": " + std::to_string(connections_.size()) + " connection(s), " +
           std::to_string(pending) + " request(s) waiting";
}

} // namespace vx::forms
