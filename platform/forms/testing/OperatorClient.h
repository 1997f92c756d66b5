// OperatorClient.h - the test's side of the socket operator: drives and
// observes the forms of another process (SocketOperator.h), and starts such
// a process.
//
// Exports: OperatorClient (actions, observations), ListRecords, PeerProgram (a program
// started with extra environment, its "ready" line awaited, its end joined).
//
// Every wait is bounded (30 s by default): a reply or a line that does not
// come throws OperatorError saying what was awaited, instead of hanging the
// test. An action the peer refuses throws OperatorError with the peer's text.
#pragma once

#include "platform/forms/Operator.h"
#include "platform/forms/Transcript.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vx::forms::testing {

class OperatorClient {
public:
    struct Reply {
        bool ok = false;
        std::string text;   // unescaped payload or error text
    };
    struct FormState {
        std::string name;
        bool shown = false;
    };

    // Connects to the socket at `socketPath` (a host path). Throws
    // OperatorError when nobody listens there.
    explicit OperatorClient(const std::filesystem::path& socketPath, std::int64_t replyLimitMs = 30000);
    ~OperatorClient();
    OperatorClient(const OperatorClient&) = delete;
    OperatorClient& operator=(const OperatorClient&) = delete;

    // Sends one request line and returns its reply.
    Reply Request(const std::string& line);
    // The two halves of Request, for requests sent ahead of their replies
    // (replies come in the order of the requests).
    void Send(const std::string& line);
    Reply ReadReply(const std::string& what);

    // --- Actions: return once the peer's UI waits for input again. -------
    void Act(const std::string& scriptLine);
    void Click(const std::string& path) { Act("click " + path); }
    void Type(const std::string& path, const std::string& text) { Act("type " + path + " " + text); }
    void Key(const std::string& key) { Act("key " + key); }
    void Choose(const std::string& path, int index) { Act("choose " + path + " " + std::to_string(index)); }
    void Tab(const std::string& path, int tab) { Act("tab " + path + " " + std::to_string(tab)); }
    void Cell(const std::string& path, int row, int col) {
        Act("cell " + path + " " + std::to_string(row) + " " + std::to_string(col));
    }
    void Tick(const std::string& path) { Act("tick " + path); }
    void Untick(const std::string& path) { Act("untick " + path); }
    void Close(const std::string& formName) { Act("close " + formName); }
    // `answer` is vbOK.. or kHelpAnswer; `expect` must be part of the prompt.
    void Answer(int answer, const std::string& expect = {});
    void Swipe(const std::string& track) { Act("swipe " + track); }
    void Wait(std::int64_t ms) { Act("wait " + std::to_string(ms)); }

    // --- Observations. ---------------------------------------------------
    std::vector<FormState> Forms();
    // Bottom first; "<box>" for a message box.
    std::vector<std::string> ModalStack();
    std::string Focus();
    // A property of "frmB" or "frmB.txtAmount" as text (CStr).
    std::string Get(const std::string& target, const std::string& member);
    // The open message box (answer 0), if any.
    std::optional<BoxRecord> OpenBox();
    std::vector<BoxRecord> Boxes();
    std::vector<TranscriptEntry> Transcript();
    std::string Describe();

private:
    std::string Observe(const std::string& line);
    std::string ReadLine(const std::string& what);

    int fd_ = -1;
    std::int64_t limitMs_;
    std::string inbox_;
};

// The records of a list payload (an unescaped reply), each split into its
// unescaped fields; none for an empty payload.
std::vector<std::vector<std::string>> ListRecords(const std::string& payload);

// A program of the build run as a separate process, for cross-process tests.
class PeerProgram {
public:
    // Starts `program` (a path; a bare name is looked for beside the running
    // test executable) with `args` and the environment plus `env`; the
    // program's standard output comes back through a pipe.
    PeerProgram(const std::string& program, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env);
    ~PeerProgram();   // kills the program when it still runs
    PeerProgram(const PeerProgram&) = delete;
    PeerProgram& operator=(const PeerProgram&) = delete;

    // The next line the program writes; throws OperatorError when none comes
    // within `limitMs` or the program ends first.
    std::string ReadLine(const std::string& what, std::int64_t limitMs = 30000);
    // Waits (bounded) for the program to end; returns its exit status, -1
    // when a signal ended it. What it wrote and nobody read is in Output().
    int Join(std::int64_t limitMs = 30000);
    const std::string& Output() const { return output_; }

private:
    bool Fill(std::int64_t limitMs);

    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
    std::string output_;
    bool ended_ = false;
    bool reaped_ = false;
};

} // namespace vx::forms::testing
