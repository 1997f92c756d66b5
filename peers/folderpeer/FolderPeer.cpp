// FolderPeer.cpp - the watching thread and file hand-over of the folder
// peers (see FolderPeer.h).
#include "peers/folderpeer/FolderPeer.h"
#include "peers/support/PeerLog.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vx::peers {

namespace {

// Watches one exchange folder and answers the request files a derived peer looks for. Run holds
// mutex_ and calls Pass at each poll interval; Pass writes a released held answer and then calls
// the derived Step, which can take a request through TakeNewFile and reply through AnswerNext.
// Poll does the same single pass on the caller's thread. The script, the event list and the
// written answers are shared with test threads under mutex_, which a pass gives up only while
// Pause waits. ServeUntilSignal wraps the same cycle for a stand-alone program.
volatile std::sig_atomic_t gStop = 0;

// Storing a flag is all a signal handler may safely do here; ServeUntilSignal notices it at its
// next check.
void OnSignal(int) { gStop = 1; }

bool GroupId(const std::string& name, gid_t& gid) {
    if (name.empty()) return false;
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    // An unknown group gives return value 0 with a null result, so both are tested; on false,
    // callers fall back to owner-only modes.
    if (getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
    gid = found->gr_gid;
    return true;
}

} // namespace

FolderPeer::FolderPeer(FolderPeerOptions options) : options_(std::move(options)) {}

// The derived part is already destroyed here, so a thread still running could no longer reach its
// Step; hence the derived destructor stops it first.
FolderPeer::~FolderPeer() { Stop(); }

void FolderPeer::Start() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A second Start is a no-op while the thread exists; after Stop has joined it, Start can
    // launch a new one.
    if (thread_.joinable()) return;
    EnsureFolder();
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
}

void FolderPeer::Stop() {
    {
        // Setting the flag under the lock keeps Run from missing the wake-up between testing stop_
        // and going to sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    stopWait_.notify_all();
    // Joined without the lock, because Run must retake mutex_ to leave its wait.
    if (thread_.joinable()) thread_.join();
}

void FolderPeer::Poll() {
    std::unique_lock<std::mutex> lock(mutex_);
    EnsureFolder();
    // Lends the held lock to Pause, which needs it to let other threads in during a delay.
    runLock_ = &lock;
    Pass();
    runLock_ = nullptr;
    changed_.notify_all();
}

void FolderPeer::Pass() {
    // The held answer goes out before Step can take another request. The flags are cleared first,
    // so a write that throws is not repeated at the next pass.
    if (holding_ && released_) {
        holding_ = false;
        released_ = false;
        WriteFile(heldName_, heldBytes_);
        answers_.push_back(heldBytes_);
        Note("wrote " + heldName_ + " (held): " + heldBytes_);
    }
    Step();
}

void FolderPeer::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        runLock_ = &lock;
        // An exception leaving the thread function would end the process; here it becomes an event
        // and the next pass tries again.
        try {
            Pass();
        } catch (const std::exception& e) {
            Note(std::string("error: ") + e.what());
        }
        runLock_ = nullptr;
        changed_.notify_all();
        if (stop_) break;
        stopWait_.wait_for(lock, options_.poll, [this] { return stop_; });
    }
}

bool FolderPeer::Pause(std::chrono::milliseconds delay) {
    if (!runLock_) return !stop_;
    // A fixed deadline on the steady clock keeps early wake-ups and clock changes from altering
    // the delay.
    const auto until = std::chrono::steady_clock::now() + delay;
    stopWait_.wait_until(*runLock_, until, [this] { return stop_; });
    return !stop_;
}

void FolderPeer::EnsureFolder() {
    std::error_code ec;
    if (std::filesystem::is_directory(options_.folder, ec)) return;
    gid_t gid = 0;
    const bool shared = GroupId(options_.shareGroup, gid);
    std::filesystem::create_directories(options_.folder.parent_path(), ec);
    // EEXIST is let through because another process may have just made the folder; the last check
    // catches a plain file of that name.
    if (::mkdir(options_.folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::runtime_error("cannot make the exchange folder " + options_.folder.string());
    }
    // Group access is opened only once the group is set. The explicit chmod is needed because
    // mkdir's mode is cut by the process mask.
    if (shared && ::chown(options_.folder.c_str(), static_cast<uid_t>(-1), gid) == 0) {
        ::chmod(options_.folder.c_str(), 0770);
    } else {
        ::chmod(options_.folder.c_str(), 0700);
    }
    if (!std::filesystem::is_directory(options_.folder, ec)) {
        throw std::runtime_error("the exchange folder is no folder: " + options_.folder.string());
    }
}

std::vector<std::string> FolderPeer::Events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

bool FolderPeer::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
        // The condition usually calls getters such as AnswersWritten, which lock mutex_ themselves
        // and would deadlock if it were still held.
        lock.unlock();
        const bool met = done();
        lock.lock();
        return met;
    });
}

bool FolderPeer::ReadComplete(const std::string& name, std::string& bytes) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    if (!in) return false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size test keeps the subtraction from wrapping; a file holding just CR LF counts as
    // complete. On false, bytes is left unchanged.
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) return false;
    bytes = std::move(text);
    return true;
}

FolderPeer::Identity FolderPeer::IdentityOf(const std::string& name) const {
    struct stat st {};
    Identity id;
    if (::stat(PathOf(name).c_str(), &st) != 0) return id;
    id.present = true;
    id.inode = st.st_ino;
    id.size = static_cast<unsigned long long>(st.st_size);
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    id.changed = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    return id;
}

void FolderPeer::WriteFile(const std::string& name, const std::string& bytes) {
    const std::filesystem::path target = PathOf(name);
    // The temporary file lies in the same folder, so the rename replaces the target in one step
    // and a reader cannot meet half an answer.
    const std::filesystem::path temp = PathOf(name + ".peer");
    ::unlink(temp.c_str());
    // O_EXCL insists on a new file, and 0600 keeps it private until the group has been set.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot write " + temp.string());
    gid_t gid = 0;
    mode_t mode = 0600;
    if (GroupId(options_.shareGroup, gid) && ::fchown(fd, static_cast<uid_t>(-1), gid) == 0) mode = 0660;
    ::fchmod(fd, mode);
    std::size_t done = 0;
    // A write may take only part: if 4 of 10 bytes go out, the next call starts at offset 4 with 6
    // left.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            ::unlink(temp.c_str());
            throw std::runtime_error("cannot write " + temp.string());
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        throw std::runtime_error("cannot rename into " + target.string());
    }
}

bool FolderPeer::Remove(const std::string& name) { return ::unlink(PathOf(name).c_str()) == 0; }

bool FolderPeer::Exists(const std::string& name) const {
    std::error_code ec;
    return std::filesystem::exists(PathOf(name), ec);
}

// Needs mutex_ held, since events_ is read by other threads.
void FolderPeer::Note(std::string event) {
    NoteMessage(event);
    events_.push_back(std::move(event));
}

bool FolderPeer::TakeNewFile(const std::string& name, std::string& bytes) {
    // The identity is taken before reading, so a change during the read shows as a new file at the
    // next pass.
    const Identity now = IdentityOf(name);
    if (!now.present) {
        // Recording the absence makes a file that reappears count as new.
        seen_ = now;
        return false;
    }
    // An incomplete file leaves seen_ alone and is therefore tried again at the next pass.
    if (now == seen_ || !ReadComplete(name, bytes)) return false;
    seen_ = now;
    return true;
}

void FolderPeer::SetAnswers(std::vector<FolderAnswer> answers, bool repeatLast) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_ = std::move(answers);
    repeatLast_ = repeatLast;
    next_ = 0;
}

void FolderPeer::AnswerNext(const std::string& name) {
    // With two answers, the third request finds next_ at 2: silence, or the second answer again
    // under repeatLast_. An empty script is silent either way.
    if (next_ >= script_.size() && !(repeatLast_ && !script_.empty())) {
        Note("silent");
        return;
    }
    // Copied because Pause releases the lock, and SetAnswers may then replace script_.
    const FolderAnswer answer = next_ < script_.size() ? script_[next_++] : script_.back();
    if (answer.silent) {
        Note("silent");
        return;
    }
    if (answer.held) {
        holding_ = true;
        heldName_ = name;
        heldBytes_ = answer.bytes;
        Note("holding the answer for " + name);
        return;
    }
    // A stop during the delay drops the answer, unwritten and unrecorded.
    if (answer.delay.count() > 0 && !Pause(answer.delay)) return;
    WriteFile(name, answer.bytes);
    answers_.push_back(answer.bytes);
    Note("wrote " + name + ": " + answer.bytes);
}

bool FolderPeer::Holding() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return holding_;
}

void FolderPeer::ReleaseHeld() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
}

std::vector<std::string> FolderPeer::AnswersWritten() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return answers_;
}

bool FolderPeer::WaitForAnswers(std::size_t count) const {
    return WaitFor([&] { return AnswersWritten().size() >= count; });
}

int ServeUntilSignal(FolderPeer& peer, bool once, const char* program) {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // Each file read and written is shown as it happens, card numbers masked.
    ShowMessages(program);
    try {
        peer.Start();
    } catch (const std::exception& e) {
        std::cerr << program << ": " << e.what() << "\n";
        return 1;
    }
    // The signal handler cannot notify the condition variable, so the waits are kept to 200 ms to
    // look at gStop again.
    const auto done = [&] { return gStop != 0 || (once && !peer.AnswersWritten().empty()); };
    while (!done()) peer.WaitFor(done, std::chrono::milliseconds(200));
    peer.Stop();
    return 0;
}

} // namespace vx::peers
