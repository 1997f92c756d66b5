// JournalTest.cpp - the journal tests' fixture (see JournalTest.h).
#include "eft/receipts/tests/JournalTest.h"

#include <gtest/gtest.h>

#include <fstream>

#include "eft/data/clsDatabase.h"
#include "eft/shared/clsRegistry.h"
#include "eft/data/PreparedCommands.h"
#include "eft/shared/SessionObjects.h"
#include "eft/session/modSessionBackOffice.h"
#include "host/HostRegistry.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Transcript.h"
#include "platform/opos/Devices.h"
#include "platform/opos/Printer.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Date.h"

namespace vx::eft::testing {

namespace {

// Sets up the state the journal's tests start from, on top of the receipt fixture, and supplies
// helpers that cut text into lines and compose a three-field printer line. The base set-up runs
// first because the sales are inserted through the gobjDatabase it connects. The clock, the
// commands, the registry object and the two printers follow, and the shared renderer is created
// last. TearDown lets go of that renderer first, then of the prepared commands, and leaves the
// rest to the base class.
constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";

} // namespace

void JournalTest::SetUp() {
    ReceiptTest::SetUp();
    // A fatal assertion in the base leaves only the base's method, so without this test the
    // inserts below would run on a store that was not set up.
    if (HasFatalFailure()) return;
    const bool vur = StoreSchema() == host::Schema::Vur2009;
    std::ifstream in(std::string(VX_RECEIPT_FIXTURES) + (vur ? "/journal_vur2009.sql" : "/journal_classic.sql"));
    ASSERT_TRUE(in) << "no journal fixture";
    std::string line;
    std::int32_t affected = 0;
    while (std::getline(in, line)) {
        // The empty test must come first, as back() on an empty string is undefined.
        if (line.empty() || line.rfind("--", 0) == 0) continue;
        if (line.back() == ';') line.pop_back();
        gobjDatabase->Execute(line, affected);
    }
    // A date serial counts days, so half a day added to midnight gives 12:00.
    vb::FixClock(vb::Date(vb::DateSerial(2026, 3, 10).Serial() + 0.5));
    ASSERT_TRUE(PrepareCommands()) << forms::transcript::Text();
    gobjRegistry = vb::MakeObject<clsRegistry>();
    ASSERT_TRUE(opos::RegisterDevice("POSPrinter", "Rcpt1"));
    ASSERT_TRUE(opos::RegisterPrinter("Office", true));
    gobjReceipt = com::CreateObject("EFT.clsReceipt");
    ASSERT_TRUE(vb::CBool(com::Call(gobjReceipt, vur ? "PrepareReceiptCommandsPOS2009" : "PrepareReceiptCommands")));
}

void JournalTest::TearDown() {
    gobjReceipt.Reset();
    ResetPreparedCommands();
    ReceiptTest::TearDown();
}

void JournalTest::SetAddInValue(const char* name, const std::string& value) {
    host::WriteHostValue(kAddInKey, name, value);
}

std::vector<std::string> JournalTest::Lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        // Text after the last CR LF still counts as a line, but a closing CR LF adds no empty one:
        // "a\r\nb\r\n" gives "a" and "b".
        if (end == std::string::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

std::string JournalTest::Line(const std::string& left, const std::string& middle, const std::string& right,
                              bool middleRight, bool rightRight) {
    // Cuts from the right when the text is too long, even in a right-aligned field, so the width
    // subtraction below cannot wrap. The three fields give 16 + 24 + 16 = 56 characters.
    auto fit = [](std::string text, std::size_t width, bool alignRight) {
        if (text.size() > width) text.resize(width);
        const std::string pad(width - text.size(), ' ');
        return alignRight ? pad + text : text + pad;
    };
    return fit(left, 16, false) + fit(middle, 24, middleRight) + fit(right, 16, rightRight);
}

} // namespace vx::eft::testing
