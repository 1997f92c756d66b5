// UKLinkText.cpp - trace log and translation of the exchange procedures.
#include "eft/uk_link/UKLinkText.h"

#include "eft/shared/SessionObjects.h"

namespace vx::eft {

void LinkLog(const std::string& line) {
    if (gobjLog) gobjLog->AppendNL(line);
}

std::string LinkTranslate(const std::string& text) {
    return gobjTranslate ? gobjTranslate->TranslateString(text) : text;
}

} // namespace vx::eft
