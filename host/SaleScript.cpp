// SaleScript.cpp - reading vxpos scripts.
#include "host/SaleScript.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "platform/vb/VbError.h"

namespace vx::host {

namespace {

// Turns script text into a list of commands, one line at a time. The first word of a line,
// lowered, picks the branch, and what it may be depends on whether a block (start, sale or recall)
// is open. The open block gathers its lines until "end" moves it to the list. The helpers check
// words and numbers and throw ScriptError without a position; the reading loop catches it and puts
// the line number in front. The first error ends the reading, so a caller gets the whole script or
// nothing.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Words of a line; a word in double quotes may hold blanks.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i >= line.size()) break;
        std::string word;
        // A quote counts only where a word begins: ab"c d" gives the two words ab"c and d". There
        // is no escape, so a quoted word cannot hold a double quote, while "" gives an empty word.
        if (line[i] == '"') {
            const std::size_t close = line.find('"', i + 1);
            if (close == std::string::npos) throw ScriptError("unclosed quote");
            word = line.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) word += line[i++];
        }
        words.push_back(word);
    }
    return words;
}

// A decimal number as a user writes it: digits with an optional sign,
// point and exponent. Refuses what strtod would also take ("nan", "inf",
// hexadecimal) and what does not fit a Double.
bool Decimal(const std::string& text, double& value) {
    // The empty text must be refused here: strtod would take nothing from it, stop at the
    // terminator and look successful with 0.
    if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
    char* end = nullptr;
    // strtod sets errno only on trouble, so a value left by an earlier call would read as a
    // failure.
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    // The end check catches what the character filter lets through, such as "1-2" or "5e"; 1e999
    // fails on ERANGE.
    return end && *end == '\0' && errno != ERANGE && std::isfinite(value);
}

vb::Currency Money(const std::string& text) {
    double value = 0;
    if (!Decimal(text, value)) throw ScriptError("\"" + text + "\" is no amount");
    try {
        return vb::Currency::FromDouble(value);
    } catch (const vb::VbError&) {
        // The reading loop catches only ScriptError, so the conversion's error is translated to
        // get its line number.
        throw ScriptError("the amount \"" + text + "\" is out of range");
    }
}

double Number(const std::string& text) {
    double value = 0;
    if (!Decimal(text, value)) throw ScriptError("\"" + text + "\" is no number");
    return value;
}

std::int32_t Whole(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // strtoll skips leading blanks, which a quoted word such as " 5" can hold, so they are refused
    // by hand. "12x" fails because reading stops at the x.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) || !end || *end != '\0') {
        throw ScriptError("\"" + text + "\" is no whole number");
    }
    // The value is read in 64 bits so that 3000000000 is seen as too large rather than cut to 32;
    // ERANGE covers what even 64 bits cannot hold.
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
        throw ScriptError("the number \"" + text + "\" is out of range");
    }
    return static_cast<std::int32_t>(value);
}

// The operator steps a sale may hold, with the words each takes (the step
// word included; 0 as the most: the rest of the line is the step's text)
// and which of its words are whole numbers. The step itself is read by the
// scripted operator; these rows refuse what it would pass over.
struct StepForm {
    const char* word;
    std::size_t least;
    std::size_t most;
    std::size_t firstWhole;  // 0: none
    std::size_t lastWhole;
};

// Positions count from the step word at 0. The row for "cell" asks for exactly four words with
// whole numbers at 2 and 3, so "cell grid 2 x" is refused at x.
constexpr StepForm kSteps[] = {
    {"click", 2, 2, 0, 0},  {"cell", 4, 4, 2, 3},  {"type", 2, 0, 0, 0},   {"key", 2, 2, 0, 0},
    {"choose", 3, 3, 2, 2}, {"tab", 3, 3, 2, 2},   {"tick", 2, 2, 0, 0},   {"untick", 2, 2, 0, 0},
    {"close", 2, 2, 0, 0},  {"swipe", 1, 0, 0, 0}, {"wait", 2, 0, 1, 1},   {"answer", 2, 0, 0, 0},
};

// The comparison is exact, so callers pass the lowered word. The result points into the static
// table and is null for a word that is no step.
const StepForm* FindStep(const std::string& word) {
    for (const StepForm& s : kSteps) {
        if (word == s.word) return &s;
    }
    return nullptr;
}

bool IsStepWord(const std::string& word) {
    return FindStep(word) != nullptr;
}

// Checks the words of a command line: at least `least` and at most `most`
// words, the command's own word included. Throws ScriptError naming the
// first word too many.
void CheckCount(const std::vector<std::string>& w, std::size_t least, std::size_t most) {
    if (w.size() < least) {
        // `least` includes the command word, which the message leaves out: a bare "button",
        // checked with 2, is told that it needs 1 value.
        throw ScriptError("\"" + w[0] + "\" needs " + std::to_string(least - 1) + " value" + (least == 2 ? "" : "s"));
    }
    // w[most] is the first word too many: "button 3 4" with a most of 2 names the 4. A most of 0
    // sets no upper bound.
    if (most != 0 && w.size() > most) {
        throw ScriptError("unexpected \"" + w[most] + "\" after \"" + w[0] + "\"" +
                          (most == 1 ? " (it takes no value)" : " (it takes at most " + std::to_string(most - 1) +
                                                                   " value" + (most == 2 ? ")" : "s)")));
    }
}

// Checks an operator step's words by its row of kSteps.
void CheckStep(const std::vector<std::string>& w, const StepForm& form) {
    CheckCount(w, form.least, form.most);
    // Whole is called only for the error it throws. A first position of 0 ends the loop at once,
    // and the size test covers optional words that were left out.
    for (std::size_t i = form.firstWhole; i != 0 && i <= form.lastWhole && i < w.size(); ++i) Whole(w[i]);
}

std::int32_t SaleType(const std::string& word) {
    const std::string w = Lower(word);
    // Both words give type 1, and the command does not keep which one was written.
    if (w == "sale" || w == "refund") return 1;
    if (w == "workorder") return 2;
    if (w == "quotation") return 3;
    if (w == "layaway") return 5;
    if (w == "payment") return 15;
    throw ScriptError("unknown sale type \"" + word + "\"");
}

} // namespace

std::vector<SaleCommand> ParseSaleScript(const std::string& text, int firstLine) {
    std::vector<SaleCommand> commands;
    // Holds the open block; whether it has a value is the parser's only state between lines.
    std::optional<SaleCommand> sale;
    std::istringstream in(text);
    std::string raw;
    // One less than the first line, because the loop counts before it looks at the text; blank and
    // comment lines are counted too.
    int number = firstLine - 1;
    while (std::getline(in, raw)) {
        ++number;
        // getline leaves the carriage return of a CRLF line in place.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        try {
            std::string line = raw;
            const auto first = line.find_first_not_of(" \t");
            // A # starts a comment only as the first character after the blanks; further along it
            // is part of a word.
            if (first == std::string::npos || line[first] == '#') continue;
            line = line.substr(first);
            const std::vector<std::string> w = Words(line);
            const std::string word = Lower(w[0]);
            // Every command checks its word count: one that names no count
            // takes no value.
            bool counted = false;
            // Every branch that takes values must call this before it indexes w, both for the
            // bounds and to skip the no-value check at the end.
            auto need = [&](std::size_t least, std::size_t most) {
                CheckCount(w, least, most);
                counted = true;
            };
            if (!sale) {
                if (word == "start") {
                    // Steps only: the start's block is a sale without one.
                    if (!commands.empty()) throw ScriptError("\"start\" comes before everything else");
                    // The block itself lands in the list at its "end", so a second "start" finds
                    // the list filled and is refused.
                    sale.emplace();
                    sale->kind = SaleCommand::Kind::Start;
                    sale->line = number;
                } else if (word == "sale") {
                    need(1, 2);
                    sale.emplace();
                    sale->line = number;
                    sale->type = w.size() > 1 ? SaleType(w[1]) : 1;
                } else if (word == "recall") {
                    need(3, 3);
                    sale.emplace();
                    sale->line = number;
                    sale->recall = true;
                    sale->recallKind = Whole(w[1]);
                    sale->recallNumber = Whole(w[2]);
                } else if (word == "button") {
                    need(2, 2);
                    SaleCommand c;
                    c.kind = SaleCommand::Kind::Button;
                    c.line = number;
                    c.button = Whole(w[1]);
                    commands.push_back(std::move(c));
                } else if (word == "endservice") {
                    SaleCommand c;
                    c.kind = SaleCommand::Kind::EndService;
                    c.line = number;
                    commands.push_back(std::move(c));
                } else {
                    throw ScriptError("\"" + w[0] + "\" outside a sale");
                }
            } else if (word == "end") {
                commands.push_back(std::move(*sale));
                // Moving the value out leaves the optional engaged; without the reset the next
                // line would still be read as part of the sale.
                sale.reset();
            } else if (sale->kind == SaleCommand::Kind::Start && !IsStepWord(word)) {
                throw ScriptError("only operator steps go into \"start\"");
            } else if (word == "customer") {
                need(2, 2);
                sale->customer = Whole(w[1]);
            } else if (word == "item") {
                need(2, 6);
                SaleItem item;
                item.code = w[1];
                if (w.size() > 2) item.quantity = Number(w[2]);
                // A "-" holds the place of the price so that later values can follow: "item A1 2 -
                // 1.50" sets quantity 2 and discount 1.50 and leaves the price unset.
                if (w.size() > 3 && w[3] != "-") item.price = Money(w[3]);
                if (w.size() > 4) item.discount = Money(w[4]);
                if (w.size() > 5) item.serial = w[5];
                sale->items.push_back(std::move(item));
            } else if (word == "deposit") {
                need(2, 2);
                sale->deposit = Money(w[1]);
            } else if (word == "tender") {
                need(3, 5);
                TenderRequest t;
                t.tender = w[1];
                t.amount = Money(w[2]);
                if (w.size() > 3) {
                    if (Lower(w[3]) != "cashback") {
                        throw ScriptError("unknown word \"" + w[3] + "\" in \"tender\" (only \"cashback\" may follow)");
                    }
                    // The count of 3 to 5 lets four words through, so "tender Visa 10 cashback" is
                    // caught here before w[4] is read.
                    if (w.size() < 5) throw ScriptError("\"cashback\" needs an amount");
                    t.cashBack = Money(w[4]);
                }
                sale->tenders.push_back(std::move(t));
            } else if (word == "outcome") {
                need(3, 5);
                ScriptedOutcome o;
                o.member = w[1];
                const std::string verdict = Lower(w[2]);
                if (verdict != "ok" && verdict != "fail") throw ScriptError("an outcome is ok or fail");
                o.outcome.ok = verdict == "ok";
                if (w.size() > 3) o.outcome.code = Whole(w[3]);
                if (w.size() > 4) o.outcome.parameter1 = w[4];
                sale->outcomes.push_back(std::move(o));
            } else if (const StepForm* form = FindStep(word)) {
                CheckStep(w, *form);
                counted = true;
                try {
                    // The step parser gets the line's own text, not the split words, so quotes and
                    // letter case reach it unchanged.
                    for (auto& s : forms::ScriptOperator::Parse(line)) sale->steps.push_back(std::move(s));
                } catch (const std::exception& e) {
                    throw ScriptError(e.what());
                }
            } else {
                throw ScriptError("unknown word \"" + w[0] + "\" in a sale");
            }
            // Reached with nothing counted by "start", "end" and "endservice", so "end now" is
            // refused here. It also covers a new command that forgets its count.
            if (!counted) CheckCount(w, 1, 1);
        } catch (const ScriptError& e) {
            throw ScriptError("line " + std::to_string(number) + ": " + e.what());
        }
    }
    // Thrown outside the loop, so it keeps its own type, which tells a caller that more lines may
    // help, and names the line that opened the block.
    if (sale) throw UnfinishedScript("line " + std::to_string(sale->line) + ": the sale has no \"end\"");
    return commands;
}

} // namespace vx::host
