// clsTrackData.h - the add-in's record of one presented card: card number,
// expiry, the address-verification values, security code, start date, issue
// number and PIN text, with the card scheme named from the card-range table
// "IINTable.txt" of the data directory.
//
// Exports: clsTrackData, kTrackDataProgId, LookUpCardScheme.
//
// Model. The session core creates one record per process in the UK modes
// (gobjTrackData, modSessionStartup.h) and the stored-card loader fills it;
// the UK popup reads it by name. Public fields are plain members; `Card`
// is a property whose every write looks the scheme up. The table holds one
// range per line, fields separated by ";": the lowest and highest card
// number prefix (compared as texts, byte by byte) and, after the last ";",
// the scheme name. Used on the host's GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/MemberTable.h"

namespace vx::eft {

inline constexpr const char* kTrackDataProgId = "EFT.clsTrackData";

// The scheme name of the first line of the table file `tablePath` whose
// range holds a prefix of `card`, or none (`found` False) when no line does
// or `card` is empty. Raises the file errors (53 for a missing table).
std::string LookUpCardScheme(const std::string& tablePath, const std::string& card, bool& found);

class clsTrackData : public com::Dispatchable<clsTrackData> {
public:
    static const com::MemberTable& Members();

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
    std::int32_t CardType = 0;

    // Sets CardScheme from "IINTable.txt" of the data directory for Card.
    void GetMerchantToken();
    // Empties the card values (card, scheme, expiry, PIN) and clears
    // TracksProcessed; the address, security values and separators stay.
    void Clear();

private:
    std::string card_;
    std::string cardScheme_;
};

} // namespace vx::eft
