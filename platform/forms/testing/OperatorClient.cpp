// OperatorClient.cpp - the socket operator's client and the peer program.
#include "platform/forms/testing/OperatorClient.h"

#include "platform/forms/SocketOperator.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

// Talks to a program under test over a Unix stream socket, and starts such a program as a child
// process. A request is one line out and one line back: ReadLine collects bytes until a newline,
// ReadReply tells success from error, and Act and Observe turn an error into an exception. The
// typed queries then cut the payload into records by newline and fields by tab. PeerProgram puts
// the child's standard output on a pipe, reads it by line under a time limit, and reaps the child
// in Join or in its destructor.
extern char** environ;

namespace vx::forms::testing {

namespace {

[[noreturn]] void Fail(const std::string& text) { throw OperatorError("operator client: " + text); }

// Keeps empty parts, so n separators give n + 1 parts: "a", tab, tab, "b" gives "a", "" and "b",
// and an empty text gives one empty part.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

int ToInt(const std::string& s) {
    try {
        // stoi throws invalid_argument for text and out_of_range for overflow; both derive from
        // logic_error, so one handler covers them.
        return std::stoi(s);
    } catch (const std::logic_error&) {
        Fail("the peer sent \"" + s + "\" for a number");
    }
}

// Milliseconds left of a bounded wait that started at `start`.
int Left(std::chrono::steady_clock::time_point start, std::int64_t limitMs) {
    auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // With a limit of 5000 and 1200 spent this gives 3800. It stops at 0 because poll takes a
    // negative timeout as waiting forever.
    return static_cast<int>(std::max<std::int64_t>(0, limitMs - spent));
}

} // namespace

std::vector<std::vector<std::string>> ListRecords(const std::string& payload) {
    std::vector<std::vector<std::string>> out;
    // Without this, Split would turn an empty payload into one record with one empty field instead
    // of no records.
    if (payload.empty()) return out;
    for (const std::string& record : Split(payload, '\n')) {
        std::vector<std::string> fields;
        // Unescaping comes after both splits, so a tab or newline that it yields stays inside its
        // field.
        for (const std::string& f : Split(record, '\t')) fields.push_back(UnescapeField(f));
        out.push_back(std::move(fields));
    }
    return out;
}

OperatorClient::OperatorClient(const std::filesystem::path& socketPath, std::int64_t replyLimitMs)
    : limitMs_(replyLimitMs) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path exactly as long as sun_path is refused too, since the copy below also needs room for
    // the closing null.
    if (socketPath.native().size() >= sizeof(address.sun_path)) Fail("socket path too long: " + socketPath.string());
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.native().size() + 1);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        // The reason is taken before close, which may change errno.
        std::string why = std::strerror(errno);
        // A constructor that throws gets no destructor call, so the socket has to be closed here.
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        Fail("cannot connect to " + socketPath.string() + ": " + why);
    }
}

OperatorClient::~OperatorClient() {
    if (fd_ >= 0) ::close(fd_);
}

std::string OperatorClient::ReadLine(const std::string& what) {
    // Taken once, so the limit covers the whole line and not each piece that arrives.
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        std::size_t end = inbox_.find('\n');
        if (end != std::string::npos) {
            std::string line = inbox_.substr(0, end);
            // Bytes after the newline stay in inbox_ and start the next line.
            inbox_.erase(0, end + 1);
            return line;
        }
        pollfd p{fd_, POLLIN, 0};
        int ready = ::poll(&p, 1, Left(start, limitMs_));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) Fail("no reply to \"" + what + "\" within " + std::to_string(limitMs_ / 1000) + " s");
        char buffer[4096];
        ssize_t n = ::recv(fd_, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail("the peer closed the connection before replying to \"" + what + "\"");
        inbox_.append(buffer, static_cast<std::size_t>(n));
    }
}

OperatorClient::Reply OperatorClient::Request(const std::string& line) {
    Send(line);
    return ReadReply(line);
}

// The newline ends a request, so `line` must not hold one itself. A send may take only part of the
// bytes, and the loop goes on from there. MSG_NOSIGNAL makes a closed peer an error here instead
// of a SIGPIPE.
void OperatorClient::Send(const std::string& line) {
    std::string out = line + "\n";
    std::size_t sent = 0;
    while (sent < out.size()) {
        ssize_t n = ::send(fd_, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail("cannot send \"" + line + "\": " + std::strerror(errno));
        sent += static_cast<std::size_t>(n);
    }
}

// Replies are matched to requests by order alone, so each Send needs one ReadReply; `line` serves
// only the failure texts.
OperatorClient::Reply OperatorClient::ReadReply(const std::string& line) {
    std::string reply = ReadLine(line);
    if (reply == "ok") return {true, {}};
    // rfind with position 0 tests the prefix only: "ok 5" gives the text "5", while "okay" fits no
    // form and fails.
    if (reply.rfind("ok ", 0) == 0) return {true, UnescapeField(reply.substr(3))};
    if (reply.rfind("error ", 0) == 0) return {false, UnescapeField(reply.substr(6))};
    Fail("the peer's reply \"" + reply + "\" to \"" + line + "\" is not of the protocol");
}

void OperatorClient::Act(const std::string& scriptLine) {
    Reply r = Request(scriptLine);
    if (!r.ok) throw OperatorError(r.text);
}

void OperatorClient::Answer(int answer, const std::string& expect) {
    // Answer(1, "Save?") sends "answer 1 Save?"; with an empty `expect` it sends just "answer 1".
    Act("answer " + std::to_string(answer) + (expect.empty() ? "" : " " + expect));
}

std::string OperatorClient::Observe(const std::string& line) {
    Reply r = Request(line);
    if (!r.ok) throw OperatorError(r.text);
    return r.text;
}

std::vector<OperatorClient::FormState> OperatorClient::Forms() {
    std::vector<FormState> out;
    for (auto& f : ListRecords(Observe("forms"))) {
        if (f.size() != 2) Fail("a form record has " + std::to_string(f.size()) + " fields");
        out.push_back({f[0], f[1] == "1"});
    }
    return out;
}

std::vector<std::string> OperatorClient::ModalStack() {
    std::vector<std::string> out;
    for (auto& f : ListRecords(Observe("modal"))) out.push_back(f.at(0));
    return out;
}

std::string OperatorClient::Focus() { return Observe("focus"); }

std::string OperatorClient::Get(const std::string& target, const std::string& member) {
    return Observe("get " + target + " " + member);
}

std::optional<BoxRecord> OperatorClient::OpenBox() {
    auto records = ListRecords(Observe("box"));
    // No record means that no box is open, which is not an error.
    if (records.empty()) return std::nullopt;
    auto& f = records.front();
    // An open box has three fields; the records read by Boxes carry the answer as a fourth.
    if (f.size() != 3) Fail("a box record has " + std::to_string(f.size()) + " fields");
    BoxRecord b;
    b.prompt = f[0];
    b.title = f[1];
    b.style = ToInt(f[2]);
    return b;
}

std::vector<BoxRecord> OperatorClient::Boxes() {
    std::vector<BoxRecord> out;
    for (auto& f : ListRecords(Observe("boxes"))) {
        if (f.size() != 4) Fail("a box record has " + std::to_string(f.size()) + " fields");
        BoxRecord b;
        b.prompt = f[0];
        b.title = f[1];
        b.style = ToInt(f[2]);
        b.answer = ToInt(f[3]);
        out.push_back(std::move(b));
    }
    return out;
}

std::vector<TranscriptEntry> OperatorClient::Transcript() {
    std::vector<TranscriptEntry> out;
    for (auto& f : ListRecords(Observe("transcript"))) {
        if (f.size() != 2) Fail("a transcript record has " + std::to_string(f.size()) + " fields");
        out.push_back({f[0], f[1]});
    }
    return out;
}

std::string OperatorClient::Describe() { return Observe("describe"); }

// --- PeerProgram -------------------------------------------------------------------

PeerProgram::PeerProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env) {
    std::filesystem::path path(program);
    // A bare name is sought beside the running executable, not in PATH; a name with a directory is
    // used as given. If the link cannot be read, the bare name remains and is relative to the
    // working directory.
    if (!path.has_parent_path()) {
        std::error_code ec;
        path = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / program;
    }
    std::vector<std::string> argStore{path.string()};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e; ++e) {
        std::string kv(*e);
        // Cuts at the first equals sign, so "A=b=c" keeps "b=c" as its value.
        auto eq = kv.find('=');
        if (eq != std::string::npos) merged[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    // Applied after the inherited variables so that the caller's values win; the map leaves one
    // entry per name.
    for (auto& [k, v] : env) merged[k] = v;
    std::vector<std::string> envStore;
    for (auto& [k, v] : merged) envStore.push_back(k + "=" + v);
    // These arrays point into argStore and envStore, which must not change until the spawn
    // returns. Both end with a null pointer, as exec requires.
    std::vector<char*> argv, envp;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    int pipeFds[2];
    // Close-on-exec drops both pipe ends in the child, while the copy made by dup2 on standard
    // output stays open. The parent closes its own write end after the spawn; otherwise reading
    // would never meet the end of the output.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) Fail(std::string("pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    int rc = ::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    out_ = pipeFds[0];
    // posix_spawn returns its error number, so the text comes from rc and not from errno.
    if (rc != 0) {
        pid_ = -1;
        Fail("cannot start " + path.string() + ": " + std::strerror(rc));
    }
}

PeerProgram::~PeerProgram() {
    // A child not yet joined is killed and then waited for, so neither a running process nor a
    // zombie remains.
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (out_ >= 0) ::close(out_);
}

// True means look again, which after an interrupted call may be without new bytes. False means
// that the time is up, the wait failed or the output ended; ended_ marks the last.
bool PeerProgram::Fill(std::int64_t limitMs) {
    if (ended_) return false;
    pollfd p{out_, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(limitMs));
    if (ready < 0 && errno == EINTR) return true;
    if (ready <= 0) return false;
    char buffer[4096];
    ssize_t n = ::read(out_, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) {
        ended_ = true;
        return false;
    }
    buffer_.append(buffer, static_cast<std::size_t>(n));
    // buffer_ loses each line as ReadLine hands it out; output_ keeps everything for the failure
    // text.
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
}

std::string PeerProgram::ReadLine(const std::string& what, std::int64_t limitMs) {
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        // Looks before it waits, so a line already buffered is returned even with no time left or
        // after the child has ended. A last piece without a newline is not returned, but shows in
        // the failure text.
        std::size_t end = buffer_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return line;
        }
        int left = Left(start, limitMs);
        if (!Fill(left)) {
            Fail(std::string(ended_ ? "the peer ended" : "nothing came") + " while waiting for " + what +
                 "; it wrote:\n" + output_);
        }
    }
}

// Goes on reading while it waits, so a child with much to write does not block on a full pipe.
int PeerProgram::Join(std::int64_t limitMs) {
    auto start = std::chrono::steady_clock::now();
    // The end of its output is the program's end (the pipe closes with it).
    while (!ended_) {
        int left = Left(start, limitMs);
        if (!Fill(left) && !ended_) Fail("the peer did not end within " + std::to_string(limitMs / 1000) + " s");
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Keeps the destructor from signalling a process id that the system may have given to another
    // process by then.
    reaped_ = true;
    // A child ended by a signal has no exit code and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace vx::forms::testing
