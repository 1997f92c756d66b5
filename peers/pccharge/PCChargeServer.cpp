// PCChargeServer.cpp - the simulated PC Charge (see PCChargeServer.h).
#include "peers/pccharge/PCChargeServer.h"

#include <pugixml.hpp>

namespace vx::peers::pccharge {

namespace {

// Works character by character, so an ampersand it has just written is not escaped again: "A&B<"
// becomes "A&amp;B&lt;". Quotes stay as they are, which is enough because values are placed only
// between tags, not in attributes.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// Names are written unescaped and must be valid XML names; an empty value still yields its pair of
// tags.
std::string Elements(const std::vector<Field>& fields) {
    std::string out;
    for (const Field& f : fields) out += "<" + f.name + ">" + Escaped(f.value) + "</" + f.name + ">";
    return out;
}

} // namespace

Answer Answer::Document(const std::vector<Field>& fields, const std::string& root) {
    return Raw("<" + root + "><XML_REQUEST>" + Elements(fields) + "</XML_REQUEST></" + root + ">\r\n");
}

Answer Answer::WithoutRequest(const std::vector<Field>& fields, const std::string& root) {
    return Raw("<" + root + ">" + Elements(fields) + "</" + root + ">\r\n");
}

Answer Answer::Approved(const std::string& authCode, const std::string& reference) {
    return Document({{"RESULT", "APPROVED"},
                     {"AUTH_CODE", authCode},
                     {"REFERENCE", reference},
                     {"AVS_CODE", "Y"},
                     {"CVV2_CODE", "M"},
                     {"GRATUITY_AMNT", "0"},
                     {"RESULT_CODE", "0"},
                     {"CARD_ID_CODE", "1"}});
}

// The text becomes RESULT, and fields without a value are sent empty rather than left out.
Answer Answer::Declined(const std::string& resultCode, const std::string& text) {
    return Document({{"RESULT", text},
                     {"AUTH_CODE", ""},
                     {"REFERENCE", ""},
                     {"AVS_CODE", "N"},
                     {"CVV2_CODE", "N"},
                     {"GRATUITY_AMNT", "0"},
                     {"RESULT_CODE", resultCode},
                     {"CARD_ID_CODE", ""}});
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

// Takes the answer by value, so the caller's own stays unheld while the bytes and the silent mark
// carry over.
Answer Answer::Held(Answer answer) {
    answer.held = true;
    return answer;
}

std::string Request::Value(const std::string& name) const {
    for (const Field& f : fields) {
        if (f.name == name) return f.value;
    }
    // An absent field and an empty one look alike here; Has tells them apart.
    return {};
}

bool Request::Has(const std::string& name) const {
    for (const Field& f : fields) {
        if (f.name == name) return true;
    }
    return false;
}

PCChargeServer::PCChargeServer(Options options)
    : FolderPeer({options.folder, options.shareGroup, options.poll}),
      userId_(options.userId),
      removeRequest_(options.removeRequest) {}

// Stops the peer while requests_ and userId_ still exist, since Step uses both; in the base
// destructor they would already be gone.
PCChargeServer::~PCChargeServer() { Stop(); }

void PCChargeServer::SetScript(std::vector<Answer> answers, bool repeatLast) {
    // Copying to the base type loses nothing, as Answer adds only static makers and no data.
    SetAnswers(std::vector<FolderAnswer>(answers.begin(), answers.end()), repeatLast);
}

Request PCChargeServer::Parse(const std::string& text) {
    Request request;
    request.text = text;
    // Text that does not parse still comes back as a request, with its text kept but root and
    // fields empty.
    pugi::xml_document doc;
    // The bytes are the till's 8-bit text; they pass through unconverted.
    if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8)) return request;
    const pugi::xml_node root = doc.document_element();
    request.root = root.name();
    // Without XML_REQUEST, child gives a null node whose children are an empty range, so the root
    // name is set and fields stays empty.
    for (pugi::xml_node field : root.child("XML_REQUEST").children()) {
        if (field.type() == pugi::node_element) request.fields.push_back({field.name(), field.child_value()});
    }
    return request;
}

void PCChargeServer::Step() {
    std::string text;
    if (!TakeNewFile(RequestName(), text)) return;
    // Kept before the answer is written, so whoever sees the answer can already find its request.
    requests_.push_back(Parse(text));
    // Leaves the closing CR LF out of the note.
    Note("read " + RequestName() + ": " + text.substr(0, text.size() - 2));
    // Removal comes before the answer, so a till reacting to the answer does not meet its old
    // request.
    if (removeRequest_) Remove(RequestName());
    AnswerNext(AnswerName());
}

std::vector<Request> PCChargeServer::Requests() const {
    // The list is copied under the lock, so the caller can read it while later requests arrive.
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

bool PCChargeServer::WaitForRequests(std::size_t count) const {
    // Met by count or more, so extra requests do not make the wait fail.
    return WaitFor([&] { return Requests().size() >= count; });
}

} // namespace vx::peers::pccharge
