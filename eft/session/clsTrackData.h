// clsTrackData.h - the add-in's record of one presented card: raw reader
// text and its tracks, card number, expiry, the address-verification
// values, security code, start date, issue number, PIN text, and what the
// signature pad adds (signature, cash back, customer name, card type), with
// the card scheme named from the card-range table "IINTable.txt" of the
// data directory.
//
// Exports: clsTrackData, kTrackDataProgId, CardRangeLine, ReadCardRanges,
// LookUpCardScheme, gstrIINLine.
//
// Model. The session core creates one record per process in the UK modes
// (gobjTrackData, modSessionStartup.h) and the stored-card loader fills it;
// the UK popup reads it by name; the US windows fill records of their own.
// Public fields are plain members; `Card` is a property whose every write
// looks the scheme up, and every write of `TrackData` (the keyboard-wedge
// text received so far) runs the parser: the text is split at the end
// sentinel; one piece is track 1 when it holds the member splitter, else
// track 2; two or more pieces are track 1 and track 2 (a third is ignored).
// Once a track 2 is in, its card number and four expiry characters are
// taken and the event Track2Read is raised (the record sources it to a
// WithEvents holder). A parse that fails shows its box and raises nothing.
//
// The card-range table holds one range per line, fields separated by ";":
// the lowest and highest card number prefix and, after the last ";", the
// scheme name; other screens read further fields of the same line. One
// reader (ReadCardRanges) serves every caller, each with its own match
// rule; the line last read stays in gstrIINLine. Used on the host's GUI
// thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/com/ConnectionPoint.h"
#include "platform/com/MemberTable.h"
#include "platform/vb/Currency.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

inline constexpr const char* kTrackDataProgId = "EFT.clsTrackData";

// The card-range table's line last read.
extern std::string gstrIINLine;

// One line of the card-range table, split at ";" (a line without ";" is a
// single field).
struct CardRangeLine {
    std::vector<std::string> fields;
    // Field `n` counted from 1; "" when the line has fewer.
    std::string Field(std::size_t n) const { return n >= 1 && n <= fields.size() ? fields[n - 1] : std::string(); }
    // The scheme name: the text after the last ";".
    const std::string& Scheme() const { return fields.back(); }
};

// Reads the table file `tablePath` line by line (a line that ends in LF
// alone is a line too), keeping each in gstrIINLine, and hands each to
// `visit` until it answers true (stop). Raises the file errors of opening
// and reading it (53 for a missing table); the file is closed either way.
void ReadCardRanges(const std::string& tablePath, const std::function<bool(const CardRangeLine&)>& visit);

// The scheme name of the first line of the table file `tablePath` whose
// range holds a prefix of `card`, or none (`found` False) when no line does
// or `card` is empty. Raises the file errors (53 for a missing table).
std::string LookUpCardScheme(const std::string& tablePath, const std::string& card, bool& found);

class clsTrackData : public com::Dispatchable<clsTrackData>, public com::ConnectionPointContainer {
public:
    clsTrackData();

    static const com::MemberTable& Members();
    // The event interface: Track2Read, no arguments.
    static const com::MemberTable& EventMembers();
    std::vector<com::ConnectionPoint*> ConnectionPoints() override { return {&events_}; }

    // --- Public fields, with their defaults ---------------------------------
    bool TracksProcessed = false;
    // 0 nothing yet, 1 swiped, 2 keyed, 3 capture cancelled.
    std::int32_t CardReadState = 0;
    std::string StartSentinel = ";";
    std::string EndSentinel = "?";
    std::string Track2Splitter = "=";
    std::string MemberSplitter = "^";
    // Street address for address checks; the UK screens show it as the
    // house number.
    std::string Address;
    std::string Zip;
    std::string CVV;
    std::string StDate;
    std::string IssueNo;

    // --- Properties ----------------------------------------------------------
    // The raw reader text received so far; writing it sets CardReadState 1
    // and runs the parser (see above).
    const std::string& TrackData() const { return trackData_; }
    void SetTrackData(const std::string& text);
    // Track 2 without its sentinels (the parser's, or the pad's).
    std::string Track2Data;
    const std::string& Card() const { return card_; }
    // Stores the number and looks its scheme up (GetMerchantToken); a table
    // that is missing or unreadable raises after the number is stored.
    void SetCard(const std::string& card);
    std::string ExpiryDate;
    std::string ExpiryMonth;
    // The PIN text; the UK keyed path keeps the cardholder's post code here.
    std::string PIN;
    // The scheme of the last number that matched a range (kept when a later
    // number matches none).
    const std::string& CardScheme() const { return cardScheme_; }
    // 0 credit card, any other value a debit card (as the pad reports it).
    std::int32_t CardType = 0;
    // What the signature pad gave (LoadSignatureDeviceData).
    const std::string& Signature() const { return signature_; }
    vb::Currency CashBack() const { return cashBack_; }
    const std::string& CustomerName() const { return customerName_; }

    // Splits `track2` at Track2Splitter: the card number (stored without the
    // scheme lookup), then the first four characters of the rest as the
    // expiry, then GetMerchantToken. True; a track 2 without the splitter
    // raises 9 with the number stored, a missing table its file error.
    bool ProcessTrackTwoInformation(const std::string& track2);
    // Sets CardScheme from "IINTable.txt" of the data directory for Card.
    void GetMerchantToken();
    // Copies, in this order, the pad driver's Card (without the lookup),
    // ExpiryDate, Track2Data, SignatureData, CashBack, Track2Data again,
    // CardType, PIN and CustomerName, reading each by name. True.
    bool LoadSignatureDeviceData(const vb::ObjectRef& pad);
    // Empties the reader text, both tracks, the signature and the card
    // values (card, scheme, expiry, expiry month, PIN) and clears
    // TracksProcessed; CardReadState, the separators, the address and
    // security values, CashBack, CustomerName and CardType stay.
    void Clear();

private:
    // The parser of a TrackData write; raises what the track handling raises.
    void ParseTrackData();

    std::string trackData_;
    std::string track1_;
    std::string card_;
    std::string cardScheme_;
    std::string signature_;
    vb::Currency cashBack_;
    std::string customerName_;
    com::SinkList events_;
};

} // namespace vx::eft
