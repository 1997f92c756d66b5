// FolderPeer.h - the common ground of the simulated programs that exchange
// files with the till through one folder: the watching thread, the hand-over
// of an answer through a temporary name renamed into place, the record of
// what was read and written, and the bounded waits the tests use.
//
// Exports: FolderPeer, FolderPeerOptions, FolderAnswer, ServeUntilSignal.
//
// Model. A peer derives from FolderPeer and implements Step, one pass over
// the folder; the thread calls it every `poll` until Stop. Every file the
// peer writes is created owner-only (0600), or 0660 and given to the sharing
// group when one is named, whatever the process mask; a folder it makes is
// 0700 (0770). Tests wait on the record (WaitFor), never on time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vx::peers {

// What a peer writes for one request: bytes (after `delay`), or nothing.
// A `held` answer is kept back once the request is taken and written at the
// first pass after ReleaseHeld: a late answer at the moment a test chooses.
struct FolderAnswer {
    std::string bytes;
    bool silent = false;
    std::chrono::milliseconds delay{0};
    bool held = false;
};

struct FolderPeerOptions {
    std::filesystem::path folder;   // host path of the exchange folder
    std::string shareGroup;         // "" = owner only
    std::chrono::milliseconds poll{5};
};

class FolderPeer {
public:
    explicit FolderPeer(FolderPeerOptions options);
    virtual ~FolderPeer();
    FolderPeer(const FolderPeer&) = delete;
    FolderPeer& operator=(const FolderPeer&) = delete;

    // Starts and stops the watching thread (Stop also runs on destruction,
    // but a derived peer must call it in its own destructor). Start and Poll
    // make the folder when it is missing; std::runtime_error when it cannot.
    void Start();
    void Stop();
    // One pass on the caller's thread (when not started).
    void Poll();

    const std::filesystem::path& Folder() const { return options_.folder; }
    // One line per file read or written ("read X: ...", "wrote Y: ...").
    std::vector<std::string> Events() const;
    // Waits until `done` holds (checked after every pass) or `limit` passes;
    // false on time-out.
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

    // The answers to the first, second, ... request; a request beyond them
    // is met with silence unless `repeatLast`.
    void SetAnswers(std::vector<FolderAnswer> answers, bool repeatLast = false);
    // Whether a held answer waits for ReleaseHeld (its request was taken).
    bool Holding() const;
    // Lets the held answer go: it is written at the next pass.
    void ReleaseHeld();
    // The bytes written as answers, in order.
    std::vector<std::string> AnswersWritten() const;
    bool WaitForAnswers(std::size_t count) const;

protected:
    // One pass over the folder; runs with the peer's lock held.
    virtual void Step() = 0;

    // The whole of `name` when it exists and its bytes end with CR LF (a
    // writer that is not done yet is left alone).
    bool ReadComplete(const std::string& name, std::string& bytes) const;
    // The whole of `name` when it is a file of that name not taken before
    // (a new inode, change time or size) and complete (ReadComplete).
    bool TakeNewFile(const std::string& name, std::string& bytes);
    // Writes the next scripted answer into `name` (or notes the silence).
    void AnswerNext(const std::string& name);
    // Writes `bytes` under "<name>.peer" and renames it over `name`.
    void WriteFile(const std::string& name, const std::string& bytes);
    bool Remove(const std::string& name);
    bool Exists(const std::string& name) const;
    void Note(std::string event);
    // Waits `delay` with the lock released, ending early when the peer is
    // stopped; false when stopped.
    bool Pause(std::chrono::milliseconds delay);
    std::filesystem::path PathOf(const std::string& name) const { return options_.folder / name; }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;

private:
    struct Identity {
        bool present = false;
        unsigned long long inode = 0, size = 0;
        long long changed = 0;
        bool operator==(const Identity&) const = default;
    };
    Identity IdentityOf(const std::string& name) const;
    void Run();
    void EnsureFolder();
    // One pass: a released held answer is written, then Step.
    void Pass();

    FolderPeerOptions options_;
    std::condition_variable stopWait_;
    std::thread thread_;
    bool stop_ = false;
    std::vector<std::string> events_;
    std::unique_lock<std::mutex>* runLock_ = nullptr;
    std::vector<FolderAnswer> script_;
    bool repeatLast_ = false;
    std::size_t next_ = 0;
    Identity seen_;
    std::vector<std::string> answers_;
    bool holding_ = false;
    bool released_ = false;
    std::string heldName_;
    std::string heldBytes_;
};

// Runs `peer` as a program does until SIGINT or SIGTERM (or, with `once`,
// until it has written one answer), then prints its events. 0, or 1 when
// its folder cannot be made.
int ServeUntilSignal(FolderPeer& peer, bool once, const char* program);

} // namespace vx::peers
