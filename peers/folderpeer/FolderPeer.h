// FolderPeer.h - the common ground of the simulated programs that exchange
// files with the till through one folder: the watching thread, the hand-over
// of an answer through a temporary name renamed into place, the record of
// what was read and written, and the bounded waits the tests use.
//
// Exports: FolderPeer, FolderPeerOptions.
//
// Model. A peer derives from FolderPeer and implements Step, one pass over
// the folder; the thread calls it every `poll` until Stop. Every file the
// peer writes is created owner-only (0600), or 0660 and given to the sharing
// group when one is named, whatever the process mask; a folder it makes is
// 0700 (0770). Tests wait on the record (WaitFor), never on time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vx::peers {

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

protected:
    // One pass over the folder; runs with the peer's lock held.
    virtual void Step() = 0;

    // The whole of `name` when it exists and its bytes end with CR LF (a
    // writer that is not done yet is left alone).
    bool ReadComplete(const std::string& name, std::string& bytes) const;
    // What tells one file of a name from the next: inode, change time, size.
    struct Identity {
        bool present = false;
        unsigned long long inode = 0, size = 0;
        long long changed = 0;
        bool operator==(const Identity&) const = default;
    };
    Identity IdentityOf(const std::string& name) const;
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
    void Run();
    void EnsureFolder();

    FolderPeerOptions options_;
    std::condition_variable stopWait_;
    std::thread thread_;
    bool stop_ = false;
    std::vector<std::string> events_;
    std::unique_lock<std::mutex>* runLock_ = nullptr;
};

} // namespace vx::peers
