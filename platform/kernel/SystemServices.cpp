// SystemServices.cpp - the command line from /proc, and a silent beep.
#include "platform/kernel/SystemServices.h"

#include "platform/kernel/ObjectTable.h"
#include "platform/kernel/Threads.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vx::kernel {

namespace {

std::vector<std::string> ProcessArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::string current;
    for (char c : raw) {
        if (c == '\0') {
            arguments.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) arguments.push_back(current);
    return arguments;
}

// One argument as the Windows splitting rules read it back.
std::string Quote(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    // Backslashes before the closing quote are doubled, or they would escape it.
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

} // namespace

LPCSTR GetCommandLine() {
    // Built once and never freed, as the process's own copy on Windows is.
    static const std::string* line = [] {
        auto* text = new std::string;
        for (const auto& argument : ProcessArguments()) {
            if (!text->empty()) *text += ' ';
            *text += Quote(argument);
        }
        return text;
    }();
    return line->c_str();
}

BOOL Beep(DWORD frequency, DWORD duration) {
    if (frequency < 37 || frequency > 32767) {
        detail::SetLastErrorValue(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (duration > 0) Sleep(duration);
    detail::SetLastErrorValue(ERROR_SUCCESS);
    return TRUE;
}

} // namespace vx::kernel
