// clsOPOSPrint.h - the OPOS receipt template layout (public class
// "EFT.clsOPOSPrint") and its public enums.
//
// Exports: clsOPOSPrint, Sections, EnumPrintBitMapOptions.
//
// Model: the client adds clsOPOSFields under twelve-digit position keys (top,
// then left, each as "000000"); a key list (clsSort) keeps the keys in text
// order, so rows come out by top and the fields of a row by left.
// CreateHeaderString lays every row out on a 40-column receipt: each of the n
// fields of a row owns a column of w = CInt(40 / n - 0.5) characters, w - 1
// of them carrying text, and a text longer than that goes on in the same
// column on the next printed lines. Each printed line is ESC plus an
// alignment text, the line and a line feed; after the row come its marker
// lines, without line ends: "VxBaRcOdE" + kind + data for a field tagged 1,
// "VxPiCtUrE" + reference for 2, "VxPaPeRcUt" + percentage for 3, and
// "VxBlAnKSp" for a tag beginning with "B". A tag that begins with no digit
// (an empty one included) and the digits 0 and 4 to 9 print as plain text.
// The lines go to colPrint, which the class never empties; the client prints
// them and reads the marker lines itself.
#pragma once

#include <cstdint>
#include <string>

#include "eft/receipts/clsOPOSFields.h"
#include "eft/receipts/clsSort.h"
#include "platform/com/MemberTable.h"
#include "platform/vb/Collection.h"

namespace vx::eft {

// The template sections a text of Parsestring belongs to.
enum Sections : std::int32_t {
    vsrDetail = 0,
    vsrHeader = 1,
    vsrFooter = 2,
    vsrPageHeader = 3,
    vsrPageFooter = 4,
    srGroupHeader1 = 5,
    vsrGroupFooter1 = 6,
    vsrGroupHeader2 = 7,
    vsrGroupFooter2 = 8,
};

// Where the client prints the logo.
enum EnumPrintBitMapOptions : std::int16_t {
    PrintAtTop = 1,
    PrintAtBottom = 2,
    PrintAtTopBottom = 3,
};

class clsOPOSPrint : public com::Dispatchable<clsOPOSPrint> {
public:
    static const com::MemberTable& Members();

    // The output lines in print order (a Collection, or Nothing when the
    // client set it so).
    vb::ObjectRef colPrint{vb::MakeObject<vb::Collection>()};
    // Logo settings, kept for the client; the class never reads them.
    std::string BitMapPath;
    std::int16_t BitMapPosition = 0;
    bool PrintBitMap = false;

    // Adds `objField` under its position key; a field whose key is already
    // there is ignored. Raises 91 for Nothing.
    void AddToHeaderCollection(clsOPOSFields& objField);
    // True when `FindKey` is in the key list.
    bool FindNodeHeader(const std::string& FindKey) const;
    // Lays out every field added so far and appends the lines to colPrint. A
    // row's failure is reported in an error box and ends that row only.
    void CreateHeaderString();
    // Appends 40 "-" and CR LF to colPrint; raises 91 when colPrint is Nothing.
    void AddBreak();
    // Empties the key list and the fields; colPrint keeps its lines.
    void ClearCollection();
    // The printer's symbology number of a bar-code kind given as a number
    // text; raises 13 for a text that is no number, 6 beyond a Long.
    static std::int32_t SelectBarCodeType(const std::string& strtype);

private:
    void LayoutRow(const clsSort& row);
    void Append(const std::string& line);

    vb::Ref<clsSort> keys_ = vb::MakeObject<clsSort>();
    vb::Ref<vb::Collection> fields_ = vb::MakeObject<vb::Collection>();
};

} // namespace vx::eft
