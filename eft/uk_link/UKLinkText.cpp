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

namespace vx::eft {

namespace {

// The verification texts by value, per position (security code, post code,
// house number, authorising entity); nullptr where a value adds nothing.
struct VerificationRow {
    int value;
    const char* texts[4];
};

constexpr VerificationRow kVerification[] = {
    {0, {" CV2 Matched ", " PostCode Matched ", " House Number  Matched ", nullptr}},
    {1, {" CV2 Not checked ", " PostCode Not checked ", " House Number  Not checked ", " Authorising Entity Merchant "}},
    {2, {nullptr, " PostCode Partial match ", " House Number  Partial match ", " Authorising Entity Acquirer "}},
    {3,
     {" CV2 Not supported by acquirer ", " PostCode Not supported by acquirer ",
      " House Number  Not supported by acquirer ", nullptr}},
    {4, {" CV2 Not matched ", " PostCode Not matched ", " House Number  Not matched ", " Authorising Entity Card scheme "}},
    {5, {" CV2 Add On not enabled ", " PostCode Add On not enabled ", " House Number  Add On not enabled ", nullptr}},
    {8, {nullptr, nullptr, nullptr, " Authorising Entity Issuer "}},
};

int DigitAt(const std::string& text, std::size_t index) {
    if (index >= text.size()) return 0;
    const char c = text[index];
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

} // namespace

std::string VerificationTexts(const std::string& resultCode, const std::string& separator) {
    std::string text;
    for (int position = 0; position < 4; ++position) {
        const int value = DigitAt(resultCode, static_cast<std::size_t>(position) + 1);
        for (const VerificationRow& row : kVerification) {
            if (row.value == value && row.texts[position]) {
                text += separator;
                text += row.texts[position];
            }
        }
    }
    return text;
}

} // namespace vx::eft
