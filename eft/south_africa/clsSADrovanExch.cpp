// clsSADrovanExch.cpp - the card-range lookup of the South-African exchange.
#include "eft/south_africa/clsSADrovanExch.h"

#include "eft/data/modSessionTokens.h"
#include "eft/data/modSessionStartup.h"
#include "platform/files/VbFileStatements.h"
#include "platform/vb/Strings.h"

namespace vx::eft {

std::string clsSADrovanExch::GetCardDetails(const std::string& strPANNo) {
    const int file = files::FreeFile();
    // The folder text is used as stored, the file name appended directly.
    files::Open(gstrDataDirectory + "IINTable.txt", files::OpenMode::Input, file);
    struct Closer {
        int file;
        ~Closer() { files::Close(file); }
    } closer{file};
    while (!files::Eof(file)) {
        const std::string line = files::LineInput(file);
        const std::string low = GetNextToken(vb::Variant(line), ";");
        const std::string high = GetNextToken(vb::Variant::Null(), ";");
        if (strPANNo < low || strPANNo > high) continue;
        const std::int32_t last = vb::InStrRev(line, ";");
        return last > 0 ? vb::Mid(line, last + 1) : std::string();
    }
    return {};
}

} // namespace vx::eft
