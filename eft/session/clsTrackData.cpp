// clsTrackData.cpp - the card record and its card-range lookup.
#include "eft/session/clsTrackData.h"

#include "eft/EftModule.h"
#include "eft/data/modSessionStartup.h"
#include "eft/shared/MessageBoxes.h"
#include "platform/com/LateBinding.h"
#include "platform/files/VbFileStatements.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

using com::ArgType;
using com::ByVal;
using vb::Variant;

// Turns reader text, a keyed number or signature-pad values into one card record and names the
// card's scheme. A write of TrackData is split into tracks, track 2 is split into number and
// expiry, the number is looked up in the card-range table, and then listeners are told. A write of
// Card goes straight to the lookup. Both paths meet in GetMerchantToken, which needs
// gstrDataDirectory to be set.
com::ClassInfo Describe() {
    return com::DescribeClass<clsTrackData>(EftRegistration(kTrackDataProgId, "{4E6B991D-AF7A-4B50-AC3E-CC111CEAB140}"),
                                            {com::GuidOf("{B286C865-801D-44CA-83D6-0EADB6EB6E79}")});
}

constexpr std::int32_t kSubscriptOutOfRange = 9;
constexpr const char* kInvalidTrack = "Invalid credit card track information";
const com::Guid kTrackDataEvents = com::GuidOf("{0C5D7E21-93B4-4F6A-8E12-6A4B3D2C1F90}");

// VB's Split: the pieces between the occurrences of `delimiter`; the whole
// text when the delimiter is empty.
std::vector<std::string> Pieces(const std::string& text, const std::string& delimiter) {
    std::vector<std::string> pieces;
    // Searching for an empty delimiter would match at the same place for ever, so the loop below
    // would not end.
    if (delimiter.empty()) return {text};
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(delimiter, from);
        if (at == std::string::npos) break;
        pieces.push_back(text.substr(from, at - from));
        from = at + delimiter.size();
    }
    // The tail is added even when it is empty, so the result has at least one piece. Callers rely
    // on this for pieces[0], size() - 1 and Scheme().
    pieces.push_back(text.substr(from));
    return pieces;
}

// A track piece without its start sentinel; false (after the box) for an
// empty piece.
bool WithoutSentinel(const std::string& piece, std::string& out) {
    // Needed before substr(1), which on an empty text throws a standard exception that the VbError
    // handlers here do not catch.
    if (piece.empty()) {
        msgResponse(kInvalidTrack, 0);
        return false;
    }
    // The first character is dropped whatever it is; it is not compared with StartSentinel.
    out = piece.substr(1);
    return true;
}

} // namespace

VX_EFT_CLASS(Describe);

std::string gstrIINLine;

void ReadCardRanges(const std::string& tablePath, const std::function<bool(const CardRangeLine&)>& visit) {
    const int file = files::FreeFile();
    files::Open(tablePath, files::OpenMode::Input, file);
    // Declared after Open, so a failed open closes nothing, while an early return or an error
    // raised by visit still closes the file.
    struct Closer {
        int file;
        ~Closer() { files::Close(file); }
    } closer{file};
    while (!files::Eof(file)) {
        // A file whose lines end in LF alone comes in as one text.
        const std::string text = files::LineInput(file);
        std::size_t start = 0;
        // The test includes the end of the text, so a blank line is visited as one empty field,
        // and "a\n" gives "a" and then an empty line. Visitors have to cope with lines that have
        // no ranges.
        while (start <= text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            gstrIINLine = text.substr(start, end - start);
            start = end + 1;
            CardRangeLine line;
            line.fields = Pieces(gstrIINLine, ";");
            // Stopping here leaves the accepted line in gstrIINLine, where it can be read after
            // the call.
            if (visit(line)) return;
        }
    }
}

std::string LookUpCardScheme(const std::string& tablePath, const std::string& card, bool& found) {
    found = false;
    if (card.empty()) return {};
    std::string scheme;
    ReadCardRanges(tablePath, [&](const CardRangeLine& line) {
        // The prefix rule: some prefix of the number lies between the first
        // two fields, in plain byte order.
        const std::string low = line.Field(1);
        const std::string high = line.Field(2);
        for (std::size_t k = 1; k <= card.size(); ++k) {
            const std::string prefix = card.substr(0, k);
            // With the range 51 to 55 and a number starting 5412, "5" sorts below "51" and fails,
            // then "54" fits. A number starting 5599 also fits, through its prefix "55", although
            // "559" sorts above the upper limit. A blank line has an empty upper limit and matches
            // nothing.
            if (low.compare(prefix) <= 0 && prefix.compare(high) <= 0) {
                found = true;
                scheme = line.Scheme();
                // The first matching line wins, so where ranges overlap the order of the table
                // decides the scheme.
                return true;
            }
        }
        return false;
    });
    return scheme;
}

clsTrackData::clsTrackData() : events_(kTrackDataEvents, &EventMembers()) {}

void clsTrackData::SetTrackData(const std::string& text) {
    trackData_ = text;
    // Set before parsing, so it stays 1 even when the parse fails. Run-time errors end in the box
    // below, so a missing card-range table does not raise to the writer of TrackData as it does to
    // the writer of Card.
    CardReadState = 1;
    try {
        ParseTrackData();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void clsTrackData::ParseTrackData() {
    const std::vector<std::string> pieces = Pieces(trackData_, EndSentinel);
    const std::size_t ends = pieces.size() - 1;
    // No end sentinel has arrived yet. Text that is still growing is kept in trackData_ and left
    // unparsed until a later write completes it.
    if (ends == 0) return;
    // One sentinel means one track: ";5412=2512?" gives ";5412=2512" and an empty tail. Without
    // its first character the track is "5412=2512", which later yields the number 5412 and the
    // expiry 2512.
    if (ends == 1) {
        std::string track;
        if (!WithoutSentinel(pieces[0], track)) return;
        if (pieces[0].find(MemberSplitter) != std::string::npos) {
            track1_ = track;
        } else {
            Track2Data = track;
            TracksProcessed = true;
        }
    } else {
        // Track 1 and track 2; a third track is not kept.
        std::string track1;
        std::string track2;
        // Both pieces are checked before either is stored, so a bad one leaves the old tracks in
        // place. The second check is skipped when the first fails, so only one box appears.
        if (!WithoutSentinel(pieces[0], track1) || !WithoutSentinel(pieces[1], track2)) return;
        track1_ = track1;
        Track2Data = track2;
        TracksProcessed = true;
    }
    // The event comes last, so a listener finds the number, the expiry and the result of the
    // scheme lookup already in the record. An error raised on the way skips it.
    if (TracksProcessed && ProcessTrackTwoInformation(Track2Data)) {
        events_.Fire("Track2Read", {});
    }
}

bool clsTrackData::ProcessTrackTwoInformation(const std::string& track2) {
    const std::vector<std::string> parts = Pieces(track2, Track2Splitter);
    card_ = parts[0];
    if (parts.size() < 2) {
        vb::Raise(kSubscriptOutOfRange, "clsTrackData", "Subscript out of range: no \"" + Track2Splitter +
                                                            "\" in the track 2 text");
    }
    // Takes fewer characters when the rest is shorter than four, and an empty rest gives an empty
    // expiry without an error.
    ExpiryDate = parts[1].substr(0, 4);
    GetMerchantToken();
    return true;
}

// Each value is stored as soon as it is read, so an error part-way leaves a mix of new and old
// fields. The scheme is not touched and still describes the earlier number until GetMerchantToken
// is called.
bool clsTrackData::LoadSignatureDeviceData(const vb::ObjectRef& pad) {
    const auto text = [&](const char* name) { return vb::CStr(com::Get(pad, name)); };
    card_ = text("Card");
    ExpiryDate = text("ExpiryDate");
    Track2Data = text("Track2Data");
    signature_ = text("SignatureData");
    cashBack_ = vb::CCur(com::Get(pad, "CashBack"));
    Track2Data = text("Track2Data");
    CardType = vb::CLng(com::Get(pad, "CardType"));
    PIN = text("PIN");
    customerName_ = text("CustomerName");
    return true;
}

void clsTrackData::SetCard(const std::string& card) {
    card_ = card;
    GetMerchantToken();
}

void clsTrackData::GetMerchantToken() {
    bool found = false;
    // The file name is appended as it is, so gstrDataDirectory has to end with a path separator.
    const std::string scheme = LookUpCardScheme(gstrDataDirectory + "IINTable.txt", card_, found);
    // found tells a match with an empty name from no match: a matching line that ends in ";" sets
    // the scheme to empty, while no match keeps the old one.
    if (found) cardScheme_ = scheme;
}

void clsTrackData::Clear() {
    // The members are emptied directly and not through SetTrackData or SetCard, so clearing starts
    // no parse, reads no table and leaves CardReadState alone.
    trackData_.clear();
    track1_.clear();
    Track2Data.clear();
    signature_.clear();
    card_.clear();
    cardScheme_.clear();
    ExpiryDate.clear();
    ExpiryMonth.clear();
    PIN.clear();
    TracksProcessed = false;
}

const com::MemberTable& clsTrackData::Members() {
    // Card and TrackData go through accessors so that a host's write runs the lookup or the
    // parser. CardScheme, Signature, CashBack and CustomerName have no Let, so a host can only
    // read them.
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
            .Get("TrackData", {}, [](clsTrackData& t, auto) { return Variant(t.TrackData()); })
            .Returns(ArgType::String)
            .Let("TrackData", {ByVal(ArgType::String)},
                 [](clsTrackData& t, auto a) { t.SetTrackData(a[0].GetString()); })
            .Property("Track2Data", &clsTrackData::Track2Data)
            .Get("Signature", {}, [](clsTrackData& t, auto) { return Variant(t.Signature()); })
            .Returns(ArgType::String)
            .Get("CashBack", {}, [](clsTrackData& t, auto) { return Variant(t.CashBack()); })
            .Returns(ArgType::Currency)
            .Get("CustomerName", {}, [](clsTrackData& t, auto) { return Variant(t.CustomerName()); })
            .Returns(ArgType::String)
            .Method("ProcessTrackTwoInformation", {ByVal(ArgType::String)},
                    [](clsTrackData& t, auto a) { return Variant(t.ProcessTrackTwoInformation(vb::CStr(a[0]))); })
            .Returns(ArgType::Boolean)
            .Sub("GetMerchantToken", {}, [](clsTrackData& t, auto) { t.GetMerchantToken(); })
            .Method("LoadSignatureDeviceData", {ByVal(ArgType::Object)},
                    [](clsTrackData& t, auto a) { return Variant(t.LoadSignatureDeviceData(a[0].GetObject())); })
            .Returns(ArgType::Boolean)
            .Sub("Clear", {}, [](clsTrackData& t, auto) { t.Clear(); })
            .Build();
    return table;
}

const com::MemberTable& clsTrackData::EventMembers() {
    // Describes an event that the record sends out, so the entry has no handler. Listeners receive
    // it under the dispatch id 1, which has to stay fixed for those already bound.
    static const com::MemberTable table =
        com::MemberTableBuilder<clsTrackData>("__clsTrackData").Sub("Track2Read", {}, {}).Id(1).Build();
    return table;
}

} // namespace vx::eft
