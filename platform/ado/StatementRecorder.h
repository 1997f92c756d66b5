// StatementRecorder.h - test support: the texts of the statements the
// database engine of this process receives.
//
// Exports: StatementRecorder, NoteStatement, StepHook, BeforeFirst, NoteStep.
//
// Model. While a StatementRecorder lives, every text a connection or command
// of this process hands to the engine is appended to it in order, exactly
// as received (before the T-SQL translation, markers and blanks included).
// One recorder at a time: making a second one while another lives raises
// std::logic_error. The engine calls NoteStatement on every text; without a
// recorder that costs one atomic load.
//
// A StepHook sees the engine from inside a text: while it lives, the engine
// calls it on the running thread with each statement it is about to run
// after the translation (each statement of a plain text, each of a guard's
// body once its test has passed), so that a test can act between a guard's
// test and its body, or between two statements of one write, as another
// register would. One hook at a time (a second raises std::logic_error); the
// hook must not make a StepHook itself.
#pragma once

#include <functional>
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

class StepHook {
public:
    explicit StepHook(std::function<void(const std::string& sql)> hook);
    ~StepHook();
    StepHook(const StepHook&) = delete;
    StepHook& operator=(const StepHook&) = delete;
};

// A hook for StepHook that runs `act` once, before the first statement whose
// text holds each of `words` (compared in upper case); `ran` turns true just
// before, so the statements `act` runs itself do not run it again.
std::function<void(const std::string& sql)> BeforeFirst(std::vector<std::string> words, std::function<void()> act,
                                                        bool& ran);

// Called by the engine with each translated statement before it runs it.
void NoteStep(const std::string& sql);

} // namespace vx::ado
