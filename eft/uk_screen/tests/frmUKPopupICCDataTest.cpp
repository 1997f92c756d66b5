// frmUKPopupICCDataTest.cpp - the chip data block of the UK slips: headings,
// labelled fields, the detail switch and the empty text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eft/data/modSessionSettings.h"
#include "eft/uk_screen/tests/SlipLines.h"
#include "eft/uk_screen/tests/UKSlipTest.h"

namespace vx::eft::testing {
namespace {

using slip::C;
using slip::Dots;
using slip::LR;
using Lines = std::vector<std::string>;

// Feeds semicolon-separated chip texts to PrintICCData and compares the lines that reach the OPOS
// printer. The code before the first semicolon picks the heading, the fields after it become
// labelled lines in a fixed order, and gConfiguration.PrintICCDebugInfo decides whether the later
// fields are printed as well. Expected slips are assembled by Join from a heading, kBasic, kDetail
// and a closing dotted line.
class frmUKPopupICCDataTest : public UKSlipTest {};

// Thirteen fields without the heading code, which each row puts in front: the first six match
// kBasic and the last seven match kDetail, in the same order.
constexpr const char* kFields = "A0000000031010;240101;251231;4111111111111111;TC;ABCDEF;40;1E0300;E800;"
                                "0000008000;F040;0010;F0E0";

const Lines kBasic = {LR("AID:", "A0000000031010"), LR("App Eff:", "240101"), LR("App Exp:", "251231"),
                      LR("App PAN:", "4111111111111111"), LR("Crypto Type:", "TC"),
                      LR("App Cryptogram / Crypto Value:", "ABCDEF")};
// Printed only when the detail switch is 1. The blank at the end of the last label is part of the
// expected text.
const Lines kDetail = {LR("Crypto Info Data:", "40"),
                       LR("CVM Result:", "1E0300"),
                       LR("Trans Status Info:", "E800"),
                       LR("Terminal Verification Result:", "0000008000"),
                       LR("IAC - Default:", "F040"),
                       LR("IAC - Denial:", "0010"),
                       LR("IAC- Online/Card Holder Name: ", "F0E0")};

Lines Join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST_F(frmUKPopupICCDataTest, HeadingsFieldsAndDetailSwitch) {
    UseOposPrinter();
    const Lines heading = {Dots(), C("ICC"), Dots()};
    struct Row {
        const char* id;
        std::string data;
        std::int16_t detail;
        Lines expected;
    };
    // An empty or absent field loses its line and the rest keep their labels. An unknown code
    // prints not even the closing dots, while a lower-case p loses only its heading. The empty
    // text prints its wording without centring.
    const Row rows[] = {
        {"chip-with-detail", std::string("I;") + kFields, 1, Join({heading, kBasic, kDetail, {Dots()}})},
        {"pin-without-detail", std::string("P;") + kFields, 0,
         Join({{Dots(), C("PIN Verified"), Dots()}, kBasic, {Dots()}})},
        {"lower-case-has-no-heading", std::string("p;") + kFields, 0, Join({kBasic, {Dots()}})},
        {"empty-text", "", 1, {Dots(), "Signature Verified", Dots()}},
        {"empty-field-4-drops-its-line-only", "P;A0000000031010;240101;;4111111111111111;TC;ABCDEF", 0,
         Join({{Dots(), C("PIN Verified"), Dots()},
               {kBasic[0], kBasic[1], kBasic[3], kBasic[4], kBasic[5]},
               {Dots()}})},
        {"short-text", "I;A0000000031010", 1, Join({heading, {kBasic[0]}, {Dots()}})},
        {"chip-and-signature-heading-only", std::string("PS;") + kFields, 1, {Dots(), C("Chip & Signature"), Dots()}},
        {"keyed-heading-only", "K", 0, {Dots(), C("Keyed"), Dots()}},
        {"unknown-code-prints-nothing", std::string("X;") + kFields, 1, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // The rows share one printer whose lines pile up, so only those added after this count
        // belong to the row.
        const std::size_t before = OposLines().size();
        gConfiguration.PrintICCDebugInfo = row.detail;
        Popup().mstrICCData = row.data;
        Popup().PrintICCData();
        const Lines all = OposLines();
        EXPECT_EQ(Lines(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), row.expected);
    }
}

} // namespace
} // namespace vx::eft::testing
