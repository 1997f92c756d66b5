/*
 * Checks enumeration of a collection through its NewEnum member, both with ForEach and by driving
 * the enumerator directly. Tenders builds a list enumerator from its items, ForEach hands them to
 * a callback until that returns false, and the descriptions collected show which were visited. The
 * collection's Item member is tested alongside, by position, by description and as the default
 * member.
 */
#include "platform/com/Enumerator.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/LateBinding.h"
#include "platform/com/MemberTable.h"
#include "platform/vb/VbError.h"

namespace vx::com {
namespace {

using P = ArgType;
using vb::ObjectRef;
using vb::Variant;

class Tender : public Dispatchable<Tender> {
public:
    explicit Tender(std::string d) : description(std::move(d)) {}
    static const MemberTable& Members() {
        static const MemberTable table =
            MemberTableBuilder<Tender>("Tender")
                .Get("Description", {}, [](Tender& t, auto) { return Variant(t.description); })
                .Build();
        return table;
    }
    std::string description;
};

// Shaped like the host's tender collection: Item by position (from 1) or by
// description, Count, and NewEnum.
class Tenders : public Dispatchable<Tenders> {
public:
    static const MemberTable& Members() {
        static const MemberTable table =
            MemberTableBuilder<Tenders>("Tenders")
                .Get("Item", {ByVal(P::Variant, "Index")},
                     [](Tenders& ts, auto a) {
                         // The type of the index decides the lookup: the string "2" is compared
                         // with descriptions, while the number 2 is a position. A description that
                         // is not found raises 5.
                         if (a[0].Kind() == vb::VarKind::String) {
                             for (auto& item : ts.items) {
                                 if (vb::CStr(Get(item.GetObject(), "Description")) == a[0].GetString()) return item;
                             }
                             vb::Raise(5);
                         }
                         const auto index = vb::CLng(a[0]);
                         // Positions run from 1 to the item count, so 0 and count + 1 raise 9. The
                         // check must precede the subtraction below, which turns position 2 into
                         // items[1].
                         if (index < 1 || index > static_cast<std::int32_t>(ts.items.size())) vb::Raise(9);
                         return ts.items[static_cast<std::size_t>(index - 1)];
                     })
                .Default()
                .Get("Count", {}, [](Tenders& ts, auto) { return Variant(static_cast<int>(ts.items.size())); })
                .Get("NewEnum", {}, [](Tenders& ts, auto) { return Variant(ObjectRef(new ListEnumerator(ts.items))); })
                .Id(DISPID_NEWENUM)
                .Build();
        return table;
    }
    void Add(const std::string& description) { items.emplace_back(ObjectRef(new Tender(description))); }
    std::vector<Variant> items;
};

std::vector<std::string> Descriptions(const ObjectRef& collection) {
    std::vector<std::string> seen;
    // Returning true asks for the next item, so the whole collection is visited. An empty one
    // leaves the list empty.
    ForEach(collection, [&](Variant& item) {
        seen.push_back(vb::CStr(Get(item.GetObject(), "Description")));
        return true;
    });
    return seen;
}

TEST(EnumeratorTest, ForEachVisitsItemsInOrderAndNoneOfAnEmptyCollection) {
    struct Row {
        const char* id;
        std::vector<std::string> items;
    };
    const Row rows[] = {{"three", {"Cash", "Card", "Cheque"}}, {"none", {}}, {"one", {"Cash"}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        auto* tenders = new Tenders();
        // The reference owns the collection from here on. The plain pointer serves to fill it and
        // is valid while the reference lives.
        ObjectRef collection(tenders);
        for (const auto& item : row.items) tenders->Add(item);
        EXPECT_EQ(Descriptions(collection), row.items);
        EXPECT_EQ(vb::CLng(Get(collection, "Count")), static_cast<std::int32_t>(row.items.size()));
        // The runtime's For Each over a Variant goes through the same member.
        EXPECT_EQ(vb::ForEachItems(Variant(collection)).size(), row.items.size());
    }
}

TEST(EnumeratorTest, DefaultMemberIsItemAndExitForStopsTheLoop) {
    auto* tenders = new Tenders();
    ObjectRef collection(tenders);
    for (const char* d : {"Cash", "Card", "Cheque"}) tenders->Add(d);
    // Tenders(2) is Tenders.Item(2).
    Variant two[] = {Variant(2)};
    const Variant byDefault = InvokeById(collection, DISPID_VALUE, vb::InvokeKind::PropertyGet, two);
    // Is compares identity, so both routes must return the very same object and not one with an
    // equal description.
    EXPECT_TRUE(byDefault.GetObject().Is(Get(collection, "Item", 2).GetObject()));
    EXPECT_EQ(vb::CStr(Get(byDefault.GetObject(), "Description")), "Card");
    // A description works as the index too. "Cheque" was added third, hence items[2].
    EXPECT_TRUE(Get(collection, "Item", "Cheque").GetObject().Is(tenders->items[2].GetObject()));

    int visited = 0;
    // The callback returns true at the first item (1 < 2) and false at the second (2 < 2), so the
    // loop stops with the third unvisited.
    ForEach(collection, [&](Variant&) { return ++visited < 2; });
    EXPECT_EQ(visited, 2);

    ObjectRef enumerator = NewEnum(collection);
    auto& e = dynamic_cast<Enumerator&>(*enumerator);
    Variant item;
    // Skipping two passes Cash and Card, so Next gives Cheque and the one after it reports the
    // end.
    EXPECT_TRUE(e.Skip(2));
    ASSERT_TRUE(e.Next(item));
    EXPECT_EQ(vb::CStr(Get(item.GetObject(), "Description")), "Cheque");
    EXPECT_FALSE(e.Next(item));
    // Reset returns to the first item even after the end was reached.
    e.Reset();
    ASSERT_TRUE(e.Next(item));
    EXPECT_EQ(vb::CStr(Get(item.GetObject(), "Description")), "Cash");
    // After Cash two items are left, so skipping three cannot be completed and gives false.
    EXPECT_FALSE(e.Skip(3));
}

TEST(EnumeratorTest, ObjectsThatCannotBeEnumerated) {
    struct Row {
        const char* id;
        ObjectRef object;
        std::int32_t error;
    };
    // Nothing raises 91, as for a call on an unset variable. An object without a NewEnum member
    // raises 438 instead.
    const Row rows[] = {{"nothing", ObjectRef(), 91}, {"no-new-enum", ObjectRef(new Tender("Cash")), 438}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        try {
            ForEach(row.object, [](Variant&) { return true; });
            ADD_FAILURE() << "enumerated";
        } catch (const vb::VbError& e) {
            EXPECT_EQ(e.Number(), row.error);
        }
    }
}

} // namespace
} // namespace vx::com
