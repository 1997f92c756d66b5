// VxposRun.cpp - vxpos as a child process of the host's tests.
#include "host/testing/VxposRun.h"

#include <fstream>

#include "platform/kernel/testing/ProgramProcess.h"

namespace vx::host::testing {

VxposRun RunVxpos(const std::filesystem::path& root, const std::vector<std::string>& args, const std::string& input) {
    std::vector<std::string> argv{VX_VXPOS};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto result = kernel::testing::RunProgram(argv, root, input);
    return {result.exitCode, result.out + result.err};
}

VxposRun RunVxposScript(const std::filesystem::path& root, const std::string& script, const std::string& extra) {
    static int runs = 0;
    const auto file = root / ("sale" + std::to_string(++runs) + ".txt");
    { std::ofstream(file, std::ios::binary) << script; }
    std::vector<std::string> args{"--root", root.string(), "--script", file.string(), "--clock", "2026-12-15 09:30:00"};
    // The words of `extra` as a shell splits them: at blanks, a part in
    // single quotes taken as it stands.
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : extra) {
        if (c == '\'') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) args.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) args.push_back(word);
    return RunVxpos(root, args);
}

} // namespace vx::host::testing
