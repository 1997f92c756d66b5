// frmUKPopupICCData.cpp - the chip data block of the UK card slips: how the
// cardholder was verified and, for a chip card, the data of the chip
// application that took part.
//
// Exports (member of frmUKPopup): PrintICCData.
//
// Model. mstrICCData holds ";"-separated fields: the verification code, then
// thirteen application fields (AID, dates, card number, cryptogram, issuer
// action codes...). The code selects a heading ("I" ICC, "P" PIN Verified,
// ...); for "I", "i", "P" and "p" fields 2 to 7 follow under their labels
// and, with the settings' PrintICCDebugInfo not 0, fields 8 to 14 as well.
// The fields are taken with the add-in's shared splitter GetNextToken.
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "eft/data/modSessionSettings.h"
#include "eft/data/modSessionTokens.h"
#include "eft/uk_screen/frmUKPopup.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

namespace {

// The headings of the verification codes, compared exactly.
constexpr std::array<std::pair<const char*, const char*>, 6> kHeadings{{
    {"I", "ICC"},
    {"P", "PIN Verified"},
    {"K", "Keyed"},
    {"S", "Swiped"},
    {"U", "Unknown"},
    {"PS", "Chip & Signature"},
}};

// The labels of fields 2 to 14; fields 8 on print only with the detail switch.
constexpr std::array<const char*, 13> kLabels{
    "AID:",
    "App Eff:",
    "App Exp:",
    "App PAN:",
    "Crypto Type:",
    "App Cryptogram / Crypto Value:",
    "Crypto Info Data:",
    "CVM Result:",
    "Trans Status Info:",
    "Terminal Verification Result:",
    "IAC - Default:",
    "IAC - Denial:",
    "IAC- Online/Card Holder Name: ",
};
constexpr std::size_t kAlwaysPrinted = 6;

} // namespace

void frmUKPopup::PrintICCData() {
    auto dotted = [this] { PrintLine(FillDots(".")); };
    if (mstrICCData.empty()) {
        dotted();
        PrintLine("Signature Verified");
        dotted();
        return;
    }
    // Every field is taken before anything is printed, so nothing printed in
    // between can move the shared splitter.
    const std::string code = GetNextToken(vb::Variant(mstrICCData), ";");
    std::array<std::string, kLabels.size()> fields;
    for (std::string& field : fields) field = GetNextToken(vb::Variant::Null(), ";");

    for (const auto& [known, heading] : kHeadings) {
        if (code != known) continue;
        dotted();
        PrintCentre(heading);
        dotted();
        break;
    }
    // Lower case codes print no heading but do print their data.
    if (code != "I" && code != "i" && code != "P" && code != "p") return;
    const std::size_t count = gConfiguration.PrintICCDebugInfo != 0 ? kLabels.size() : kAlwaysPrinted;
    for (std::size_t i = 0; i < count; ++i) {
        if (!fields[i].empty()) PrintLeftRight(kLabels[i], fields[i]);
    }
    dotted();
}

} // namespace vx::eft
