// ReaderTest.h - the agent fixture with the stand-in card-reader library:
// the tag "reader" names it ("cardreader", found as libcardreader.so in the
// build's library folder), other tags name what the refusal tests need, and
// the library's script and record of calls lie in the test's root.
#pragma once

#include "ftbroker/CardReader.h"
#include "ftbroker/tests/AgentTest.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vx::ftbroker::testing {

class ReaderTest : public AgentTest {
protected:
    static std::string ReaderKeys(const std::string& more = "") {
        return "general.libpath string length 40 = C:/readers\n"
               "reader.reader_dll_id string length 20 = cardreader\n"
               "nolib.reader_dll_id string length 20 = nosuchreader\n"
               "dotted.reader_dll_id string length 20 = ..cardreader\n"
               "slashed.reader_dll_id string length 20 = x/cardreader\n"
               "backslashed.reader_dll_id string length 20 = x\\cardreader\n" +
               more;
    }
    void AttachReader(const std::string& more = "") {
        folder_ = root() / "reader";
        std::filesystem::create_directories(folder_);
        ::setenv("VX_CARD_READER_FOLDER", folder_.c_str(), 1);
        Settings settings;
        settings.extra = ReaderKeys(more);
        settings.showAllLevels = true;
        Attach(settings);
    }
    // The library's script, replacing the last one.
    void Script(const std::string& text) const { std::ofstream(folder_ / "card_reader.script") << text; }
    // The calls the library has recorded, in order.
    std::vector<std::string> Calls() const {
        std::vector<std::string> calls;
        std::ifstream file(folder_ / "card_reader.calls");
        for (std::string line; std::getline(file, line);) calls.push_back(line);
        return calls;
    }
    void ForgetCalls() const { std::filesystem::remove(folder_ / "card_reader.calls"); }

    std::filesystem::path folder_;
};

} // namespace vx::ftbroker::testing
