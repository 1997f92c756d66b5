/*
 * Checks that a Declare object ties a C++ signature to a named entry in a shared library, and that
 * it binds at the first call, not at construction. A call maps the Windows library name to a host
 * file and looks up the exact entry name, raising VB error 53 when the library is absent and 453
 * when the entry is.
 */
#include "platform/vb/Declare.h"
#include "platform/vb/Strings.h"

#include "platform/vb/testing/VbTesting.h"

#include <gtest/gtest.h>

namespace vx::vb {
namespace {

using testing::ExpectVbError;

// Points the Windows library name "VxTest.dll" at the library the tests'
// build made; other names keep the default mapping.
class DeclareTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLibraryMapping([](std::string_view library) {
            // Upper-casing before the comparison lets "vxtest.DLL" reach the same library as
            // "VxTest.dll".
            if (UCase(library) == "VXTEST.DLL") return std::string(VB_TEST_EXPORTS);
            return "lib" + LCase(library) + ".so";
        });
    }
    // The mapping outlives the fixture object, so it goes back to the default for whatever test
    // runs next.
    void TearDown() override { SetLibraryMapping(nullptr); }
};

TEST_F(DeclareTest, OutputsByReferenceAndPrefilledBufferComeBackWritten) {
    Declare<std::int32_t(std::int32_t, std::int32_t*, char*)> fill("VxTest.dll", "vx_fill");
    std::int32_t out = 0;
    // The callee writes through a raw pointer and can't grow the string, so the space must exist
    // before the call. The length stays 20 afterwards: four digits and 16 blanks.
    std::string buffer = Space(20);
    std::int32_t seen = fill(21, &out, buffer.data());
    EXPECT_EQ(out, 42);
    EXPECT_EQ(seen, 20);  // the library saw the whole pre-filled buffer
    EXPECT_EQ(buffer, "4111" + Space(16));
    EXPECT_TRUE(fill.IsBound());

    Declare<std::int32_t(std::int32_t, std::int32_t)> add("VxTest.dll", "vx_add");
    EXPECT_EQ(add(2, 3), 5);
    Declare<void(DateRecord*)> today("vxtest.DLL", "vx_today");
    DateRecord record{};
    today(&record);
    EXPECT_EQ(record.year, 2024);
    EXPECT_EQ(record.month, 3);
    EXPECT_EQ(record.day, 5);
}

TEST_F(DeclareTest, MissingEntryRaises453AtTheFirstCallNotBefore) {
    Declare<std::int32_t(std::int32_t)> missing("VxTest.dll", "vx_not_there");  // no error yet
    EXPECT_FALSE(missing.IsBound());
    ExpectVbError(453, [&] { missing(1); });
    // A failed lookup must not leave the object looking bound, so the second call has to raise as
    // well.
    ExpectVbError(453, [&] { missing(1); });
    try {
        missing(1);
    } catch (const VbError& e) {
        EXPECT_EQ(e.Description(), "Can't find DLL entry point vx_not_there in VxTest.dll");
    }
    // Names are exact: the case differs, so it is another entry.
    Declare<std::int32_t(std::int32_t, std::int32_t)> wrongCase("VxTest.dll", "VX_ADD");
    ExpectVbError(453, [&] { wrongCase(1, 2); });
}

TEST_F(DeclareTest, MissingLibraryRaises53) {
    Declare<std::int32_t()> absent("NoSuchLibrary.dll", "anything");
    ExpectVbError(53, [&] { absent(); });
    // The default mapping drops the directory and the ".dll" ending, lower-cases the rest, and
    // wraps it in "lib" and ".so".
    SetLibraryMapping(nullptr);
    EXPECT_EQ(MapLibraryName("NoSuchLibrary.dll"), "libnosuchlibrary.so");
    EXPECT_EQ(MapLibraryName("C:\\Windows\\System32\\QSRules.dll"), "libqsrules.so");
    EXPECT_EQ(MapLibraryName("ftbroker"), "libftbroker.so");
}

TEST_F(DeclareTest, DecoratedNamesBindOnlyInTheirDecoratedForm) {
    // In this stdcall style of name, the suffix is the size of the arguments in bytes, here two
    // 4-byte integers.
    Declare<std::int32_t(std::int32_t, std::int32_t)> decorated("VxTest.dll", "_vx_set_amount@8");
    EXPECT_EQ(decorated(7, 1000), 1007);
    Declare<std::int32_t(std::int32_t, std::int32_t)> plain("VxTest.dll", "vx_set_amount");
    ExpectVbError(453, [&] { plain(7, 1000); });
}

} // namespace
} // namespace vx::vb
