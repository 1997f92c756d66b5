// MPSBText.h - the MPSB screens' texts through the translation table, and
// their log lines.
//
// Exports: MPSBTr, MPSBLabel, MPSBTrace.
#pragma once

#include <string>

namespace vx::eft {

// `text` through the translation table (itself before the table exists).
std::string MPSBTr(const std::string& text);
// The same with the text's trailing blanks kept: the table gives an
// untranslated text back without them, and the values after a label start
// in one column only with them.
std::string MPSBLabel(const std::string& text);
// One line to the add-in's log (nothing before the log exists).
void MPSBTrace(const std::string& line);

} // namespace vx::eft
