// TenderRecordTest.cpp - the tender record windows' fixture.
#include "eft/session/tests/TenderRecordTest.h"

#include <gtest/gtest.h>

#include "eft/EftModule.h"
#include "eft/data/PreparedCommands.h"
#include "eft/session/frmTenderInformation.h"
#include "platform/ado/Parameters.h"
#include "platform/files/Versions.h"
#include "platform/forms/Transcript.h"

namespace vx::eft::testing {

// Adds to the connected store what the tender record tests need: built commands, the recording
// driver and a report printer that keeps each document in a list. Tests then insert rows with
// AddTender and AddSignature and read tender rows back through TenderDetails, which relies on
// PrepareCommands having succeeded here. TearDown puts the earlier printer back and releases the
// driver before the base fixture ends.
void TenderRecordTest::SetUp() {
    ConnectedDatabaseTest::SetUp();
    // A fatal assertion in the base SetUp ends only that function, so it has to be checked before
    // going on.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(PrepareCommands()) << forms::transcript::Text();
    sigCap_ = std::make_unique<RecordingSigCap>();
    PrintedDocuments().clear();
    previous_ = forms::SetReportPrinter([](const std::string& device, const std::vector<forms::ReportPage>& pages) {
        PrintedDocuments().push_back({device, pages});
    });
}

// The default form instances are released while the driver class is still registered and the base
// fixture is still up; the base TearDown therefore comes last.
void TenderRecordTest::TearDown() {
    forms::SetReportPrinter(previous_);
    forms::ReleaseDefaultInstances();
    sigCap_.reset();
    ConnectedDatabaseTest::TearDown();
}

void TenderRecordTest::AddTender(const Tender& t) {
    Run("INSERT INTO TenderEntry (ID, TransactionNumber, Description, Amount, CreditCardNumber, "
        "CreditCardApprovalCode, AccountHolder, BankNumber, SerialNumber, License, State, BirthDate, TransitNumber) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {t.id, t.transaction, t.description, vb::Variant(vb::Currency::FromDouble(t.amount)), t.card, t.approval,
         t.holder, t.bank, t.serial, t.license, t.state, t.birthDate, t.transit});
}

void TenderRecordTest::AddSignature(int transaction, const std::string& points) {
    Run("INSERT INTO VxEFT_AccountHistory (TransactionNumber, Signature) VALUES (?, ?)", {transaction, points});
}

vb::Ref<ado::Recordset> TenderRecordTest::TenderDetails(int transaction) {
    // The command object is global and keeps its parameters, so the transaction number has to be
    // set before each Execute.
    gcmdGetTenderEntryDetails->Parameters()->Item(vb::Variant(0))->SetValue(vb::Variant(transaction));
    return gcmdGetTenderEntryDetails->Execute();
}

std::string TenderRecordTest::ImageFile() {
    return files::ApplicationFolderOf(kEftModule) + "\\" + kSignatureImageFile;
}

std::vector<TenderRecordTest::Printed>& TenderRecordTest::PrintedDocuments() {
    static std::vector<Printed> printed;
    return printed;
}

} // namespace vx::eft::testing
