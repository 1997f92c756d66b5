// The pad script vocabulary library through COM: its classes by ProgID, the
// empty answers of their members, the tool's object properties and the
// library's registry keys.
#include "pad/PadScript.h"

#include <gtest/gtest.h>

#include "platform/com/ClassesRoot.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/com/ModuleLoader.h"
#include "platform/com/Registration.h"
#include "platform/com/TypeLibraryKeys.h"
#include "platform/files/testing/FreshRootTest.h"

namespace vx::pad::script {
namespace {

using vb::Variant;

class PadScriptTest : public files::testing::FreshRootTest {
protected:
  // The tests create their objects by ProgID, so the module has to register its classes first.
  void SetUp() override {
    FreshRootTest::SetUp();
    com::AddModuleDirectory(VX_PAD_SCRIPT_DIR);
    ASSERT_EQ(com::RegisterServer(kModulePath), com::S_OK);
  }
};

const char* const kClassNames[] = {"clsBIGNUM", "clsBIN",  "clsDISP",  "clsETHERNET", "clsField",  "clsMsr",
                                   "clsNUM",    "clsSCRIPT", "clsSIG", "clsSMARTCARD", "clsSOUND", "clsSTR",
                                   "clsTool",   "clsUnit", "clsVAR",   "clsSTOPWATCH"};

TEST_F(PadScriptTest, EveryClassIsCreatedByItsProgIdAndNamesTheLibrary) {
  for (const char* name : kClassNames) {
    SCOPED_TRACE(name);
    const std::string progId = std::string("PadScript.") + name;
    vb::ObjectRef object = com::CreateObject(progId);
    ASSERT_TRUE(object);
    // Follows the registry as a client would: from ProgID to class identifier, then to that
    // class's TypeLib key, which has to hold the library's own identifier.
    const auto clsid = com::ClsidFromProgId(progId);
    ASSERT_TRUE(clsid.has_value());
    EXPECT_EQ(com::ClassesRoot::Text("CLSID\\" + com::ToString(*clsid) + "\\TypeLib"),
              com::ToString(com::GuidOf(kLibraryId)));
  }
  // The same identifier and version have to lead on to the module's path and to the library's
  // name, or the TypeLib keys checked above would point nowhere.
  EXPECT_EQ(com::TypeLibraryPath(com::GuidOf(kLibraryId), kLibraryVersion), std::string(kModulePath));
  EXPECT_EQ(com::ClassesRoot::Text(std::string("TypeLib\\") + com::ToString(com::GuidOf(kLibraryId)) + "\\" +
                                   kLibraryVersion),
            "PadScript");
}

TEST_F(PadScriptTest, MembersAnswerTheEmptyValueOfTheirResult) {
  struct Row {
    const char* id;
    const char* cls;
    const char* member;
    std::vector<Variant> args;
    Variant expected;
  };
  // Text results are empty strings, SetVar gives False and the numeric results are 16-bit zeros.
  // Activate has no result, so Empty is expected of it.
  const Row rows[] = {
      {"str-getvar", "clsSTR", "GetVar", {Variant("AMOUNT")}, Variant(std::string())},
      {"bignum-setvar", "clsBIGNUM", "SetVar", {Variant("N"), Variant(5)}, Variant(false)},
      {"unit-model", "clsUnit", "Model", {}, Variant(static_cast<std::int16_t>(0))},
      {"bin-calclrc", "clsBIN", "CalcLRC", {Variant("B")}, Variant(static_cast<std::int16_t>(0))},
      {"bin-tohex", "clsBIN", "ToHex", {Variant("B")}, Variant(std::string())},
      {"stopwatch-gettime", "clsSTOPWATCH", "GetTime", {}, Variant(static_cast<std::int16_t>(0))},
      {"smartcard-activate", "clsSMARTCARD", "Activate", {}, Variant()},
      {"num-sum", "clsNUM", "Sum",
       {Variant("a"), Variant("b"), Variant("c"), Variant("d"), Variant("e")},
       Variant(static_cast<std::int16_t>(0))},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    vb::ObjectRef object = com::CreateObject(std::string("PadScript.") + row.cls);
    // The rows are const, so the call gets its own copy of the arguments.
    std::vector<Variant> args = row.args;
    const Variant got = com::InvokeByName(object, row.member, vb::InvokeKind::Method, args);
    // Type and value are checked apart, so a zero of the wrong type is reported as such. Empty has
    // no value to compare, which leaves the type as the whole check for Activate.
    EXPECT_EQ(vb::VarType(got), vb::VarType(row.expected));
    if (!vb::IsEmpty(row.expected)) {
      EXPECT_TRUE(got == row.expected);
    }
  }
  // Left answers a byte array and is checked outside the table, by type alone: the array flag
  // joined with the byte type.
  vb::ObjectRef bin = com::CreateObject("PadScript.clsBIN");
  std::vector<Variant> args{Variant("B"), Variant(static_cast<std::int16_t>(2))};
  const Variant left = com::InvokeByName(bin, "Left", vb::InvokeKind::Method, args);
  EXPECT_EQ(vb::VarType(left), vb::vbArray | vb::vbByte);
}

TEST_F(PadScriptTest, ToolReleasesItsObjectPropertiesWhenDestroyed) {
  vb::ObjectRef sig = com::CreateObject("PadScript.clsSIG");
  // The count is taken while this test alone uses the object; the checks below are relative to it,
  // so they don't depend on how many references creation leaves.
  const std::uint32_t alone = sig->RefCount();
  {
    vb::ObjectRef tool = com::CreateObject("PadScript.clsTool");
    EXPECT_TRUE(com::Get(tool, "SIG").GetObject().IsNothing());
    com::SetRef(tool, "SIG", sig);
    EXPECT_TRUE(com::Get(tool, "SIG").GetObject().Is(sig));
    // The objects that Get returned were temporaries and let go at the end of their statements, so
    // the one extra reference is the tool's.
    EXPECT_EQ(sig->RefCount(), alone + 1);
  }
  // The inner block has ended and destroyed the tool, so a count back at its start shows that the
  // property's reference was released.
  EXPECT_EQ(sig->RefCount(), alone);

  vb::ObjectRef var = com::CreateObject("PadScript.clsVAR");
  vb::ObjectRef str = com::CreateObject("PadScript.clsSTR");
  com::SetRef(var, "STR", str);
  EXPECT_TRUE(com::Get(var, "STR").GetObject().Is(str));
}

TEST(PadScriptTypesTest, EnumerationValues) {
  // Each listed value is pinned as a plain number, so adding or reordering enumerators in a way
  // that shifts one of them fails here.
  EXPECT_EQ(Success, 20);
  EXPECT_EQ(Alarm, 16);
  EXPECT_EQ(Normal_Bell, 1);
  EXPECT_EQ(Fail, 24);
  EXPECT_EQ(COTF, 7);
  EXPECT_EQ(Font16x24, 5);
  EXPECT_EQ(PortID_2::InternalPortA, 64);
  EXPECT_EQ(Styles::Border, 4);
}

}  // namespace
}  // namespace vx::pad::script
