// ICVerifyServer.cpp - the simulated ICVerify (see ICVerifyServer.h).
#include "peers/icverify/ICVerifyServer.h"

#include <cstdio>

namespace vx::peers::icverify {

// Takes request files for one till, splits their quoted fields and leaves the reply to the
// scripted answers of FolderPeer. The folder thread calls Step, which records the parsed request
// under the base class's lock before answering; Requests copies that record for waiting tests.
Answer Answer::Of(char letter, const std::string& result, const std::string& message, const std::string& avs,
                  bool lineEnd) {
    return Raw(std::string(1, letter) + result + message + avs + (lineEnd ? "\r\n" : ""));
}

Answer Answer::Raw(std::string bytes) {
    Answer a;
    a.bytes = std::move(bytes);
    return a;
}

Answer Answer::Silence() {
    Answer a;
    a.silent = true;
    return a;
}

ICVerifyServer::ICVerifyServer(Options options)
    : FolderPeer({options.folder, options.shareGroup, options.poll}),
      till_(options.till),
      keepRequest_(options.keepRequest) {}

// Stops the thread while Step and requests_ still exist.
ICVerifyServer::~ICVerifyServer() { Stop(); }

void ICVerifyServer::SetScript(std::vector<Answer> answers, bool repeatLast) {
    // The copy keeps just the FolderAnswer part, which loses nothing because Answer adds no data
    // of its own.
    SetAnswers(std::vector<FolderAnswer>(answers.begin(), answers.end()), repeatLast);
}

std::string ICVerifyServer::BaseName() const {
    char digits[16];
    // Pads to three digits without cutting: 7 gives ICVER007, 1234 gives ICVER1234.
    std::snprintf(digits, sizeof digits, "%03d", till_);
    return std::string("ICVER") + digits;
}

Request ICVerifyServer::Parse(const std::string& line) {
    Request request;
    request.line = line;
    if (line.empty() || line.front() != '"') return request;
    std::string rest = line.substr(1);
    const std::string separator = "\",\"";
    // For "A","B" the opening quote is gone already; the loop stores A, leaving B", whose closing
    // quote is dropped below.
    for (;;) {
        const std::size_t at = rest.find(separator);
        if (at == std::string::npos) break;
        request.fields.push_back(rest.substr(0, at));
        rest.erase(0, at + separator.size());
    }
    if (!rest.empty() && rest.back() == '"') rest.pop_back();
    request.fields.push_back(rest);
    return request;
}

void ICVerifyServer::Step() {
    std::string text;
    if (!TakeNewFile(RequestName(), text)) return;
    // TakeNewFile accepts only text ending in CR LF, so two characters are there to cut.
    const std::string line = text.substr(0, text.size() - 2);
    requests_.push_back(Parse(line));
    Note("read " + RequestName() + ": " + line);
    // A kept request is not answered twice, because TakeNewFile remembers its identity.
    if (!keepRequest_) Remove(RequestName());
    AnswerNext(AnswerName());
}

std::vector<Request> ICVerifyServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

bool ICVerifyServer::WaitForRequests(std::size_t count) const {
    return WaitFor([&] { return Requests().size() >= count; });
}

} // namespace vx::peers::icverify
