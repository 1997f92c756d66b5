// PCChargeServer.h - a simulated PC Charge working one user's exchange
// folder, for tests (run on a thread) and the demo.
//
// Exports: Field, Answer, Request, Options, PCChargeServer.
//
// Model. PC Charge watches "<user>.inx" in its folder (host path). Once the
// file holds a whole document ending in CR LF that it has not seen before
// (a new file of the name), it parses it, keeps it and answers the next
// scripted answer in "<user>.oux", written under a temporary name and
// renamed into place (0600, or 0660 for the sharing group). The request is
// left where it is unless Options::removeRequest: the till removes it.
// Answers are documents of the vocabulary the till reads (a root holding
// XML_REQUEST with RESULT, AUTH_CODE, REFERENCE, AVS_CODE, CVV2_CODE,
// GRATUITY_AMNT, RESULT_CODE and CARD_ID_CODE), or any bytes, after an
// optional delay, held back until the test releases it, or silence.
// Everything read and written is kept for the test, which waits on it
// instead of sleeping.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "peers/folderpeer/FolderPeer.h"

namespace vx::peers::pccharge {

struct Field {
    std::string name;
    std::string value;
    bool operator==(const Field&) const = default;
};

// What PC Charge writes for one request.
struct Answer : FolderAnswer {

    // <root><XML_REQUEST><name>value</name>...</XML_REQUEST></root> and CR LF,
    // values escaped.
    static Answer Document(const std::vector<Field>& fields, const std::string& root = "XML_FILE");
    // A document whose root holds the fields directly (no XML_REQUEST).
    static Answer WithoutRequest(const std::vector<Field>& fields, const std::string& root = "XML_FILE");
    // An approval or a decline in the vocabulary the till reads.
    static Answer Approved(const std::string& authCode, const std::string& reference = "REF1");
    static Answer Declined(const std::string& resultCode = "05", const std::string& text = "DECLINED");
    // Exactly these bytes; "" is an empty file.
    static Answer Raw(std::string bytes);
    // No answer at all.
    static Answer Silence();
    // `answer`, kept back until the test calls ReleaseHeld (a late answer).
    static Answer Held(Answer answer);
};

// A request as read: the whole text and the fields of XML_REQUEST in order
// (none when it is not a document of that form).
struct Request {
    std::string text;
    std::string root;
    std::vector<Field> fields;
    // The value of the first field `name`; "" when there is none.
    std::string Value(const std::string& name) const;
    bool Has(const std::string& name) const;
};

struct Options {
    std::filesystem::path folder;
    std::string userId;
    std::string shareGroup;
    std::chrono::milliseconds poll{5};
    bool removeRequest = false;
};

class PCChargeServer : public FolderPeer {
public:
    explicit PCChargeServer(Options options);
    ~PCChargeServer() override;

    // The answers to the first, second, ... request; a request beyond them
    // is met with silence unless `repeatLast`.
    void SetScript(std::vector<Answer> answers, bool repeatLast = false);

    std::string RequestName() const { return userId_ + ".inx"; }
    std::string AnswerName() const { return userId_ + ".oux"; }

    std::vector<Request> Requests() const;
    bool WaitForRequests(std::size_t count) const;

    // Parses a request text (also for the program and tests).
    static Request Parse(const std::string& text);

protected:
    void Step() override;

private:
    std::string userId_;
    bool removeRequest_;
    std::vector<Request> requests_;
};

} // namespace vx::peers::pccharge
