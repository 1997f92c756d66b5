/*
 * Pins how the next EPS number is drawn: a stored number below the limit goes up by one, and one
 * at or above it restarts at 000001. The result is handed back as six digits and stored as the new
 * Eps_Rn. If either value is missing, the call gives -1.
 */
#include "vove/EpsNumber.h"

#include "vove/ResultCodes.h"
#include "vove/testing/VoveTest.h"

#include <gtest/gtest.h>

namespace vx::vove {
namespace {

using testing::VoveTest;

class EpsNumberTest : public VoveTest {};

TEST_F(EpsNumberTest, CountsUpToTheLimitThenFromOne) {
    struct Row {
        const char* id;
        const char* stored;
        const char* limit;
        const char* next;
    };
    const Row rows[] = {
        {"counts-up", "000317", "999999", "000318"},
        {"leading-zeros", "000009", "000100", "000010"},
        {"at-the-limit", "000100", "000100", "000001"},
        {"above-the-limit", "000500", "000100", "000001"},
        {"zero-stored", "000000", "999999", "000001"},
    };
    SetUserValue(kAllUsers, "Limit_Eps", "999999");
    ASSERT_EQ(Init(), kDatosOk);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        SetShared("Eps_Rn", row.stored);
        // Number and limit both change after Init, so the call has to read them afresh.
        SetUserValue(kAllUsers, "Limit_Eps", row.limit);
        char number[7] = "xxxxxx";
        ASSERT_EQ(NextEpsReferenceNumber(datos(), number), 0);
        EXPECT_STREQ(number, row.next);
        EXPECT_EQ(Shared("Eps_Rn"), std::string(row.next));
        // The number is issued: its log record can be written.
        EXPECT_EQ(datos().FillLogOperation(number, std::string(274, ' ').c_str()), kDatosOk);
    }
}

TEST_F(EpsNumberTest, MissingSettingsGiveNoNumber) {
    ASSERT_EQ(Init(), kDatosOk);
    SetShared("Eps_Rn", "000001");
    // Six digits and a NUL fit. The x's survive both failures, so a caller must go by the return
    // value.
    char number[7] = "xxxxxx";
    EXPECT_EQ(NextEpsReferenceNumber(datos(), number), -1);   // no Limit_Eps
    SetUserValue(kAllUsers, "Limit_Eps", "999999");
    RemoveShared("Eps_Rn");
    EXPECT_EQ(NextEpsReferenceNumber(datos(), number), -1);
    EXPECT_STREQ(number, "xxxxxx");
}

} // namespace
} // namespace vx::vove
