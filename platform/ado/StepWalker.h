// StepWalker.h - the walk over a translation's steps that both engines run:
// a guard's test decides whether its body runs, the statements of a body
// run in order, and the statements after one that changes the schema are
// translated against the schema it left.
//
// Exports: StepRunner, IsSchemaChange, RunSteps.
//
// The engine gives the walk what differs between engines (StepRunner): how
// a test finds a row, how a statement runs and where its result goes, and
// what the engine drops of what it kept for the old schema once a statement
// changed it. Transactions, the guard's lock and the caches stay the
// engine's.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/ado/DatabaseEngine.h"
#include "platform/ado/TsqlTranslator.h"

namespace vx::ado {

class StepRunner {
public:
    virtual ~StepRunner() = default;
    // Whether `test` (a guard's test, translated) returns a row; raises the
    // provider's error when it fails.
    virtual bool HasRow(const SqlText& test) = 0;
    // Runs one statement of a step's body; its rows, or the rows it changed,
    // go to `out`. Raises the provider's error when it fails.
    virtual void Run(const SqlText& text, ExecResult& out) = 0;
    // Called once after a part of the text in which a statement that changes
    // the schema ran, before the rest of the text is translated: what the
    // engine keeps for the old schema (translations, prepared statements,
    // tables looked up) is dropped or looked at again.
    virtual void SchemaChanged() = 0;
    // The tables the rest of a text is translated against.
    virtual const SchemaCatalog& Schema() = 0;
};

// Whether a translated statement changes the schema (CREATE, DROP or ALTER,
// the first word of every schema statement the translator writes).
bool IsSchemaChange(std::string_view sql);

// Runs the steps of `tr`, the first part of `tsql` translated for `dialect`,
// and of every part after it (TsqlTranslator::TranslatePart from its
// resumeAt); each statement of a body is shown to the step hook (NoteStep)
// before it runs. Raises what the runner or the translator raises; the
// statements that ran before stay run.
void RunSteps(std::string_view tsql, std::shared_ptr<const Translation> tr, SqlDialect dialect, StepRunner& runner,
              ExecResult& out);

} // namespace vx::ado
