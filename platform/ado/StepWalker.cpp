// StepWalker.cpp - the walk over a translation's steps (see StepWalker.h).
#include "platform/ado/StepWalker.h"

#include <cctype>

#include "platform/ado/StatementRecorder.h"

namespace vx::ado {

// Runs a translation part by part: a guard's test decides whether its body runs, each body
// statement is shown to the hook and then run, and a schema change is reported before the next
// part is translated. The schema test skips leading blanks and compares the first letters,
// ignoring case, with CREATE, DROP and ALTER.
bool IsSchemaChange(std::string_view sql) {
    size_t i = 0;
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
    for (std::string_view word : {"CREATE", "DROP", "ALTER"}) {
        if (sql.size() - i < word.size()) continue;
        bool same = true;
        for (size_t k = 0; k < word.size() && same; ++k)
            same = std::toupper(static_cast<unsigned char>(sql[i + k])) == word[k];
        if (same) return true;
    }
    return false;
}

void RunSteps(std::string_view tsql, std::shared_ptr<const Translation> tr, SqlDialect dialect, StepRunner& runner,
              ExecResult& out) {
    for (;;) {
        bool changed = false;
        for (const auto& step : tr->steps) {
            switch (step.kind) {
                case StepKind::Nothing: continue;
                case StepKind::IfExists:
                    // Here continue moves the loop to the next step, so the body is skipped, while
                    // break leaves the switch and goes on to the body.
                    if (!runner.HasRow(step.test)) continue;
                    break;
                case StepKind::IfNotExists:
                    if (runner.HasRow(step.test)) continue;
                    break;
                case StepKind::Run: break;
            }
            for (const auto& text : step.body) {
                NoteStep(text.sql);
                runner.Run(text, out);
                if (IsSchemaChange(text.sql)) changed = true;
            }
        }
        if (changed) runner.SchemaChanged();
        // A part that stops early resumes at index 1 or later, so 0 can mean that nothing is left.
        if (tr->resumeAt == 0) break;
        // The statements after a schema change see the schema as it is now.
        tr = std::make_shared<const Translation>(
            TsqlTranslator::TranslatePart(tsql, runner.Schema(), tr->resumeAt, dialect));
    }
}

} // namespace vx::ado
