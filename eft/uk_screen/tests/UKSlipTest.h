// UKSlipTest.h - the fixture of the UK popup's printing tests: the UK popup
// fixture with PCR on, a receipt printer of each kind the slips print on
// (an OPOS printer whose spool the test reads line by line, a serial printer
// on a pseudo-terminal pair, the Windows default printer with a page of a
// set width), the store's row in host.db, the trace log, and the UK number
// format.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "eft/uk_screen/tests/UKPopupTest.h"
#include "platform/serial/testing/PtyPort.h"

namespace vx::eft::testing {

class UKSlipTest : public UKPopupTest {
protected:
    static constexpr const char* kReceiptPrinter = "UKReceipt";
    static constexpr const char* kWindowsPrinter = "UKSlip";
    static constexpr int kSerialPort = 4;

    void SetUp() override;
    void TearDown() override;

    // The OPOS receipt printer of the register, set up by SetOPOSProperties.
    void UseOposPrinter();
    // What the OPOS printer printed, one entry per line without its CR LF
    // (blanks kept); a cut is the entry "<cut 100>" (its percentage).
    std::vector<std::string> OposLines();
    // The lines of OposLines from the first that equals `first`.
    std::vector<std::string> OposLinesFrom(const std::string& first);
    // A serial printer of `columns` on COM4, the test holding the far end.
    void UseSerialPrinter(int columns);
    serial::testing::PtyPort& SerialFarEnd() { return *pty_; }
    // The Windows default printer, `columns` characters a line, as `kind`
    // (DefaultPrinter or NamedPrinter).
    void UseWindowsPrinter(int columns, std::int32_t kind);

    // The store's configuration row in host.db, and the add-in's database
    // objects open on it.
    void SeedStore(const std::string& name, const std::string& address1, const std::string& address2,
                   const std::string& city, const std::string& state, const std::string& country,
                   const std::string& phone);
    // The trace log, written to its file from now on, and its text.
    void EnableLog();
    std::string LogText();

    // Counts the entries of `lines` equal to `text`.
    static int Count(const std::vector<std::string>& lines, const std::string& text);
    // True when some entry of `lines` contains `text`.
    static bool Contains(const std::vector<std::string>& lines, const std::string& text);

private:
    std::unique_ptr<serial::testing::PtyPort> pty_;
};

} // namespace vx::eft::testing
