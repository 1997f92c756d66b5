// WireTest.cpp - the encoding of values on the bus, through a loopback that
// stands for the other process's object table.
#include <gtest/gtest.h>

#include <map>

#include "platform/com/Wire.h"

namespace vx::com::wire {
namespace {

// Objects leave as numbered addresses and come back as the same objects.
struct Loopback {
    // Holds a reference to each object sent, so an object stays alive while only its address is on
    // the way.
    std::map<std::string, vb::ObjectRef> table;
    ObjectWriter writer = [this](const vb::ObjectRef& o) {
        // Numbers start at 1 and nothing is removed, so no path is used twice. An object written
        // twice gets two paths, both leading back to it.
        const std::string path = "/vx/obj/" + std::to_string(table.size() + 1);
        table[path] = o;
        return ObjectAddress{":1.7", path, o->TypeName()};
    };
    // at() throws for a path that was never handed out, so a wrong address fails the test instead
    // of giving an empty object.
    ObjectReader reader = [this](const ObjectAddress& a) { return table.at(a.path); };
};

TEST(WireTest, EveryKindComesBackAsItWent) {
    Loopback loop;
    vb::ObjectRef object(new vb::Object);
    // The first dimension runs from 1 to 2 and the second from 0 to 0. The lower bound of 1 shows
    // that bounds travel, and At(2, 0) is the last cell.
    vb::VbArray grid({{1, 2}, {0, 0}}, vb::VarKind::Variant);
    grid.At(2, 0) = vb::Variant("cell");
    vb::VbArray none({vb::VbArray::Bound{}}, vb::VarKind::String); // Dim a() As String
    // Leaves an array without dimensions that still knows its elements are strings; both facts are
    // checked after the trip.
    none.Erase();
    // The checks below go by position, so a new value belongs at the end. The string of three
    // bytes is built with its length because it starts with a zero byte, where a plain literal
    // would stop.
    const std::vector<vb::Variant> values = {
        vb::Variant(), vb::Variant::Null(), vb::Variant(static_cast<std::int16_t>(-2)), vb::Variant(-7),
        vb::Variant::Boolean(1), vb::Variant(1.5f), vb::Variant(-0.25), vb::Variant(vb::Currency::FromRaw(12345)),
        vb::Variant(vb::Date(1.5)), vb::Variant(std::string("\0\xA3\xFF", 3)), vb::Variant(""),
        vb::Variant(object), vb::Variant::Nothing(), vb::Variant::Error(static_cast<std::int32_t>(0x80020004)),
        vb::Variant(static_cast<std::uint8_t>(200)), vb::Variant(grid), vb::Variant(none)};
    const auto back = DecodeValues(EncodeValues(values, loop.writer), loop.reader);
    ASSERT_EQ(back.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        // Every value's type is compared here; the lines after the loop check contents where the
        // type alone would not show a loss.
        EXPECT_EQ(vb::VarType(back[i]), vb::VarType(values[i]));
    }
    // The raw 1 must survive: turning it into VB's usual True would give -1.
    EXPECT_EQ(back[4].GetBooleanRaw(), 1);
    EXPECT_EQ(back[7].GetCurrency().Raw(), 12345);
    EXPECT_EQ(back[8].GetDate().Serial(), 1.5);
    EXPECT_EQ(back[9].GetString(), std::string("\0\xA3\xFF", 3));
    EXPECT_EQ(back[10].GetString(), "");
    // Compares the pointers, so the very same object has to return, not an equal one.
    EXPECT_EQ(back[11].GetObject().Get(), object.Get());
    EXPECT_FALSE(back[12].GetObject());
    EXPECT_EQ(back[13].GetError(), static_cast<std::int32_t>(0x80020004));
    EXPECT_EQ(back[15].GetArray().LBound(1), 1);
    EXPECT_EQ(vb::CStr(back[15].GetArray().At(2, 0)), "cell");
    EXPECT_EQ(back[16].GetArray().Dimensions(), 0);
    EXPECT_EQ(back[16].GetArray().ElementKind(), vb::VarKind::String);
}

TEST(WireTest, ByReferenceValuesTravelAsTheirTargets) {
    Loopback loop;
    vb::Variant target(42);
    const std::vector<vb::Variant> values = {vb::Variant::ByRef(target)};
    const auto back = DecodeValues(EncodeValues(values, loop.writer), loop.reader);
    // The reference is resolved on the way out: what arrives is a plain 42 with no tie to target.
    EXPECT_FALSE(back[0].IsByRef());
    EXPECT_EQ(back[0].GetLong(), 42);
}

TEST(WireTest, BytesThatAreNoValuesAreRefused) {
    Loopback loop;
    // A valid encoding for the rows to spoil: one drops its last byte, another adds one. Both must
    // fail, so decoding has to use up the bytes exactly.
    const auto good = EncodeValues(std::vector<vb::Variant>{vb::Variant("text")}, loop.writer);
    struct Row {
        const char* id;
        std::vector<std::uint8_t> bytes;
    } rows[] = {
        {"empty", {}},
        {"cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
        {"left over", [&] {
             auto b = good;
             b.push_back(0);
             return b;
         }()},
        {"unknown kind", {1, 0, 0, 0, 0x63, 0}},
        {"count beyond the bytes", {0xFF, 0xFF, 0xFF, 0x7F}},
        {"three dimensions", {1, 0, 0, 0, 0x00, 0x20, 12, 0, 3}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Refusal means std::runtime_error; another exception type, or none, fails the row.
        EXPECT_THROW(DecodeValues(row.bytes, loop.reader), std::runtime_error);
    }
}

TEST(WireTest, NamesOfClassesAndAppIdsAreValidBusNames) {
    const Guid clsid = GuidOf("{AC17F14E-6A16-11D3-ABEA-00105A6CA437}");
    // Braces and hyphens are dropped, and a letter goes in front, C for a class and A for an
    // AppID. It keeps the part from starting with a digit when the GUID does.
    EXPECT_EQ(ClassBusName(clsid), "vx.Class.CAC17F14E6A1611D3ABEA00105A6CA437");
    EXPECT_EQ(AppBusName(clsid), "vx.App.AAC17F14E6A1611D3ABEA00105A6CA437");
    EXPECT_EQ(ClassObjectPath(clsid), "/vx/class/CAC17F14E6A1611D3ABEA00105A6CA437");
}

} // namespace
} // namespace vx::com::wire
