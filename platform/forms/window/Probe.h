// Probe.h - the window back end's probe: a socket through which a test in
// another process observes what the windows show. It never acts: a person's
// input comes only as X events.
//
// Exports: Probe, StartProbeFromEnvironment.
//
// VX_WINDOW_PROBE=<path in the system root> names the socket, with the path
// rules, the owner-only socket and the peer check of SocketOperator.h, and
// its line protocol: one request a line, one reply line each ("ok",
// "ok <payload>", "error <text>"), payloads escaped, lists as records of
// tab-separated fields. It answers on the UI thread from its loop, at once:
//   forms, modal, focus, get, box, boxes, transcript, describe
//                  exactly as SocketOperator.h answers them;
//   tree           one record per top-level window, bottom of the stack
//                  first, each followed by its widgets' records:
//                    window  name kind x y w h stack active modal
//                    widget  path kind label x y w h enabled visible focus
//                  (the first field is the record's type; kind "form",
//                  "msgbox" or "win32"; a message box is named "<box>" and
//                  its widgets "<box>.prompt", "<box>.icon", "<box>.OK",
//                  "<box>.Cancel", "<box>.Abort", "<box>.Retry",
//                  "<box>.Ignore", "<box>.Yes", "<box>.No", "<box>.Help";
//                  screen coordinates; flags "1"/"0"; labels UTF-8);
//   shot <png path in the root> [<window name>]
//                  writes a PNG of the screen, or of that window as it
//                  shows on the screen, after painting what is pending.
// Anything else is refused ("error probe: ...").
#pragma once

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace vx::forms {
class ThreadQueue;
}

namespace vx::forms::window {

class Probe {
public:
    // Listens at `pathInRoot` on the calling thread's loop. Throws
    // OperatorError for a refused path or a socket that cannot be made.
    explicit Probe(const std::string& pathInRoot);
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // The answer to one request line; OperatorError for a refused one.
    static std::string Answer(const std::string& line);

private:
    struct Connection {
        int watch = 0;
        std::string inbox;
        std::deque<std::string> lines;
    };
    void Accept();
    void Read(int fd);
    void Drop(int fd);

    std::filesystem::path path_;
    std::shared_ptr<ThreadQueue> queue_;
    int listenFd_ = -1;
    int listenWatch_ = 0;
    std::map<int, Connection> connections_;
};

// Starts the probe of VX_WINDOW_PROBE, when it is set (once per process).
void StartProbeFromEnvironment();

} // namespace vx::forms::window
