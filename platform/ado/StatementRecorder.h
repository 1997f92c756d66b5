// StatementRecorder.h - test support: the texts of the statements the
// database engine of this process receives.
//
// Exports: StatementRecorder, NoteStatement.
//
// Model. While a StatementRecorder lives, every text a connection or command
// of this process hands to the engine is appended to it in order, exactly
// as received (before the T-SQL translation, markers and blanks included).
// One recorder at a time: making a second one while another lives raises
// std::logic_error. The engine calls NoteStatement on every text; without a
// recorder that costs one atomic load.
#pragma once

#include <string>
#include <vector>

namespace vx::ado {

class StatementRecorder {
public:
    StatementRecorder();
    ~StatementRecorder();
    StatementRecorder(const StatementRecorder&) = delete;
    StatementRecorder& operator=(const StatementRecorder&) = delete;

    // The texts received so far, oldest first.
    std::vector<std::string> Statements() const;
    void Clear();
};

// Called by the engine with each text it receives.
void NoteStatement(const std::string& text);

} // namespace vx::ado
