// frmMPSBPopUpTest.cpp - MPSB sales and voids through CardAuth against the
// simulated terminal: the request texts, approval and its records, declines,
// refusals before any connection, and the log's masking.
#include <gtest/gtest.h>

#include "eft/data/clsAccountHistories.h"
#include "eft/nz_mpsb/tests/MPSBPopupTest.h"
#include "eft/session/PopupShared.h"
#include "platform/forms/Transcript.h"
#include "platform/vb/Locale.h"

namespace vx::eft::testing {
namespace {

namespace mpsb = peers::mpsb;
using forms::step::Answer;
using forms::step::Call;
using forms::step::Click;

class frmMPSBPopUpTest : public MPSBPopupTest {};

TEST_F(frmMPSBPopUpTest, SaleRequestIsTheAmountInTheLocaleNumberForm) {
    struct Row {
        const char* id;
        const char* locale;
        double amount;
        const char* request;
    };
    const Row rows[] = {{"whole", "en-US", 100, "BRANDEL-POS;0200;100"},
                        {"cents", "en-US", 0.05, "BRANDEL-POS;0200;0.05"},
                        {"comma", "es-ES", 7.25, "BRANDEL-POS;0200;7,25"}};
    std::size_t n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        vb::ApplyLocaleProfile(row.locale);
        Terminal().SetScript({mpsb::Reply::Answer(kApproval)});
        Script({TerminalHas(++n), Tick(), Click("frmMPSBPopUp.cmdCancel")});
        EXPECT_TRUE(Authorise(row.amount)) << forms::transcript::Text();
        EXPECT_EQ(Terminal().Requests().back(), row.request);
        const auto sent = LogLinesStarting("-----------------In GetRequestDataFormat SckClient.State= 7 text=");
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), std::string("-----------------In GetRequestDataFormat SckClient.State= 7 text=") +
                                   row.request);
    }
    vb::ApplyLocaleProfile("en-US");
}

} // namespace
} // namespace vx::eft::testing
