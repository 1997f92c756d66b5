/*
 * Tests the VB Collection through its C++ methods and through late-bound calls by name. The cases
 * build small collections, then check the order of the items, how keys and positions find them,
 * and which run-time error number a bad call raises. Failed calls are followed by further use of
 * the same collection, which shows that they left it unchanged.
 */
#include "platform/vb/Collection.h"

#include "platform/vb/testing/VbTesting.h"

#include <gtest/gtest.h>

namespace vx::vb {
namespace {

using testing::ExpectVbError;

// Joins the items' values, not their keys, in enumeration order, so one string comparison checks
// both content and order.
std::string Keys(Collection& c) {
    std::string out;
    for (const Variant& item : c.NewEnum()) out += CStr(item);
    return out;
}

TEST(CollectionTest, KeysAreCaseInsensitiveAndErrorsAreTheRuntimes) {
    auto c = MakeObject<Collection>();
    c->Add("first", "K");
    ExpectVbError(457, [&] { c->Add("second", "k"); });
    EXPECT_EQ(c->Count(), 1);
    c->Add("second");
    // A text index is looked up as a key and raises 5 when unknown. A number is a position from 1
    // to Count, so with two items both 3 and 0 raise 9.
    ExpectVbError(5, [&] { (void)c->Item("x"); });
    ExpectVbError(9, [&] { (void)c->Item(3); });
    ExpectVbError(9, [&] { (void)c->Item(0); });
    ExpectVbError(13, [&] { c->Add("third", 5); });
    ExpectVbError(13, [&] { (void)c->Item(Variant::Null()); });
    EXPECT_EQ(c->Item("k").GetString(), "first");
    EXPECT_EQ(c->Item(2).GetString(), "second");
    EXPECT_EQ(c->Item(2.5).GetString(), "second");  // positions round half to even
}

TEST(CollectionTest, ForEachInInsertionOrderWithBeforeAndAfter) {
    auto c = MakeObject<Collection>();
    c->Add("a", "A");
    c->Add("c", "C");
    // The third argument places the item before a key or position, the fourth after one. The order
    // grows from "ac" to "abc", "abcd" and then "0abcd".
    c->Add("b", Variant::Missing(), "C");
    c->Add("d", Variant::Missing(), Variant::Missing(), "c");
    c->Add("0", Variant::Missing(), 1);
    EXPECT_EQ(Keys(*c), "0abcd");
    // Giving both a before and an after place is an error, even though both positions exist.
    ExpectVbError(5, [&] { c->Add("x", Variant::Missing(), 1, 2); });
    c->Remove("a");
    c->Remove(1);
    EXPECT_EQ(Keys(*c), "bcd");
    ExpectVbError(5, [&] { c->Remove("a"); });
    // The loop visits a snapshot: removing inside it is safe.
    std::string seen;
    // Each pass removes the first remaining item, so three passes empty the collection while the
    // loop still sees all three values.
    for (const Variant& item : ForEachItems(Variant(c))) {
        seen += CStr(item);
        c->Remove(1);
    }
    EXPECT_EQ(seen, "bcd");
    EXPECT_EQ(c->Count(), 0);
}

TEST(CollectionTest, AKeyIsFreeAgainAfterItsItemIsRemovedOrItsAddFailed) {
    auto c = MakeObject<Collection>();
    c->Add("one", "Key");
    ExpectVbError(457, [&] { c->Add("again", "KEY"); });
    // An Add that fails on its place takes no key.
    ExpectVbError(5, [&] { c->Add("lost", "other", "nowhere"); });
    // This would raise 457 if the failed Add above had kept its key, since "other" and "Other" are
    // the same key.
    c->Add("other", "Other");
    c->Remove("key");
    c->Add("back", "kEy");
    EXPECT_EQ(c->Item("KEY").GetString(), "back");
    EXPECT_EQ(c->Count(), 2);
}

TEST(CollectionTest, LateBoundThroughItsDispatchMembers) {
    Variant c = MakeObject<Collection>();
    EXPECT_EQ(TypeName(c), "Collection");
    CallByName(c, "add", InvokeKind::Method, {"one", "key1"});
    CallByName(c, "ADD", InvokeKind::Method, {"two"});
    EXPECT_EQ(CLng(CallByName(c, "Count", InvokeKind::PropertyGet)), 2);
    EXPECT_EQ(CStr(CallByName(c, "Item", InvokeKind::Method, {"KEY1"})), "one");
    CallByName(c, "Remove", InvokeKind::Method, {1});
    EXPECT_EQ(CStr(CallByName(c, "Item", InvokeKind::PropertyGet, {1})), "two");
    // Error 438 covers both an unknown member and an assignment to Count, which can be read but
    // not set.
    ExpectVbError(438, [&] { CallByName(c, "Clear", InvokeKind::Method); });
    ExpectVbError(438, [&] { CallByName(c, "Count", InvokeKind::PropertyPut, {3}); });
}

} // namespace
} // namespace vx::vb
