// vxspool.cpp - what the printers of a system root put on paper, from the
// shell.
//
//   vxspool ROOT [PRINTER]   prints what reached paper on PRINTER (every
//                            printer of the root without a name, each under
//                            a line "== NAME", in name order)
//   vxspool --help           shows this.
//
// ROOT must hold a system root (vxroot create makes one); none is made
// here. The paper is the spool's texts with their escape sequences taken
// out, each cut as a line "---- cut ----", barcodes, bitmaps and pictures
// named in brackets, and in brackets too what did not reach paper: a device
// step that failed (with its result code), buffered output thrown away, a
// document abandoned. Texts are printed as UTF-8. Exit status: 0 done (also
// for a root whose printers printed nothing, which it says), 1 no system
// root or no spool of the named printer, 2 bad usage.
#include "platform/files/SystemRoot.h"
#include "platform/opos/PaperListing.h"
#include "platform/opos/Spool.h"
#include "platform/vb/Windows1252.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageText =
    "usage: vxspool ROOT [PRINTER]\n"
    "       vxspool --help\n"
    "Prints what reached paper on PRINTER of the system root ROOT (every printer without a name).\n";

int Usage(const std::string& why) {
    std::cerr << "vxspool: " << why << "\n" << kUsageText;
    return kUsage;
}

// The printers of the open root that have a spool, by name.
std::vector<std::string> SpooledPrinters() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(vx::files::SystemRoot::Path() / "printers", ec)) {
        if (entry.path().extension() == ".spool" && entry.is_regular_file(ec)) {
            names.push_back(entry.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

void Show(const std::string& printer) { std::cout << vx::vb::Utf8FromWindows1252(vx::opos::PaperListing(printer)); }

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsageText;
            return kDone;
        }
        if (arg.size() > 1 && arg[0] == '-') return Usage("unknown option " + arg);
        words.push_back(arg);
    }
    if (words.empty()) return Usage("no system root named");
    if (words.size() > 2) return Usage("too many arguments");
    if (words[0].empty()) return Usage("ROOT names a folder");

    try {
        vx::files::SystemRoot::OpenExisting(words[0]);
    } catch (const vx::files::NoSystemRoot& e) {
        std::cerr << "vxspool: " << e.what() << "\n";
        return kFailed;
    } catch (const std::exception& e) {
        std::cerr << "vxspool: cannot open the system root: " << e.what() << "\n";
        return kFailed;
    }

    if (words.size() == 2) {
        const std::string printer = vx::vb::Windows1252FromUtf8(words[1]);
        std::error_code ec;
        if (!fs::is_regular_file(vx::opos::SpoolPath(printer), ec)) {
            std::cerr << "vxspool: printer " << words[1] << " printed nothing (no "
                      << vx::opos::SpoolPath(printer).string() << ")\n";
            return kFailed;
        }
        Show(printer);
        return kDone;
    }
    const std::vector<std::string> printers = SpooledPrinters();
    if (printers.empty()) std::cout << "vxspool: no printer of " << words[0] << " printed anything\n";
    for (const std::string& printer : printers) {
        std::cout << "== " << vx::vb::Utf8FromWindows1252(printer) << "\n";
        Show(printer);
    }
    return kDone;
}
