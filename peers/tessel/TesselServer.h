// TesselServer.h - a simulated UK transaction-interface server working one
// till's exchange folder, for tests (run on a thread) and the demo.
//
// Exports: ResultRecord, Answer, Script, Options, TesselServer, SocketScript.
//
// Model. The server watches the files "T000<till>" + extension in one folder
// (host path), as the real server watches the till's data directory:
//   ".ccv" "9,"            -> ".ccr" with the scripted raw track 2, left for the till;
//   ".in"  request record  -> ".out" answers, one record per file, each
//                             written only once the till has deleted the one
//                             before: progress records, then a final one;
//   ".cnf" after a final result code 2, 5 or 6, once it holds a whole line:
//                             kept, deleted, answered with the scripted final;
//                             a reversal ("2,...") at any time: kept, deleted,
//                             answered with the scripted final only after a
//                             final result of the request in hand (the
//                             server undoes its approval).
// A server told to die (Options::dieAt) stops at that step and touches the
// folder no more.
// Every file it writes is written under a temporary name and renamed into
// place, owner-only (0600), or 0660 and given to the sharing group when one
// is named; a folder it creates is 0700 (0770). Everything it reads and
// writes is kept for the test, which waits on it instead of sleeping.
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

#include "peers/loopback/LoopbackPeer.h"

namespace vx::peers::tessel {

// One result record: 18 comma-separated fields.
struct ResultRecord {
    std::string code = "0";
    std::string terminate = "1";   // "1" final, anything else progress
    std::string invoiceLine;
    std::string invoiceField;
    std::string cardNumber;
    std::string expiry;
    std::string issue;
    std::string start;
    std::string dateTime;          // YYYYMMDDhhmmss
    std::string merchant;
    std::string terminalId;
    std::string scheme;
    std::string floorLimit;
    std::string sequence;
    std::string authCode;
    std::string referralPhone;
    std::string message;
    std::string chipData;          // "I..." chip read, "P;..." PIN verified

    // The fields joined by commas, without a line end.
    std::string Line() const;
};

// What the server writes into one ".out" file.
struct Answer {
    std::string bytes;
    bool final = false;   // ends the request's answers
    char code = 0;        // first character of a record's result code

    // A result record and CR LF.
    static Answer Record(const ResultRecord& record);
    // Any text and CR LF (a record of garbage).
    static Answer Line(std::string text);
    // Exactly these bytes; "" is an empty file.
    static Answer Raw(std::string bytes);
};

// What the server answers, per case.
struct Script {
    // The answer to a card prompt ("" = none).
    std::string cardTrack;
    // The answers to the first, second, ... request; a request beyond the
    // list (or an empty list) is met with silence unless `repeatLast`.
    std::vector<std::vector<Answer>> requests;
    bool repeatLast = false;
    // The answers to a confirmation or reversal.
    std::vector<Answer> afterConfirmation;
    // When set, the answers to each request are made from its line instead
    // of taken from `requests` (a peer that answers what it was asked), and
    // those to a confirmation or reversal from its line instead of
    // `afterConfirmation`. Called on the server's thread.
    std::function<std::vector<Answer>(const std::string& request)> answerRequest;
    std::function<std::vector<Answer>(const std::string& confirmation)> answerConfirmation;

    // A script of a track, the answers to requests and those to a
    // confirmation.
    static Script Of(std::string cardTrack, std::vector<std::vector<Answer>> requests,
                     std::vector<Answer> afterConfirmation = {});
};

// Where a server that is to fail stops working the folder, as a server
// process that dies there would: after reading the card prompt (before its
// answer), after reading a request (before any answer), after writing a
// final answer, or after reading a confirmation or reversal.
enum class DieAt { Never, CardPrompt, Request, FinalAnswer, Confirmation };

struct Options {
    std::filesystem::path folder;   // host path of the exchange folder
    int till = 1;
    std::string shareGroup;         // "" = owner only
    std::chrono::milliseconds poll{5};
    DieAt dieAt = DieAt::Never;
};

class TesselServer {
public:
    explicit TesselServer(Options options);
    ~TesselServer();
    TesselServer(const TesselServer&) = delete;
    TesselServer& operator=(const TesselServer&) = delete;

    // Replaces the script (also while running).
    void SetScript(Script script);
    // Starts and stops the watching thread; Stop is also run on destruction.
    // Start (and Poll) make the folder when it is missing and throw
    // std::runtime_error when it cannot be made or is no folder.
    void Start();
    void Stop();
    // One pass over the folder, on the caller's thread (when not started).
    void Poll();

    // "T000" and the till number formatted to at least four digits.
    std::string BaseName() const;
    std::filesystem::path FileOf(const std::string& extension) const;

    // What it has read: the lines without their CR LF.
    std::vector<std::string> CardPrompts() const;
    std::vector<std::string> Requests() const;
    std::vector<std::string> Confirmations() const;
    // What it has written into ".out", in order.
    std::vector<std::string> AnswersWritten() const;
    // One line per file read or written ("read .in: ...", "wrote .out: ...").
    std::vector<std::string> Events() const;
    // The server has stopped at Options::dieAt.
    bool Dead() const;

    // Waits until `done` holds (checked after every step of the server) or
    // `limit` passes; false on time-out.
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    bool WaitForRequests(std::size_t count) const;
    bool WaitForConfirmations(std::size_t count) const;
    bool WaitForAnswers(std::size_t count) const;
    bool WaitForCardPrompts(std::size_t count) const;

private:
    void Run();
    void Step();
    bool ReadWholeLine(const std::filesystem::path& file, std::string& line);
    void WriteFile(const std::string& extension, const std::string& bytes);
    void EnsureFolder();
    void Note(std::string event);

    Options options_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::condition_variable stopWait_;
    std::thread thread_;
    bool stop_ = false;

    Script script_;
    std::size_t requestIndex_ = 0;
    std::vector<Answer> queue_;
    bool awaitingConfirmation_ = false;
    bool answeredFinal_ = false;   // a final answer went out since the request
    bool dead_ = false;

    std::vector<std::string> cardPrompts_;
    std::vector<std::string> requests_;
    std::vector<std::string> confirmations_;
    std::vector<std::string> answers_;
    std::vector<std::string> events_;
};

// The server's socket face (the till's socket mode): the same script spoken
// on a peers::LoopbackPeer, one message per write and without line ends.
// "9," is answered with the track followed by `afterTrack` (a reader's
// characters after the check character); a request with its answers, one
// at a time; a confirmation or reversal with the answers that follow it.
RecordScript SocketScript(const Script& script, const std::string& afterTrack = {});

} // namespace vx::peers::tessel
