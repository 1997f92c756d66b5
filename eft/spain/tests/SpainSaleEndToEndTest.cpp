// SpainSaleEndToEndTest.cpp - a Spanish card sale played by the till program
// vxpos as a child process, beside the simulated card host service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eft/spain/tests/SpainTillTest.h"
#include "platform/opos/Spool.h"

namespace vx::eft::testing {
namespace {

using SpainSaleEndToEndTest = SpainTillTest;

TEST_F(SpainSaleEndToEndTest, CardSaleIsApprovedPrintedStoredAndTheRunEndsCleanly) {
    const struct {
        const char* id;
        const char* card;     // the operator's steps on the popup
        const char* method;   // the stored record's card read method
    } rows[] = {
        {"keyed",
         "  click frmSpainPopup.cmdNew\n"
         "  type frmSpainPopup.txtPAN 4512345678901234\n"
         "  type frmSpainPopup.txtExpiry 1228\n"
         "  click frmSpainPopup.cmdok\n",
         "M"},
        // The popup keeps the raw tracks in its record; the host's tender
        // line gets only the card number and expiry read from them.
        {"swiped", "  swipe %B4512345678901234^PEREZ/ANA^2812101?;4512345678901234=2812101?\n", "S"},
    };
    std::size_t sales = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const Run sale = Vxpos({"--script", Script(std::string("sale\n"
                                                               "  item 1001 1\n"
                                                               "  item 1002 1\n"
                                                               "  cell frmTender.grdTenderType 2 2\n"
                                                               "  type frmTender.grdTenderType 50\n"
                                                               "  key Enter\n"
                                                               "  click frmTender.cmdOK\n"
                                                               "  wait 30000 for form frmSpainPopup\n") +
                                                   row.card +
                                                   "  wait 30000 for text frmSpainPopup.cmdok &Close\n"
                                                   "  click frmSpainPopup.cmdok\n"
                                                   "  click frmPostTender.cmdClose\n"
                                                   "end\n")},
                               row.id);
        ++sales;
        EXPECT_EQ(sale.status, 0) << sale.output;
        EXPECT_NE(sale.output.find("hook: type 8 EFT.clsSpain -> True"), std::string::npos) << sale.output;
        EXPECT_EQ(host_.Arrivals().size(), sales) << sale.output;
        // The stored record: EPS reference number and card read method.
        const auto rows = Rows("SELECT EPSReferenceNumber, CardReadMethod FROM VxEFT_DCCTable");
        ASSERT_EQ(rows.size(), sales) << sale.output;
        EXPECT_TRUE(rows.back().ends_with(std::string(" ") + row.method)) << rows.back();
        // The posted card tender lines: the stored card number and expiry.
        EXPECT_EQ(Rows("SELECT CreditCardNumber, CreditCardExpiration FROM TenderEntry WHERE CreditCardNumber <> '' "
                       "ORDER BY ID"),
                  (std::vector<std::string>(sales, "XXXXXXXXXXXX1234 1228")))
            << sale.output;
        const std::string paper = opos::PaperText("Receipt1");
        EXPECT_NE(paper.find("EMPRESA: 12345678"), std::string::npos) << "the plug-in's receipts are printed\n"
                                                                      << paper;
    }
}

} // namespace
} // namespace vx::eft::testing
