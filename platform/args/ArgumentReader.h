// ArgumentReader.h - the one way every program of the system reads its
// command line: the till, the tools, the servers and the simulated peers.
//
// Exports: ArgumentReader, kShowedHelp, kBadUsage.
//
// Model. A program names what it takes, then reads argv once:
//   - options with a value, "--name VALUE" or "--name=VALUE" (the next
//     argument is the value whatever it looks like, as getopt takes it), kept
//     in a text, a list (an option given again adds to it), a whole number in
//     a range, one of a few words, or handed to the program's own check;
//   - flags, "--name", which take no value;
//   - Windows switches, "-Word" or "/Word" in any case (a server started by
//     its clients or asked to register itself); "/word" with a further "/"
//     is a path, not a switch;
//   - words that are no option, in order, where the program takes them;
//     "--" ends the options and "-" alone is a word (standard input).
// "--help" and "-h" print the usage and the program's further help on
// standard output and end the program with 0. A failure is one line on
// standard error, "PROGRAM: why", then the usage, and the program ends with
// 2: an unknown option is named as unknown, an option whose value is missing
// as a missing value of that option, a value the option refuses with the
// option's own reason, a word where the program takes none as unexpected.
// Arguments are read in order and the first failure ends the reading.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vx::args {

// The exit statuses of a reading that ends the program.
inline constexpr int kShowedHelp = 0;
inline constexpr int kBadUsage = 2;

class ArgumentReader {
public:
    // The program's name as its messages start ("vxpos"), its usage lines
    // ("usage: vxpos [--root DIR] ...", each ending in a newline), printed
    // after a failure and first by --help, and further help that only --help
    // prints after them.
    ArgumentReader(std::string program, std::string usage, std::string help = {});

    // An option's check of its value: "" takes it, any other text is the
    // reason it is refused ("--till takes a number from 0 to 9999, not \"x\"").
    using Check = std::function<std::string(const std::string& value)>;

    // "--name VALUE": the value goes to `into` (a later one wins).
    ArgumentReader& Text(const std::string& name, std::string* into);
    ArgumentReader& Text(const std::string& name, std::filesystem::path* into);
    // "--name VALUE", which may be given again: each value is added.
    ArgumentReader& List(const std::string& name, std::vector<std::string>* into);
    // "--name N": a whole number of decimal digits (a "-" before them where
    // `low` is below 0) from `low` to `high`.
    template <class Integer>
    ArgumentReader& Number(const std::string& name, std::int64_t low, std::int64_t high, Integer* into) {
        return Value(name, [name, low, high, into](const std::string& text) {
            std::int64_t value = 0;
            if (!WholeNumber(text, low, high, &value)) return NumberRefusal(name, low, high, text);
            *into = static_cast<Integer>(value);
            return std::string();
        });
    }
    // "--name WORD": one of `words`, which goes to `into`.
    ArgumentReader& Choice(const std::string& name, const std::vector<std::string>& words, std::string* into);
    // "--name VALUE" handed to `check`, which keeps it.
    ArgumentReader& Value(const std::string& name, Check check);
    // "--name": sets `into`.
    ArgumentReader& Flag(const std::string& name, bool* into);
    // "-Word" or "/Word" in any case: sets `into`.
    ArgumentReader& Switch(const std::string& word, bool* into);
    // The words that are no option go to `into`, in order; without it a word
    // is refused.
    ArgumentReader& Words(std::vector<std::string>* into);
    // Every value must be a text that is not empty.
    ArgumentReader& NoEmptyValues();

    // Reads argv[1..argc-1]. Nothing when the program goes on; otherwise
    // the status it ends with: kShowedHelp once the help is printed,
    // kBadUsage once the failure is told.
    std::optional<int> Read(int argc, const char* const* argv);
    std::optional<int> Read(const std::vector<std::string>& args);

    // A usage failure the program found after reading (two options that do
    // not go together): tells it as Read does and returns kBadUsage.
    int Refuse(const std::string& why) const;

    // The usage lines as given.
    const std::string& Usage() const { return usage_; }

    // Whether `text` is a whole number from `low` to `high` (see Number);
    // its value goes to `value`.
    static bool WholeNumber(const std::string& text, std::int64_t low, std::int64_t high, std::int64_t* value);

private:
    static std::string NumberRefusal(const std::string& name, std::int64_t low, std::int64_t high,
                                     const std::string& text);
    enum class Kind { Value, Flag, Switch };
    struct Option {
        std::string name;
        Kind kind;
        Check check;
        bool* flag = nullptr;
    };
    const Option* Find(const std::string& arg) const;
    ArgumentReader& Add(Option option);

    std::string program_;
    std::string usage_;
    std::string help_;
    std::vector<Option> options_;
    std::vector<std::string>* words_ = nullptr;
    bool noEmptyValues_ = false;
    bool switches_ = false;
};

} // namespace vx::args
