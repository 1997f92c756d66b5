// SqliteTrace.h - counts every SQLite statement the benchmark process starts,
// by database file, and records the statements of one file on request.
// Every connection opened after start-up reports to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vx::bench {

struct Traced {
    std::string sql;       // as prepared
    std::string expanded;  // with the bound values in place
};

// Statements started so far on files named `file` ("registry.db").
std::uint64_t Statements(const std::string& file);
// Records the statements started on files named `file` until StopRecording.
void StartRecording(const std::string& file);
std::vector<Traced> StopRecording();

} // namespace vx::bench
