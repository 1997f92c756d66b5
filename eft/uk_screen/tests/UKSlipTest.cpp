// UKSlipTest.cpp - the UK printing tests' fixture (see UKSlipTest.h).
#include "eft/uk_screen/tests/UKSlipTest.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "eft/data/modSessionRows.h"
#include "eft/shared/SessionObjects.h"
#include "eft/data/modSessionStartup.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/Transcript.h"
#include "platform/opos/Devices.h"
#include "platform/opos/Printer.h"
#include "platform/opos/Spool.h"
#include "platform/vb/Locale.h"

namespace vx::eft::testing {

namespace {

// A text as a T-SQL literal.
std::string Quoted(const std::string& text) {
    // Doubles each single quote so that it cannot end the literal early: O'Neil becomes 'O''Neil'.
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

} // namespace

void UKSlipTest::SetUp() {
    UKPopupTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so without this check the
    // set-up would run on with a null popup.
    if (HasFatalFailure()) return;
    // The slips' amounts are pinned to the UK number format.
    vb::ApplyLocaleProfile("en-GB");
    // Must follow the base SetUp, which sets this to "False".
    gstrPCRValue = "True";
}

void UKSlipTest::TearDown() {
    // The answers are kept under the printer's name, outside the fixture, so they are cleared for
    // the next test. The pseudo-terminal goes last, after the popup that may be using it is
    // unloaded.
    opos::SetPrinterAnswers(kReceiptPrinter, {});
    UKPopupTest::TearDown();
    pty_.reset();
}

void UKSlipTest::UseOposPrinter() {
    ASSERT_TRUE(opos::RegisterDevice("POSPrinter", kReceiptPrinter));
    gstrActivePrinterName = kReceiptPrinter;
    gintActivePrinterType = OPOSPrinter;
    gCardAuth.PrinterType = OPOSPrinter;
    // The printer name and type are in place before the popup drops its earlier printer state and
    // sets up again. The assertions here end only this helper, so a caller checks HasFatalFailure.
    Popup().ResetPrinter();
    ASSERT_TRUE(Popup().SetOPOSProperties()) << forms::transcript::Text();
}

std::vector<std::string> UKSlipTest::OposLines() {
    std::vector<std::string> lines;
    std::string pending;
    for (const opos::SpoolRecord& record : opos::ReadSpool(kReceiptPrinter)) {
        if (record.op == "text") {
            // A text record need not end at a line end, so the remainder is carried over: "Tot"
            // then "al\r\nThanks" gives the line "Total" and leaves "Thanks" pending.
            pending += record.Text("data");
            for (std::size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
                lines.push_back(pending.substr(0, end));
                pending.erase(0, end + 2);
            }
        } else if (record.op == "cut") {
            // Text still without its CR LF is stored before the cut entry, which keeps the printed
            // order.
            if (!pending.empty()) lines.push_back(pending);
            pending.clear();
            lines.push_back("<cut " + std::to_string(record.Number("percentage")) + ">");
        }
    }
    if (!pending.empty()) lines.push_back(pending);
    return lines;
}

std::vector<std::string> UKSlipTest::OposLinesFrom(const std::string& first) {
    std::vector<std::string> lines = OposLines();
    // Matches a whole entry, not a part of one; with no match the result is empty.
    const auto it = std::find(lines.begin(), lines.end(), first);
    return std::vector<std::string>(it, lines.end());
}

void UKSlipTest::UseSerialPrinter(int columns) {
    // The port pair is made before the popup is pointed at it. SerialFarEnd dereferences pty_, so
    // it may be called only after this.
    pty_ = std::make_unique<serial::testing::PtyPort>(kSerialPort);
    gCardAuth.PrinterType = SerialPort;
    gCardAuth.PrinterColumns = static_cast<std::int16_t>(columns);
    Popup().comPrinter.Comm().SetCommPort(kSerialPort);
    Popup().comPrinter.Comm().SetSettings("9600,n,8,1");
}

void UKSlipTest::UseWindowsPrinter(int columns, std::int32_t kind) {
    ASSERT_TRUE(opos::RegisterPrinter(kWindowsPrinter, true));
    ASSERT_TRUE(opos::SetPageColumns(kWindowsPrinter, columns));
    gCardAuth.PrinterType = kind;
}

void UKSlipTest::SeedStore(const std::string& name, const std::string& address1, const std::string& address2,
                           const std::string& city, const std::string& state, const std::string& country,
                           const std::string& phone) {
    // The fixture's store is seeded and the add-in connected to it already.
    db_->Execute("DELETE FROM Configuration");
    // The old rows are deleted first, so this one is the only store row. The values are built into
    // the statement as text, hence Quoted around each.
    db_->Execute("INSERT INTO Configuration (StoreID, StoreName, StoreAddress1, StoreAddress2, StoreCity, StoreState, "
                 "StoreCountry, StorePhone) VALUES (1, " +
                 Quoted(name) + ", " + Quoted(address1) + ", " + Quoted(address2) + ", " + Quoted(city) + ", " +
                 Quoted(state) + ", " + Quoted(country) + ", " + Quoted(phone) + ")");
}

void UKSlipTest::EnableLog() {
    // Replaces the log object made by the popup fixture's SetUp, so a reference taken earlier does
    // not see this one.
    gobjLog = vb::MakeObject<clsLog>();
    gobjLog->Enabled(true);
    gobjLog->CreateLogFile("", "");
}

std::string UKSlipTest::LogText() {
    // Without a log, or with a file that cannot be opened, the text is empty.
    if (!gobjLog) return {};
    std::ifstream in(files::MapPath(gobjLog->LogFilePath()).host, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Compares whole lines, unlike Contains: for the single line "Total 25.00", counting "Total" gives
// 0 while Contains gives true.
int UKSlipTest::Count(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

bool UKSlipTest::Contains(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

} // namespace vx::eft::testing
