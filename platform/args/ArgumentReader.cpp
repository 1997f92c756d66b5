// ArgumentReader.cpp - reading a program's command line (see the header).
#include "platform/args/ArgumentReader.h"

#include <cctype>
#include <cstdio>
#include <utility>

namespace vx::args {

namespace {

// Matches a program's arguments against the options it declared beforehand. Each declaring call
// appends an Option to one table, and the kinds that take a value all become a check that stores
// through the caller's pointer, so the variables pointed to must live until the reading is over.
// Read then walks the arguments once, sorts words from options, looks options up with Find and
// runs their checks. It stores as it goes: what was kept before a failure stays kept.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The sizes are compared first, which keeps b[i] in range. The casts are needed because
// std::tolower is undefined for a negative char.
bool SameWord(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// "a", "a or b", "a, b or c".
std::string Alternatives(const std::vector<std::string>& words) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The last word gets " or " before it, the ones between get ", ". Of three words, i = 1
        // adds ", " and i = 2 adds " or "; of two, i = 1 is already the last.
        if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
        text += words[i];
    }
    return text;
}

} // namespace

ArgumentReader::ArgumentReader(std::string program, std::string usage, std::string help)
    : program_(std::move(program)), usage_(std::move(usage)), help_(std::move(help)) {}

ArgumentReader& ArgumentReader::Add(Option option) {
    // One switch changes the whole reading: from then on Read takes a "/Word" as an option, where
    // it would otherwise be a word.
    if (option.kind == Kind::Switch) switches_ = true;
    options_.push_back(std::move(option));
    return *this;
}

ArgumentReader& ArgumentReader::Value(const std::string& name, Check check) {
    return Add({name, Kind::Value, std::move(check), nullptr});
}

ArgumentReader& ArgumentReader::Text(const std::string& name, std::string* into) {
    return Value(name, [into](const std::string& value) {
        *into = value;
        return std::string();
    });
}

ArgumentReader& ArgumentReader::Text(const std::string& name, std::filesystem::path* into) {
    return Value(name, [into](const std::string& value) {
        *into = value;
        return std::string();
    });
}

ArgumentReader& ArgumentReader::List(const std::string& name, std::vector<std::string>* into) {
    return Value(name, [into](const std::string& value) {
        into->push_back(value);
        return std::string();
    });
}

ArgumentReader& ArgumentReader::Choice(const std::string& name, const std::vector<std::string>& words,
                                       std::string* into) {
    // The name and the words are captured by copy, since the check runs later, in Read, when the
    // caller's temporaries are gone.
    return Value(name, [name, words, into](const std::string& value) {
        for (const std::string& word : words) {
            // The case counts here, unlike in a switch: "CAV2" is refused where "cav2" is listed.
            if (value == word) {
                *into = value;
                return std::string();
            }
        }
        return name + " takes " + Alternatives(words) + ", not " + Quoted(value);
    });
}

ArgumentReader& ArgumentReader::Flag(const std::string& name, bool* into) {
    // The check stays empty, which is fine because Read handles every kind but Value before it
    // would call one.
    return Add({name, Kind::Flag, {}, into});
}

ArgumentReader& ArgumentReader::Switch(const std::string& word, bool* into) {
    // The word is kept without its "-" or "/"; Find strips that character from the argument before
    // comparing.
    return Add({word, Kind::Switch, {}, into});
}

ArgumentReader& ArgumentReader::Words(std::vector<std::string>* into) {
    words_ = into;
    return *this;
}

ArgumentReader& ArgumentReader::NoEmptyValues() {
    // Read looks at this for each value, so it holds for options declared before this call as well
    // as after it.
    noEmptyValues_ = true;
    return *this;
}

bool ArgumentReader::WholeNumber(const std::string& text, std::int64_t low, std::int64_t high, std::int64_t* value) {
    // Where `low` is 0 or more the "-" stays among the digits and the loop below refuses it.
    const bool negative = low < 0 && !text.empty() && text[0] == '-';
    const std::string digits = negative ? text.substr(1) : text;
    // Eighteen digits fit in 64 bits whatever they are.
    if (digits.empty() || digits.size() > 18) return false;
    std::int64_t n = 0;
    for (char c : digits) {
        // Leading zeros pass but count towards the eighteen: "00080" gives 80. A "+" or a space is
        // refused.
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (negative) n = -n;
    // `value` is written only after this test, so a refused text leaves it as it was.
    if (n < low || n > high) return false;
    *value = n;
    return true;
}

std::string ArgumentReader::NumberRefusal(const std::string& name, std::int64_t low, std::int64_t high,
                                          const std::string& text) {
    return name + " takes a number from " + std::to_string(low) + " to " + std::to_string(high) + ", not " +
           Quoted(text);
}

// The first declared option that matches wins. The pointer leads into options_, so declaring
// another option may invalidate it.
const ArgumentReader::Option* ArgumentReader::Find(const std::string& arg) const {
    for (const Option& option : options_) {
        if (option.kind == Kind::Switch) {
            // The size test also makes sure that arg[0] exists before it is read.
            if (arg.size() == option.name.size() + 1 && (arg[0] == '-' || arg[0] == '/') &&
                SameWord(arg.substr(1), option.name)) {
                return &option;
            }
        } else if (arg == option.name) {
            return &option;
        }
    }
    return nullptr;
}

int ArgumentReader::Refuse(const std::string& why) const {
    std::fprintf(stderr, "%s: %s\n%s", program_.c_str(), why.c_str(), usage_.c_str());
    std::fflush(stderr);
    return kBadUsage;
}

std::optional<int> ArgumentReader::Read(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return Read(args);
}

std::optional<int> ArgumentReader::Read(const std::vector<std::string>& args) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An option: "-x" or "--x" (a lone "-" is standard input), or with
        // switches "/Word" that is no path.
        const bool option = !optionsEnded && ((arg.size() > 1 && arg[0] == '-') ||
                                              (switches_ && arg.size() > 1 && arg[0] == '/' &&
                                               arg.find('/', 1) == std::string::npos));
        // An empty argument ends up here too, as a word.
        if (!option) {
            if (!words_) return Refuse("unexpected argument " + Quoted(arg));
            words_->push_back(arg);
            continue;
        }
        // Only the first "--" is dropped; after it `option` is false, so a second one is kept as a
        // word.
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Tested before Find, so a declared option of the same name would not be reached. A
        // failure earlier in the arguments has already ended the reading.
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage_.c_str(), stdout);
            if (!help_.empty()) {
                std::fputs("\n", stdout);
                std::fputs(help_.c_str(), stdout);
            }
            std::fflush(stdout);
            return kShowedHelp;
        }
        // "--name=VALUE" gives an option its value in the same argument.
        std::string name = arg;
        std::optional<std::string> attached;
        // Split at the first "=", so "--root=/r=s" gives "/r=s". An argument with a single "-" is
        // not split and is looked up whole.
        if (const std::size_t equals = arg.find('='); arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            attached = arg.substr(equals + 1);
        }
        const Option* found = Find(name);
        if (!found) return Refuse("unknown option " + Quoted(name));
        if (found->kind != Kind::Value) {
            if (attached) return Refuse("option " + Quoted(name) + " takes no value");
            *found->flag = true;
            continue;
        }
        if (!attached && i + 1 >= args.size()) return Refuse("missing value of option " + Quoted(name));
        // Stepping `i` here keeps the loop from reading the value again as an argument, even when
        // it is "--" or "--help".
        const std::string value = attached ? *attached : args[++i];
        // Comes before the check, so that an empty value, "--name=" included, is refused before
        // anything is stored.
        if (noEmptyValues_ && value.empty()) return Refuse(name + " takes a value that is not empty");
        if (const std::string why = found->check(value); !why.empty()) return Refuse(why);
    }
    return std::nullopt;
}

} // namespace vx::args
