// Sequence.cpp - a numbering library with one sequence, 1007.
//
// Its state is the text file named by VX_SEQUENCE_FILE (else "sequence.txt"
// in the current folder): a line "next N" (1 when absent) and any lines
// "fail reserve", "fail free", "fail query", "fail reset" that make that call
// answer 1. Every call is appended as "<call> <number>" to the same file's
// name plus ".calls", so a test can read what was asked.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

using Code = std::uint32_t;
constexpr std::uint32_t kSequence = 1007;

std::string StateFile() {
    const char* path = std::getenv("VX_SEQUENCE_FILE");
    return path && *path ? path : "sequence.txt";
}

struct State {
    long next = 1;
    std::set<std::string> failing;
};

State Read() {
    State state;
    std::ifstream in(StateFile());
    std::string word, value;
    while (in >> word >> value) {
        if (word == "next") state.next = std::strtol(value.c_str(), nullptr, 10);
        if (word == "fail") state.failing.insert(value);
    }
    return state;
}

void Write(const State& state) {
    std::ofstream out(StateFile(), std::ios::trunc);
    out << "next " << state.next << "\n";
    for (const auto& call : state.failing) out << "fail " << call << "\n";
}

void Note(const char* call, long number) {
    std::ofstream(StateFile() + ".calls", std::ios::app) << call << " " << number << "\n";
}

// 1 for another sequence or a call the test made fail.
bool Refused(const State& state, std::uint32_t sequence, const char* call) {
    return sequence != kSequence || state.failing.count(call) != 0;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) Code seq_reserve_number(std::uint32_t sequence, std::uint32_t, long* number) {
    State state = Read();
    if (!number || Refused(state, sequence, "reserve")) return 1;
    *number = state.next++;
    Write(state);
    Note("reserve", *number);
    return 0;
}

// Gives a number back: the next reservation hands it out again when it was
// the last one handed out.
__attribute__((visibility("default"))) Code seq_free_number(std::uint32_t sequence, std::uint32_t, long number) {
    State state = Read();
    if (Refused(state, sequence, "free")) return 1;
    if (number == state.next - 1) state.next = number;
    Write(state);
    Note("free", number);
    return 0;
}

__attribute__((visibility("default"))) Code seq_query_number(std::uint32_t sequence, std::uint32_t, long number) {
    State state = Read();
    Note("query", number);
    return Refused(state, sequence, "query") ? 1 : 0;
}

// Makes `number` the last one handed out.
__attribute__((visibility("default"))) Code seq_reset_number(std::uint32_t sequence, std::uint32_t, long number) {
    State state = Read();
    if (Refused(state, sequence, "reset")) return 1;
    state.next = number + 1;
    Write(state);
    Note("reset", number);
    return 0;
}

} // extern "C"
