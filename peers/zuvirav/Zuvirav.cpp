// Zuvirav.cpp - the stand-in offline check, scripted from the root.
#include "peers/zuvirav/Zuvirav.h"

#include "platform/files/JsonText.h"
#include "platform/files/SystemRoot.h"
#include "vove/HostRecords.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Answers an offline check with the next code from a script file under the system root, or by
// comparing the amount with the local floor when no scripted code can be used, and adds the call
// to a journal of JSON lines. A scripted code is removed as it is taken, so successive calls walk
// down the script. One mutex shared by all instances in the process covers both files, keeping
// each read-and-rewrite and each journal line whole.
std::mutex& CallMutex() {
    static std::mutex mutex;
    return mutex;
}

// The field may fill its room with no terminator, so the search stops at `room`.
std::string Text(const char* field, std::size_t room) { return std::string(field, ::strnlen(field, room)); }

// A text as a JSON string.
std::string Quoted(const std::string& text) {
    std::string out;
    vx::files::AppendJsonText(out, text);
    return out;
}

// Takes the first line of the script; false when there is none.
bool NextScripted(const fs::path& script, int& code) {
    std::ifstream in(script, std::ios::binary);
    if (!in) return false;
    std::string first;
    std::string rest;
    if (!std::getline(in, first)) return false;
    std::ostringstream remaining;
    remaining << in.rdbuf();
    rest = remaining.str();
    in.close();
    while (!first.empty() && (first.back() == '\r' || first.back() == ' ')) first.pop_back();
    // Nine digits at most always fit an int, so stoi cannot overflow. A refused line stays in the
    // script.
    if (first.empty() || first.find_first_not_of("0123456789") != std::string::npos || first.size() > 9) {
        return false;
    }
    code = std::stoi(first);
    std::ofstream out(script, std::ios::binary | std::ios::trunc);
    out << rest;
    return true;
}

} // namespace

CZuvirav::CZuvirav(vx::vove::CDatos* datos) : datos_(datos) {}

CZuvirav::~CZuvirav() = default;

int CZuvirav::ChequearTransaccion(vx::vove::SENDRECVMESSAGE* message, vx::vove::REG_REENVIOPE* request) {
    // Returns before the script is touched, so no code is used up and nothing is journalled.
    if (!message || !request) return 501;
    std::lock_guard<std::mutex> hold(CallMutex());
    const fs::path folder = vx::files::SystemRoot::Path() / "zuvirav";
    int answer = 0;
    // An amount equal to the floor still gives 500; one above it gives 526.
    if (!NextScripted(folder / "script", answer)) answer = message->AMO <= message->LOC ? 500 : 526;
    const std::string card = Text(message->CNU, sizeof message->CNU);
    // Only the end of the card number reaches the journal.
    const std::string lastFour = card.size() > 4 ? card.substr(card.size() - 4) : card;
    std::ostringstream line;
    line << "{\"code\":" << Quoted(std::string(request->bytes + vx::vove::kReqCode, 2))
         << ",\"amount\":" << message->AMO << ",\"localFloor\":" << message->LOC
         << ",\"totalFloor\":" << message->TOT << ",\"last4\":" << Quoted(lastFour)
         << ",\"reading\":" << Quoted(std::string(1, request->bytes[vx::vove::kReqReading]))
         << ",\"eps\":" << Quoted(std::string(request->bytes + vx::vove::kReqEps, 6)) << ",\"answer\":" << answer
         << "}\n";
    // The error code overload keeps a failure here from throwing, so the caller still gets its
    // answer.
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::ofstream journal(folder / "journal.jsonl", std::ios::binary | std::ios::app);
    journal << line.str();
    return answer;
}
