// TenderRecordTest.h - the fixture of the tender record windows' tests: the
// connected sample store (ConnectedDatabaseTest) with the prepared commands
// built, the recording signature-pad driver registered, and every document
// the report controls print caught with the printer's name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "eft/data/tests/ConnectedDatabaseTest.h"
#include "eft/session/tests/RecordingSigCap.h"
#include "platform/ado/Recordset.h"
#include "platform/forms/ReportControl.h"

namespace vx::eft::testing {

class TenderRecordTest : public ConnectedDatabaseTest {
protected:
    struct Tender {
        int id = 0;
        int transaction = 0;
        std::string description;
        double amount = 0;
        std::string card, approval, holder, bank, serial, license, state, birthDate, transit;
    };
    struct Printed {
        std::string device;
        std::vector<forms::ReportPage> pages;
    };

    void SetUp() override;
    void TearDown() override;

    // One host tender entry (classic schema).
    void AddTender(const Tender& t);
    // One account-history row of `transaction` with the signature text.
    void AddSignature(int transaction, const std::string& points);
    // The tender-details recordset of `transaction` from the prepared command.
    static vb::Ref<ado::Recordset> TenderDetails(int transaction);
    // The signature picture's Windows path in the add-in's folder.
    static std::string ImageFile();
    // What the report controls printed, in order.
    static std::vector<Printed>& PrintedDocuments();

    std::unique_ptr<RecordingSigCap> sigCap_;

private:
    forms::ReportPrinter previous_;
};

} // namespace vx::eft::testing
