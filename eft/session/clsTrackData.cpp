// clsTrackData.cpp - the card record and its card-range lookup.
#include "eft/session/clsTrackData.h"

#include "eft/EftModule.h"
#include "eft/data/modSessionStartup.h"
#include "platform/files/VbFileStatements.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

namespace {

using com::ArgType;
using com::ByVal;
using vb::Variant;

com::ClassInfo Describe() {
    return com::DescribeClass<clsTrackData>(EftRegistration(kTrackDataProgId, "{4E6B991D-AF7A-4B50-AC3E-CC111CEAB140}"),
                                            {com::GuidOf("{B286C865-801D-44CA-83D6-0EADB6EB6E79}")});
}

// True when `line`'s range (its first and second ";" field) holds `prefix`.
bool RangeHolds(const std::string& line, const std::string& prefix) {
    const std::size_t first = line.find(';');
    const std::string low = line.substr(0, first);
    std::string high;
    if (first != std::string::npos) {
        const std::size_t second = line.find(';', first + 1);
        high = line.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    }
    // Plain byte order, as the table's ranges are written.
    return low.compare(prefix) <= 0 && prefix.compare(high) <= 0;
}

} // namespace

VX_EFT_CLASS(Describe);

std::string LookUpCardScheme(const std::string& tablePath, const std::string& card, bool& found) {
    found = false;
    if (card.empty()) return {};
    const int file = files::FreeFile();
    files::Open(tablePath, files::OpenMode::Input, file);
    try {
        while (!files::Eof(file)) {
            const std::string line = files::LineInput(file);
            for (std::size_t k = 1; k <= card.size(); ++k) {
                if (!RangeHolds(line, card.substr(0, k))) continue;
                files::Close(file);
                found = true;
                const std::size_t last = line.rfind(';');
                return last == std::string::npos ? line : line.substr(last + 1);
            }
        }
    } catch (...) {
        files::Close(file);
        throw;
    }
    files::Close(file);
    return {};
}

void clsTrackData::SetCard(const std::string& card) {
    card_ = card;
    GetMerchantToken();
}

void clsTrackData::GetMerchantToken() {
    bool found = false;
    const std::string scheme = LookUpCardScheme(gstrDataDirectory + "IINTable.txt", card_, found);
    if (found) cardScheme_ = scheme;
}

void clsTrackData::Clear() {
    card_.clear();
    cardScheme_.clear();
    ExpiryDate.clear();
    ExpiryMonth.clear();
    PIN.clear();
    TracksProcessed = false;
}

const com::MemberTable& clsTrackData::Members() {
    static const com::MemberTable table =
        com::MemberTableBuilder<clsTrackData>("clsTrackData")
            .Property("TracksProcessed", &clsTrackData::TracksProcessed)
            .Property("CardReadState", &clsTrackData::CardReadState)
            .Property("StartSentinel", &clsTrackData::StartSentinel)
            .Property("EndSentinel", &clsTrackData::EndSentinel)
            .Property("Track2Splitter", &clsTrackData::Track2Splitter)
            .Property("MemberSplitter", &clsTrackData::MemberSplitter)
            .Property("Address", &clsTrackData::Address)
            .Property("Zip", &clsTrackData::Zip)
            .Property("CVV", &clsTrackData::CVV)
            .Property("StDate", &clsTrackData::StDate)
            .Property("IssueNo", &clsTrackData::IssueNo)
            .Get("Card", {}, [](clsTrackData& t, auto) { return Variant(t.Card()); })
            .Returns(ArgType::String)
            .Let("Card", {ByVal(ArgType::String)}, [](clsTrackData& t, auto a) { t.SetCard(a[0].GetString()); })
            .Property("ExpiryDate", &clsTrackData::ExpiryDate)
            .Property("ExpiryMonth", &clsTrackData::ExpiryMonth)
            .Get("CardScheme", {}, [](clsTrackData& t, auto) { return Variant(t.CardScheme()); })
            .Returns(ArgType::String)
            .Property("CardType", &clsTrackData::CardType)
            .Property("PIN", &clsTrackData::PIN)
            .Sub("GetMerchantToken", {}, [](clsTrackData& t, auto) { t.GetMerchantToken(); })
            .Sub("Clear", {}, [](clsTrackData& t, auto) { t.Clear(); })
            .Build();
    return table;
}

} // namespace vx::eft
