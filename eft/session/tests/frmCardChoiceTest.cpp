// The card-kind window: each button stores its kind and closes the window.
#include "eft/session/frmCardChoice.h"

#include <gtest/gtest.h>

#include "eft/shared/SessionObjects.h"
#include "eft/session/tests/SessionTest.h"

namespace vx::eft::testing {
namespace {

// Clicks each of the two buttons through the operator script and checks that the global
// gintCardChoice ends with the matching kind and that the window is gone once its modal Show
// returns. SetUp gives the window a fresh gobjTranslate after the base set-up.
class frmCardChoiceTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        gobjTranslate = vb::MakeObject<clsTranslate>();
    }
};

TEST_F(frmCardChoiceTest, EachButtonStoresItsKindAndCloses) {
    struct Case {
        const char* id;
        const char* button;
        std::int16_t before;
        std::int16_t expected;
    };
    const Case cases[] = {
        {"debit", "frmCardChoice.cmdDebit", kCardChoiceCredit, kCardChoiceDebit},
        {"credit", "frmCardChoice.cmdCredit", kCardChoiceDebit, kCardChoiceCredit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Starts from the opposite kind, so a button that stored nothing would fail: the debit row
        // goes from credit to debit.
        gintCardChoice = c.before;
        frmCardChoice& window = forms::DefaultInstance<frmCardChoice>();
        // Queued before Show, because a modal Show returns only after the window has closed.
        Script({forms::step::Click(c.button)});
        window.Show(forms::vbModal);
        EXPECT_EQ(gintCardChoice, c.expected);
        EXPECT_FALSE(window.IsLoaded());
        EXPECT_EQ(window.Caption(), "Please Select Transaction Type");
        EXPECT_EQ(window.cmdCredit.Caption(), "Credit Card");
        EXPECT_EQ(window.cmdDebit.Caption(), "Debit Card");
        forms::Unload(window);
    }
}

} // namespace
} // namespace vx::eft::testing
