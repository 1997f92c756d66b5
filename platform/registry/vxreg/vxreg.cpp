// vxreg.cpp - the registry of a system root from the shell: query, add and
// delete keys and values, import and export REGEDIT4 text.
//
//   vxreg [--root DIR] query  KEY [--value NAME]
//   vxreg [--root DIR] add    KEY [--value NAME [--type REG_SZ|REG_DWORD] --data DATA]
//   vxreg [--root DIR] delete KEY [--value NAME]
//   vxreg [--root DIR] import FILE|-
//   vxreg [--root DIR] export KEY [FILE|-]
//   vxreg --help
//
// KEY is a full path whose first name is a root, in full or short
// ("HKEY_LOCAL_MACHINE\SOFTWARE\x", "HKLM\SOFTWARE\x"). The root folder is
// --root, else VX_ROOT, else ./vxroot; it must hold a system root (vxroot
// create makes one), none is made here. An empty --value names the default
// value. Arguments and printed text are UTF-8 (the terminal); import and
// export files are the registry's own 1252 bytes. "delete" of a key removes
// its whole tree. Exit status: 0 done, 1 the registry refused or a file
// failed, 2 bad usage.
#include "platform/args/ArgumentReader.h"
#include "platform/files/SystemRoot.h"
#include "platform/registry/RegFile.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryValues.h"
#include "platform/vb/Windows1252.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace vx::registry;

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Each option is optional so that one left out differs from one given empty: --value with an empty
// name means the default value. The words hold the command first, then the key or file in the
// order typed.
struct Options {
    std::optional<std::string> root;
    std::optional<std::string> value;
    std::optional<std::string> type;
    std::optional<std::string> data;
    std::vector<std::string> words;
};

constexpr const char* kUsageText =
    "usage: vxreg [--root DIR] query  KEY [--value NAME]\n"
    "       vxreg [--root DIR] add    KEY [--value NAME [--type REG_SZ|REG_DWORD] --data DATA]\n"
    "       vxreg [--root DIR] delete KEY [--value NAME]\n"
    "       vxreg [--root DIR] import FILE|-\n"
    "       vxreg [--root DIR] export KEY [FILE|-]\n"
    "       vxreg --help\n";

// Returns the exit status as well as printing, so that a caller can end with "return Usage(...)";
// Failed works the same way.
int Usage(const std::string& why) {
    std::cerr << "vxreg: " << why << "\n" << kUsageText;
    return kUsage;
}

// The text in what is built from the arguments, so it is already UTF-8 and must not go through
// Terminal.
int Failed(const std::string& what, LSTATUS status) {
    std::cerr << "vxreg: " << what << ": registry status " << status << "\n";
    return kFailed;
}

// Names and data read from the registry are 1252 and pass through here before they are printed.
std::string Terminal(const std::string& text1252) { return vx::vb::Utf8FromWindows1252(text1252); }

std::string TypeName(DWORD type) {
    switch (type) {
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    // A type without a name here still shows its number: type 11 prints as REG_TYPE_11.
    default: return "REG_TYPE_" + std::to_string(type);
    }
}

// Text prints as text and a four-byte REG_DWORD as hex with 0x. Everything else, including a
// REG_DWORD of another length, falls through to plain hex pairs.
std::string DataText(const StoredValue& value) {
    if ((value.type == REG_SZ || value.type == REG_EXPAND_SZ)) {
        std::string text = value.bytes;
        // Drops one closing NUL, the string's terminator; any further NULs are data and stay.
        if (!text.empty() && text.back() == '\0') text.pop_back();
        return Terminal(text);
    }
    if (value.type == REG_DWORD && value.bytes.size() == 4) {
        const auto* b = reinterpret_cast<const unsigned char*>(value.bytes.data());
        // The bytes are stored lowest first: 10 00 00 00 gives 0x10. The top byte is cast to DWORD
        // before the shift, because a value of 0x80 or more moved up 24 bits does not fit a signed
        // int.
        const DWORD n = b[0] | b[1] << 8 | b[2] << 16 | static_cast<DWORD>(b[3]) << 24;
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%x", static_cast<unsigned>(n));
        return buf;
    }
    std::string hex;
    char buf[4];
    // The loop variable is unsigned so that a byte such as 0x8A prints as 8A; a signed char would
    // be widened to FFFFFF8A.
    for (unsigned char c : value.bytes) {
        std::snprintf(buf, sizeof buf, "%02X", c);
        hex += buf;
    }
    return hex;
}

// Gives the path in 1252, as the registry calls expect it. Only an unknown root name makes this
// false; a root by itself is accepted and leaves the path empty.
bool ParseKey(const std::string& text, HKEY& root, std::string& path) {
    auto split = SplitKeyPath(vx::vb::Windows1252FromUtf8(text), true);
    root = split.first;
    path = split.second;
    return root != 0;
}

int Query(HKEY root, const std::string& path, const Options& options, const std::string& shown) {
    // KeyExists gives no status, so the not-found code is supplied here; it prints as "registry
    // status 2".
    if (!KeyExists(root, path)) return Failed("cannot open " + shown, ERROR_FILE_NOT_FOUND);
    const auto values = KeyValues(root, path);
    if (options.value) {
        // Both names are upper-cased as 1252 text, so devicetype finds DeviceType.
        const std::string wanted = vx::vb::UpperWindows1252(vx::vb::Windows1252FromUtf8(*options.value));
        for (const auto& value : values) {
            if (vx::vb::UpperWindows1252(value.name) == wanted) {
                std::cout << DataText(value) << "\n";
                return kDone;
            }
        }
        return Failed("no value " + *options.value + " in " + shown, ERROR_FILE_NOT_FOUND);
    }
    // For a root by itself the backslash is left out, so the line reads HKEY_LOCAL_MACHINE with
    // nothing after it.
    const std::string full = RootName(root) + (path.empty() ? "" : "\\" + path);
    std::cout << Terminal(full) << "\n";
    for (const auto& value : values) {
        std::cout << "    " << (value.name.empty() ? "(Default)" : Terminal(value.name)) << "    "
                  << TypeName(value.type) << "    " << DataText(value) << "\n";
    }
    for (const auto& child : SubkeyNames(root, path)) std::cout << Terminal(full + "\\" + child) << "\n";
    return kDone;
}

int Add(HKEY root, const std::string& path, const Options& options, const std::string& shown) {
    if (!options.value) {
        // Without --value there is nothing for a type or data to apply to, so this is refused
        // before a key is created.
        if (options.type || options.data) return Usage("--type and --data need --value");
        HKEY key = 0;
        // A status of zero is success, so the branch is taken only on failure, when there is no
        // key to close.
        if (LSTATUS status = RegCreateKey(root, path.c_str(), &key)) return Failed("cannot create " + shown, status);
        RegCloseKey(key);
        return kDone;
    }
    // Tests whether --data was given, not whether it holds anything, so an empty string can be
    // written as REG_SZ.
    if (!options.data) return Usage("add --value needs --data");
    const std::string name = vx::vb::Windows1252FromUtf8(*options.value);
    const std::string type = options.type.value_or("REG_SZ");
    LSTATUS status;
    if (type == "REG_SZ") {
        status = WriteText(root, path, name, vx::vb::Windows1252FromUtf8(*options.data));
    } else if (type == "REG_DWORD") {
        char* end = nullptr;
        // Base 0 lets the prefix choose: 16 and 0x10 both give 16, while 010 gives 8. The end
        // pointer catches trailing text such as the x in 12x. The wide type keeps 0x100000000
        // visible as too large, and -1 wraps to a huge number that is refused as well. Empty data
        // needs its own test, because it leaves nothing at the end pointer to object to.
        const unsigned long long n = std::strtoull(options.data->c_str(), &end, 0);
        if (options.data->empty() || *end || n > 0xFFFFFFFFull) return Usage("REG_DWORD data must be a 32-bit number");
        status = WriteDword(root, path, name, static_cast<DWORD>(n));
    } else {
        return Usage("--type must be REG_SZ or REG_DWORD");
    }
    return status ? Failed("cannot write " + *options.value + " in " + shown, status) : kDone;
}

// With --value only that value goes and the key stays; without it the key goes with everything
// below it.
int Delete(HKEY root, const std::string& path, const Options& options, const std::string& shown) {
    if (options.value) {
        const LSTATUS status = DeleteValue(root, path, vx::vb::Windows1252FromUtf8(*options.value));
        return status ? Failed("cannot delete " + *options.value + " in " + shown, status) : kDone;
    }
    const LSTATUS status = DeleteKeyTree(root, path);
    return status ? Failed("cannot delete " + shown, status) : kDone;
}

int Import(const std::string& file) {
    try {
        if (file == "-") {
            const std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
            ImportRegText(text);
        } else {
            ImportRegFile(file);
        }
    } catch (const RegFileError& e) {
        // The message may quote text from the file, which is 1252, so it is converted; the file
        // name came from the arguments and is not.
        std::cerr << "vxreg: import " << file << ": " << Terminal(e.what()) << "\n";
        return kFailed;
    }
    return kDone;
}

int Export(HKEY root, const std::string& path, const std::string& file) {
    std::string text;
    try {
        // The text is complete before the output is touched, so a key that cannot be exported
        // leaves an existing file as it was.
        text = ExportRegText(root, path);
    } catch (const RegFileError& e) {
        std::cerr << "vxreg: export: " << Terminal(e.what()) << "\n";
        return kFailed;
    }
    if (file == "-") {
        std::cout << text;
        return std::cout ? kDone : kFailed;
    }
    // Files the system makes are owner-only.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::size_t done = 0;
    // A write may take fewer bytes than asked for, so the loop goes on from where it stopped: if
    // 4096 of 10000 bytes are taken, the next write starts at 4096. An error ends the loop and
    // leaves done short, which the test below notices.
    while (fd >= 0 && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // The order matters: close is not called when open failed, and it is called before the length
    // is compared, so a short write still releases the descriptor. Its result counts because a
    // delayed write error may first show up there.
    if (fd < 0 || ::close(fd) != 0 || done != text.size()) {
        std::cerr << "vxreg: cannot write " << file << "\n";
        return kFailed;
    }
    return kDone;
}

} // namespace

// Checks run in a fixed order: options, command word, system root, then the number of words and
// the key. A bad key or a surplus word is therefore reported only once the root has opened; with
// no root the status is 1.
int main(int argc, char** argv) {
    Options options;
    // Makes a setter for one field of options. The setter holds a reference to that field, so
    // options must outlive the reader. It does not check the text; main and Add do that once all
    // options are known.
    const auto keep = [](std::optional<std::string>& into) {
        return [&into](const std::string& value) {
            into = value;
            return std::string();
        };
    };
    vx::args::ArgumentReader reader("vxreg", kUsageText);
    reader.Value("--root", keep(options.root))
        .Value("--value", keep(options.value))
        .Value("--type", keep(options.type))
        .Value("--data", keep(options.data))
        .Words(&options.words);
    // A value here is an exit status and ends the program: 0 after --help, 2 after an unknown
    // option.
    if (const auto end = reader.Read(argc, argv)) return *end;
    if (options.words.empty()) return Usage("no command");
    const std::string command = options.words[0];
    const std::size_t count = options.words.size();
    // Tested before the root is opened, so a misspelt command is bad usage even where there is no
    // root. A new command must be added here and also given a branch at the end of main.
    if (command != "import" && command != "query" && command != "add" && command != "delete" && command != "export") {
        return Usage("unknown command \"" + command + "\"");
    }
    if (options.root && options.root->empty()) return Usage("--root takes a folder");

    try {
        vx::files::SystemRoot::OpenExisting(vx::files::SystemRoot::Named(options.root.value_or("")));
    } catch (const vx::files::NoSystemRoot& e) {
        std::cerr << "vxreg: " << e.what() << "\n";
        return kFailed;
    } catch (const std::exception& e) {
        std::cerr << "vxreg: cannot open the system root: " << e.what() << "\n";
        return kFailed;
    }

    if (command == "import") {
        // The count includes the command word, so 2 means one file; for export, 3 means a key and
        // a file.
        if (count != 2) return Usage("import takes one file");
        return Import(options.words[1]);
    }
    if (count < 2) return Usage(command + " needs a key");
    HKEY root = 0;
    std::string path;
    if (!ParseKey(options.words[1], root, path)) return Usage("the key must start with a root name: " + options.words[1]);
    const std::string& shown = options.words[1];
    if (command == "export") {
        if (count > 3) return Usage("export takes a key and a file");
        return Export(root, path, count == 3 ? options.words[2] : "-");
    }
    if (count != 2) return Usage(command + " takes one key");
    if (command == "query") return Query(root, path, options, shown);
    if (command == "add") return Add(root, path, options, shown);
    // Delete is what remains after the tests above, so a command allowed by the earlier list but
    // given no branch would end up here and delete its key.
    return Delete(root, path, options, shown);
}
