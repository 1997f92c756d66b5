// SocketOperator.h - an operator reached over a Unix-domain socket: the
// operator of VX_OPERATOR=socket:<path>, through which a test in another
// process drives and observes this one.
//
// Exports: SocketOperator, EscapeField, UnescapeField, and the pieces other
// line sockets of the same rules share (SocketPathInRoot, ListenOwnerOnly,
// AcceptSameUser, ReadLines, SendReply, IsObservation, Observe).
//
// The socket lives at a path relative to the system root ("run/till.sock");
// an absolute path or one with ".." is refused. It is made owner-only (0600)
// in owner-only folders, and a connecting process of another user is refused
// (its peer credentials are checked).
//
// Protocol. Lines of Windows-1252 text, each ending in "\n". Every request is
// one line and gets exactly one reply line, in order: "ok" or "ok <payload>"
// on success, "error <text>" on failure. A payload is escaped (EscapeField:
// "\" is written "\\", a line break "\n", a tab "\t", a carriage return
// "\r"). A list is built before that escaping from records separated by line
// breaks, each of fields separated by tabs, every field escaped on its own;
// so a reader unescapes the payload, splits it, and unescapes each field.
//
// Actions are script lines, as ScriptOperator.h reads them ("click
// frmB.cmdOK", "type frmB.txtAmount 12a34", "key Enter", "choose frmB.cbo 2",
// "tab frmB.tab 1", "cell frmB.grd 2 3", "tick frmB.chk", "untick frmB.chk",
// "close frmB", "answer Yes [text the prompt must contain]", "swipe ;4111?",
// "wait 3000"). Like script steps they are played only when this process's
// UI thread waits for input, and are delivered as input posted to it; the
// reply comes when the thread waits for input again, so the action's effects
// have run (or it entered a nested loop: a modal form, a message box). An
// action refused (missing, disabled, hidden, behind a modal form, no box open,
// a prompt that lacks the expected text) replies "error ..." and changes
// nothing. Every action is in the transcript.
//
// Observations are answered as soon as the UI thread reads them:
//   forms                 one record per loaded form: name, "1"/"0" shown
//   modal                 the modal stack, bottom first: form names, "<box>"
//   focus                 the focused control's path, else the active form's
//                         name, else ""
//   get <target> <member> a property read through the dispatch face:
//                         target "frmB" (the form) or "frmB.txt" / "frmB.opt(1)"
//   box                   the open box: prompt, title, style ("" when none)
//   boxes                 every box so far: prompt, title, style, answer
//   transcript            the transcript, one record per entry: kind, text
//   describe              Describe() of Operator.h
// A read never loads a form: a target on a form that is not loaded is an
// error.
#pragma once

#include "platform/forms/Operator.h"
#include "platform/forms/ScriptOperator.h"

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vx::forms {

// The escaping of a payload (see the file comment) and its inverse.
std::string EscapeField(const std::string& text);
std::string UnescapeField(const std::string& text);

// The host path of a socket at `pathInRoot`; OperatorError for an empty or
// absolute path or one with "..".
std::filesystem::path SocketPathInRoot(const std::string& pathInRoot);
// Listens (non-blocking) at `path` in owner-only folders with an owner-only
// socket, replacing a stale socket there; returns the descriptor. OperatorError
// for a path too long, another file in the way or a socket that cannot be made.
int ListenOwnerOnly(const std::filesystem::path& path);
// Accepts the next waiting connection of a process of this user; -1 when none
// waits. A peer of another user is closed and noted in the transcript as
// refused by `who`.
int AcceptSameUser(int listenFd, const std::string& who);
// Reads what `fd` has into `inbox` and moves its whole lines (without the
// line break) to `lines`; false when the peer went away or sent a line too
// long for the protocol.
bool ReadLines(int fd, std::string& inbox, std::deque<std::string>& lines);
// Sends one reply line: "ok", "ok <text>" or "error <text>", escaped.
void SendReply(int fd, bool ok, const std::string& text);
// Whether `verb` (any case) is one of the observations above, and the
// answer to an observation's line (OperatorError for a bad target).
bool IsObservation(const std::string& verb);
std::string Observe(const std::string& line);

class SocketOperator : public Operator {
public:
    // Listens at `pathInRoot` (relative to the system root) on the calling
    // thread's loop, which becomes the thread it serves. Replaces a stale
    // socket file left there. Throws OperatorError for a refused path, a path
    // too long for a socket address or a socket that cannot be made.
    explicit SocketOperator(const std::string& pathInRoot);
    ~SocketOperator() override;

    // The socket's host path.
    const std::filesystem::path& Path() const { return path_; }

    bool OnIdle(ThreadQueue& queue, const std::string& waitingFor) override;
    std::string Describe() const override;

private:
    struct Connection {
        int fd = -1;
        int watch = 0;
        std::string inbox;                 // bytes not yet a whole line
        std::deque<std::string> lines;     // requests not served yet
        bool actionPending = false;        // an action waits to be played
        Step action;
        bool awaitingIdle = false;         // played; replies at the next idle
    };

    void Accept();
    void Read(int fd);
    void Drop(int fd);
    // Serves the connection's queued lines until one is an action.
    void Serve(Connection& c);
    void Reply(Connection& c, bool ok, const std::string& text);
    // Replies "error" to the action of connection `fd` and serves what follows.
    void Refused(int fd, const std::string& why);
    // Plays the first pending action among `fds`; `acted` when one was played.
    void PlayOne(const std::vector<int>& fds, bool& acted);

    std::filesystem::path path_;
    std::shared_ptr<ThreadQueue> queue_;
    int listenFd_ = -1;
    int listenWatch_ = 0;
    std::map<int, Connection> connections_;
    bool playing_ = false;
};

} // namespace vx::forms
