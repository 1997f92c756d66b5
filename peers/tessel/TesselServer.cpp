// TesselServer.cpp - the simulated transaction-interface server.
#include "peers/tessel/TesselServer.h"
#include "peers/support/PeerLog.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vx::peers::tessel {

namespace {

// The group id of `name`, when there is such a group.
bool GroupId(const std::string& name, gid_t& gid) {
    if (name.empty()) return false;
    // The group entry's strings live in this buffer, so only the numeric id is copied out. A
    // missing group is reported as success with a null result, which is why both are checked.
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
    gid = found->gr_gid;
    return true;
}

std::string Printable(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

} // namespace

std::string ResultRecord::Line() const {
    // The order here is the order on the wire. Empty fields keep their place, so an empty record
    // is still 17 commas, and nothing is escaped: a comma inside a value would shift every field
    // after it.
    const std::string* fields[] = {&code,     &terminate,  &invoiceLine, &invoiceField, &cardNumber, &expiry,
                                   &issue,    &start,      &dateTime,    &merchant,     &terminalId, &scheme,
                                   &floorLimit, &sequence, &authCode,    &referralPhone, &message,   &chipData};
    std::string line;
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (i) line += ',';
        line += *fields[i];
    }
    return line;
}

Answer Answer::Record(const ResultRecord& record) {
    Answer a;
    a.bytes = record.Line() + "\r\n";
    // Only a terminate field of exactly "1" ends a request. Step reads the code's first character
    // to decide whether a confirmation is due; an empty code gives 0, which asks for none.
    a.final = record.terminate == "1";
    a.code = record.code.empty() ? 0 : record.code[0];
    return a;
}

Answer Answer::Line(std::string text) {
    Answer a;
    a.bytes = std::move(text) + "\r\n";
    a.final = true;
    return a;
}

Answer Answer::Raw(std::string bytes) {
    Answer a;
    a.bytes = std::move(bytes);
    a.final = true;
    return a;
}

// Carries over the fixed answers only, without the script's callbacks or its repeatLast.
RecordScript SocketScript(const Script& script, const std::string& afterTrack) {
    const auto message = [](const Answer& answer) {
        std::string bytes = answer.bytes;
        // Takes off one closing CR LF, the file format's line end; raw bytes without it pass
        // unchanged.
        if (bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0) bytes.resize(bytes.size() - 2);
        return bytes;
    };
    RecordScript out;
    if (!script.cardTrack.empty()) out.cardAnswer = script.cardTrack + afterTrack;
    for (const std::vector<Answer>& answers : script.requests) {
        // A request with no answers still gets its empty entry, so later requests keep their
        // index.
        std::vector<std::string>& messages = out.requests.emplace_back();
        for (const Answer& answer : answers) messages.push_back(message(answer));
    }
    for (const Answer& answer : script.afterConfirmation) out.afterConfirmation.push_back(message(answer));
    return out;
}

Script Script::Of(std::string cardTrack, std::vector<std::vector<Answer>> requests,
                  std::vector<Answer> afterConfirmation) {
    Script script;
    script.cardTrack = std::move(cardTrack);
    script.requests = std::move(requests);
    script.afterConfirmation = std::move(afterConfirmation);
    return script;
}

TesselServer::TesselServer(Options options) : options_(std::move(options)) {}

TesselServer::~TesselServer() {
    // Destroying a thread that is still joinable would end the process.
    Stop();
}

void TesselServer::SetScript(Script script) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_ = std::move(script);
    // Only the position in the script restarts. Answers already queued and a pending confirmation
    // stay as they were.
    requestIndex_ = 0;
}

void TesselServer::Start() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (thread_.joinable()) return;
        stop_ = false;
        // Done on the caller's thread, so a folder error is thrown to the caller; thrown inside
        // Run it would end the process.
        EnsureFolder();
    }
    thread_ = std::thread([this] { Run(); });
}

void TesselServer::Stop() {
    {
        // Setting the flag under the mutex keeps Run from missing it between its check and its
        // wait. The lock is released before the join, because Run needs it to wake and leave.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    stopWait_.notify_all();
    if (thread_.joinable()) thread_.join();
}

// Does one step on the caller's thread, for use without Start.
void TesselServer::Poll() {
    std::lock_guard<std::mutex> lock(mutex_);
    EnsureFolder();
    Step();
}

void TesselServer::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        Step();
        // The wait releases the mutex, so the getters and SetScript get in between steps, never
        // during one. Stop cuts the wait short.
        stopWait_.wait_for(lock, options_.poll, [this] { return stop_; });
    }
}

std::string TesselServer::BaseName() const {
    char digits[32];
    // Pads to at least four digits: till 7 gives "T0000007", till 12345 gives "T00012345".
    std::snprintf(digits, sizeof digits, "%04d", options_.till);
    return std::string("T000") + digits;
}

std::filesystem::path TesselServer::FileOf(const std::string& extension) const {
    return options_.folder / (BaseName() + extension);
}

void TesselServer::EnsureFolder() {
    std::error_code ec;
    if (std::filesystem::is_directory(options_.folder, ec)) return;
    if (std::filesystem::exists(options_.folder, ec)) {
        throw std::runtime_error("the exchange folder " + options_.folder.string() + " is not a folder");
    }
    std::filesystem::create_directories(options_.folder, ec);
    if (ec || !std::filesystem::is_directory(options_.folder)) {
        throw std::runtime_error("cannot create the exchange folder " + options_.folder.string() + ": " +
                                 (ec ? ec.message() : "it is no folder"));
    }
    gid_t gid = 0;
    mode_t mode = 0700;
    // An owner of -1 leaves the owner unchanged. Group access is opened only once the folder
    // really belongs to the group; otherwise it stays with the owner alone. A folder that already
    // existed returned above with its rights untouched.
    if (GroupId(options_.shareGroup, gid) && ::chown(options_.folder.c_str(), static_cast<uid_t>(-1), gid) == 0) {
        mode = 0770;
    }
    ::chmod(options_.folder.c_str(), mode);
}

bool TesselServer::ReadWholeLine(const std::filesystem::path& file, std::string& line) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    // Anything after the first CR LF is ignored.
    const std::size_t end = bytes.find("\r\n");
    if (end == std::string::npos) return false;  // still being written
    line = bytes.substr(0, end);
    return true;
}

void TesselServer::WriteFile(const std::string& extension, const std::string& bytes) {
    const std::filesystem::path target = FileOf(extension);
    // The bytes go to a ".part" file that is then renamed, so the till never meets a half-written
    // answer under the real name. A leftover part file is removed first, as O_EXCL would refuse to
    // open over it.
    const std::filesystem::path temp = FileOf(extension + ".part");
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        Note("failed " + extension + ": errno " + std::to_string(errno));
        return;
    }
    // The mode is set again on the open file because the one given to open is narrowed by the
    // umask.
    mode_t mode = 0600;
    gid_t gid = 0;
    if (GroupId(options_.shareGroup, gid) && ::fchown(fd, static_cast<uid_t>(-1), gid) == 0) mode = 0660;
    ::fchmod(fd, mode);
    std::size_t done = 0;
    // A write may take fewer bytes than asked for, so the rest is offered again.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    ::rename(temp.c_str(), target.c_str());
    Note("wrote " + extension + ": " + Printable(bytes));
}

// Call with mutex_ held: it changes events_ without locking and wakes the WaitFor callers.
void TesselServer::Note(std::string event) {
    NoteMessage(event);
    events_.push_back(std::move(event));
    changed_.notify_all();
}

void TesselServer::Step() {
    std::string line;
    std::error_code ec;
    // Once dead, the server leaves every later file in the folder untouched.
    if (dead_) return;
    // Stops here for good when `step` is where the server is to die.
    auto dies = [this](DieAt step) {
        if (options_.dieAt != step) return false;
        dead_ = true;
        Note("died");
        return true;
    };

    // The card prompt.
    if (ReadWholeLine(FileOf(".ccv"), line)) {
        std::filesystem::remove(FileOf(".ccv"), ec);
        cardPrompts_.push_back(line);
        Note("read .ccv: " + line);
        // The prompt is already removed and recorded here, so the till sees it taken but gets no
        // answer.
        if (dies(DieAt::CardPrompt)) return;
        // Any other prompt is recorded but not answered.
        if (line == "9," && !script_.cardTrack.empty()) WriteFile(".ccr", script_.cardTrack + "\r\n");
    }

    // A request: its answers join the queue.
    if (ReadWholeLine(FileOf(".in"), line)) {
        std::filesystem::remove(FileOf(".in"), ec);
        requests_.push_back(line);
        Note("read .in: " + line);
        if (dies(DieAt::Request)) return;
        awaitingConfirmation_ = false;
        answeredFinal_ = false;
        // A new request drops whatever was still unsent for the previous one.
        queue_.clear();
        // The callback goes first, then the list by position, then the last entry again. With two
        // scripted requests, a third repeats the second if repeatLast is set and otherwise gets
        // nothing. The callback runs with mutex_ held, so it must not call this server's locking
        // methods.
        if (script_.answerRequest) {
            queue_ = script_.answerRequest(line);
        } else if (requestIndex_ < script_.requests.size()) {
            queue_ = script_.requests[requestIndex_];
        } else if (script_.repeatLast && !script_.requests.empty()) {
            queue_ = script_.requests.back();
        }
        ++requestIndex_;
    }

    // The confirmation or reversal of a final result that asked for one, or
    // a reversal of any approval. After a final result of the request in
    // hand, either is answered with the scripted answers that follow it; a
    // reversal with no such result (a till reversing what it kept from before
    // a restart) gets no answer.
    if (ReadWholeLine(FileOf(".cnf"), line) && (awaitingConfirmation_ || line.rfind("2,", 0) == 0)) {
        // A line that is neither awaited nor a reversal stays in the folder and is looked at again
        // on each step.
        std::filesystem::remove(FileOf(".cnf"), ec);
        confirmations_.push_back(line);
        Note("read .cnf: " + line);
        if (dies(DieAt::Confirmation)) return;
        if (awaitingConfirmation_ || answeredFinal_) {
            // Clearing both flags means a repeated reversal is recorded but not answered, unless
            // the answers queued here bring a new final one.
            awaitingConfirmation_ = false;
            answeredFinal_ = false;
            const std::vector<Answer> answers =
                script_.answerConfirmation ? script_.answerConfirmation(line) : script_.afterConfirmation;
            // Appended, so answers still waiting go out first.
            queue_.insert(queue_.end(), answers.begin(), answers.end());
        }
    }

    // One answer, once the till has taken the previous one.
    if (!queue_.empty() && !std::filesystem::exists(FileOf(".out"), ec)) {
        // At most one answer leaves per step, and the till takes it by removing the .out file.
        const Answer answer = queue_.front();
        queue_.erase(queue_.begin());
        WriteFile(".out", answer.bytes);
        answers_.push_back(answer.bytes);
        // A final record with code "2" makes any confirmation line acceptable next; with code "0"
        // only a line starting "2," is taken.
        if (answer.final && (answer.code == '2' || answer.code == '5' || answer.code == '6')) {
            awaitingConfirmation_ = true;
        }
        if (answer.final) answeredFinal_ = true;
        changed_.notify_all();
        // The final answer is already in the folder when the server dies here, so the till can
        // read it but its confirmation is never taken.
        if (answer.final) dies(DieAt::FinalAnswer);
    }
}

std::vector<std::string> TesselServer::CardPrompts() const {
    // Returns a copy, which the caller can read while the server goes on.
    std::lock_guard<std::mutex> lock(mutex_);
    return cardPrompts_;
}

std::vector<std::string> TesselServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<std::string> TesselServer::Confirmations() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return confirmations_;
}

std::vector<std::string> TesselServer::AnswersWritten() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return answers_;
}

bool TesselServer::Dead() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dead_;
}

std::vector<std::string> TesselServer::Events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

bool TesselServer::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) const {
    // The condition is called without mutex_ held, since the getters it uses lock it themselves
    // and a second lock on the same thread would deadlock.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // A step that lands between the check and the wait is seen at the
        // next slice at the latest.
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(20));
    }
    return true;
}

bool TesselServer::WaitForRequests(std::size_t count) const {
    // The count runs from the server's construction; SetScript does not reset it, so a second
    // script's first request may be number 3.
    return WaitFor([&] { return Requests().size() >= count; });
}

bool TesselServer::WaitForConfirmations(std::size_t count) const {
    return WaitFor([&] { return Confirmations().size() >= count; });
}

bool TesselServer::WaitForAnswers(std::size_t count) const {
    return WaitFor([&] { return AnswersWritten().size() >= count; });
}

bool TesselServer::WaitForCardPrompts(std::size_t count) const {
    return WaitFor([&] { return CardPrompts().size() >= count; });
}

} // namespace vx::peers::tessel
