// ICVerifyServer.h - a simulated ICVerify working one till's request
// folder, for tests (run on a thread) and the demo.
//
// Exports: Answer, Request, Options, ICVerifyServer.
//
// Model. ICVerify watches "ICVER<till>.REQ" (the till number in at least
// three digits) in its folder (host path). Once the file holds a whole line
// ending in CR LF it reads it, splits the quoted fields, removes the file
// (unless Options::keepRequest) and answers the next scripted answer in
// "ICVER<till>.ANS", written under a temporary name and renamed into place
// (0600, or 0660 for the sharing group). An answer is an approval letter,
// six result characters, a message and an AVS letter, with CR LF only when
// the case asks; or any bytes; after an optional delay; or silence.
// Everything read and written is kept for the test, which waits on it
// instead of sleeping.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "peers/folderpeer/FolderPeer.h"

namespace vx::peers::icverify {

struct Answer : FolderAnswer {

    // `letter`, `result` (six characters), `message`, `avs`, and CR LF when
    // `lineEnd`.
    static Answer Of(char letter, const std::string& result, const std::string& message = {},
                     const std::string& avs = {}, bool lineEnd = false);
    static Answer Raw(std::string bytes);
    static Answer Silence();
};

// A request line as read (without CR LF) and its fields: the text between
// the opening quote and each '","', the last up to its closing quote; a
// line ending '","' has an empty last field.
struct Request {
    std::string line;
    std::vector<std::string> fields;
};

struct Options {
    std::filesystem::path folder;
    int till = 1;
    std::string shareGroup;
    std::chrono::milliseconds poll{5};
    bool keepRequest = false;
};

class ICVerifyServer : public FolderPeer {
public:
    explicit ICVerifyServer(Options options);
    ~ICVerifyServer() override;

    void SetScript(std::vector<Answer> answers, bool repeatLast = false);

    // "ICVER" and the till number in at least three digits.
    std::string BaseName() const;
    std::string RequestName() const { return BaseName() + ".REQ"; }
    std::string AnswerName() const { return BaseName() + ".ANS"; }

    std::vector<Request> Requests() const;
    bool WaitForRequests(std::size_t count) const;

    static Request Parse(const std::string& line);

protected:
    void Step() override;

private:
    int till_;
    bool keepRequest_;
    std::vector<Request> requests_;
};

} // namespace vx::peers::icverify
