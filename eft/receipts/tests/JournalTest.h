// JournalTest.h - the fixture of the journal's tests: the renderer's store
// (ReceiptTest) with the journal's sales of fixtures/journal_*.sql, the
// prepared commands, the registry object and the shared renderer
// gobjReceipt as the back-office start-up leaves them, the database clock
// at 2026-03-10 12:00, the OPOS receipt printer "Rcpt1" and the default
// Windows printer "Office".
#pragma once

#include <string>
#include <vector>

#include "eft/receipts/tests/ReceiptTest.h"

namespace vx::eft::testing {

class JournalTest : public ReceiptTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a text value of the add-in key.
    static void SetAddInValue(const char* name, const std::string& value);
    // The lines of a text cut at CR LF.
    static std::vector<std::string> Lines(const std::string& text);
    // The OPOS line of the three fields as the renderer lays them out.
    static std::string Line(const std::string& left, const std::string& middle, const std::string& right,
                            bool middleRight, bool rightRight);
};

class ClassicJournalTest : public JournalTest {
protected:
    host::Schema StoreSchema() const override { return host::Schema::Classic; }
};

class Vur2009JournalTest : public JournalTest {
protected:
    host::Schema StoreSchema() const override { return host::Schema::Vur2009; }
};

} // namespace vx::eft::testing
