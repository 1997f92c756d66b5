/*
 * Checks the VB Err object, which keeps the fields of the latest error separately for each thread.
 * Raise fills the fields and throws a VbError; Capture copies a caught VbError into them, and
 * Clear resets them.
 */
#include "platform/vb/ErrObject.h"

#include <gtest/gtest.h>

#include <thread>

namespace vx::vb {
namespace {

TEST(ErrObjectTest, RaiseOfAnObjectErrorIsCaughtWithItsFields) {
    try {
        Err().Raise(vbObjectError + 6000, "clsSort", "Empty Collection");
        FAIL() << "Raise returned";
    } catch (const VbError& e) {
        // vbObjectError is -2147221504, and adding 6000 gives this number.
        EXPECT_EQ(e.Number(), -2147215504);
        EXPECT_EQ(e.Source(), "clsSort");
        EXPECT_EQ(e.Description(), "Empty Collection");
        Err().Capture(e);
    }
    EXPECT_EQ(Err().Number(), -2147215504);
    EXPECT_EQ(Err().Source(), "clsSort");
    EXPECT_EQ(Err().Description(), "Empty Collection");
    Err().Clear();
    EXPECT_EQ(Err().Number(), 0);
    EXPECT_EQ(Err().Description(), "");
}

TEST(ErrObjectTest, DefaultsHelpContextAndHresults) {
    try {
        Err().Raise(13, "modSession", "", "VeRovuda.chm", 1020);
    } catch (const VbError& e) {
        // An empty description is replaced by the standard text for error 13.
        EXPECT_EQ(e.Description(), "Type mismatch");
        EXPECT_EQ(e.HelpContext(), 1020);
    }
    // The handler above never calls Capture, so these values were stored by Raise itself.
    EXPECT_EQ(Err().HelpFile(), "VeRovuda.chm");
    EXPECT_EQ(Err().HelpContext(), 1020);
    Err().Capture(VbError(static_cast<std::int32_t>(0x80040E14u), "Provider", "Incorrect syntax"));
    EXPECT_EQ(Err().Number(), -2147217900);
    // Capture replaces the whole record: the help file left by the earlier Raise must not survive.
    EXPECT_EQ(Err().HelpFile(), "");
}

TEST(ErrObjectTest, EachThreadHasItsOwn) {
    Err().SetNumber(5);
    // Starting at -1 proves that the thread really wrote the 0.
    std::int32_t other = -1;
    std::thread([&] { other = Err().Number(); }).join();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(Err().Number(), 5);
}

} // namespace
} // namespace vx::vb
