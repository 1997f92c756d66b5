// Tests of the sorted string collection through its dispatch interface, as
// an outside client uses it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eft/testing/EftTest.h"
#include "platform/com/Creation.h"
#include "platform/com/Enumerator.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/VbError.h"

namespace vx::eft {
namespace {

using vb::ObjectRef;
using vb::Variant;

// The tests reach the collection by program id and member name, not through a C++ type, so they
// see the optional arguments and run-time errors that a late-bound client sees. Both readers below
// turn the stored values into plain strings, so that a test can compare a whole list at once and
// check that position and enumeration agree.
class clsSortTest : public testing::EftTest {
protected:
    // The two settings go in before any value is added, because a value gets its place at the
    // moment of Add and a later change of mode does not move it.
    ObjectRef NewSort(int compare = 0, bool unique = false) {
        ObjectRef sort = com::CreateObject("EFT.clsSort");
        com::Let(sort, "OptionCompare", compare);
        com::Let(sort, "bUniqueValues", unique);
        return sort;
    }
    static std::vector<std::string> ByPosition(const ObjectRef& sort) {
        std::vector<std::string> values;
        const int count = vb::CLng(com::Get(sort, "Count"));
        // Positions run from 1 to Count. The key stays empty because a key that is given would win
        // over the position.
        for (int i = 1; i <= count; ++i) values.push_back(vb::CStr(com::Call(sort, "Item", i, "")));
        return values;
    }
    static std::vector<std::string> ByEnumerator(const ObjectRef& sort) {
        std::vector<std::string> values;
        // The callback answers true for each item so that the walk reaches the last one; the
        // expected lists are complete ones.
        com::ForEach(sort, [&values](Variant& item) {
            values.push_back(vb::CStr(item));
            return true;
        });
        return values;
    }
    // Runs `call` and returns the run-time error it raised.
    template <typename F>
    static vb::VbError RaisedBy(F call) {
        // Only a VbError is caught. An exception of another type leaves the helper and fails the
        // test by itself.
        try {
            call();
        } catch (const vb::VbError& e) {
            return e;
        }
        // ADD_FAILURE records the failure without stopping the test, so a value must still be
        // returned. Error number 0 matches none of the numbers the tests expect.
        ADD_FAILURE() << "no error raised";
        return vb::VbError(0);
    }
};

TEST_F(clsSortTest, StartsEmptyWithBinaryComparisonAndDuplicatesAllowed) {
    // Created directly, since NewSort would write both settings and hide the defaults being
    // tested.
    ObjectRef sort = com::CreateObject("EFT.clsSort");
    EXPECT_EQ(vb::CLng(com::Get(sort, "Count")), 0);
    EXPECT_EQ(vb::CLng(com::Get(sort, "OptionCompare")), 0);
    EXPECT_FALSE(vb::CBool(com::Get(sort, "bUniqueValues")));
    EXPECT_EQ(vb::TypeName(Variant(sort)), "clsSort");
}

TEST_F(clsSortTest, KeepsValuesInSortedOrderByPositionAndEnumerator) {
    struct Row {
        const char* id;
        int compare;
        bool unique;
        std::vector<std::string> added;
        std::vector<std::string> stored;
    };
    // Binary order goes by character code, so "B" (66) comes before "a" (97). Under text
    // comparison b, B, a becomes a, b, B: "B" equals "b" and is placed behind it. With unique
    // values the equal newcomer is dropped and the first spelling stays, so a, A leaves only "a".
    // The position keys all have twelve digits, which makes their text order the same as their
    // numeric order.
    const Row rows[] = {
        {"b-a-c", 0, false, {"b", "a", "c"}, {"a", "b", "c"}},
        {"seven-scrambled", 0, false, {"d", "b", "f", "a", "c", "e", "g"}, {"a", "b", "c", "d", "e", "f", "g"}},
        {"descending", 0, false, {"e", "d", "c", "b", "a"}, {"a", "b", "c", "d", "e"}},
        {"binary-capitals-first", 0, false, {"b", "B", "a"}, {"B", "a", "b"}},
        {"text-ignores-case", 1, false, {"b", "C", "a"}, {"a", "b", "C"}},
        {"text-equal-goes-after", 1, false, {"b", "B", "a"}, {"a", "b", "B"}},
        {"binary-duplicates-kept", 0, false, {"m", "a", "m"}, {"a", "m", "m"}},
        {"binary-unique-refuses-equal", 0, true, {"x", "x"}, {"x"}},
        {"binary-unique-keeps-other-case", 0, true, {"x", "X"}, {"X", "x"}},
        {"text-unique-refuses-other-case", 1, true, {"a", "A"}, {"a"}},
        {"text-unique-among-many", 1, true, {"c", "a", "b", "B", "C", "A"}, {"a", "b", "c"}},
        {"database-compares-as-text", 2, true, {"b", "a", "A", "B"}, {"a", "b"}},
        {"position-keys", 0, false, {"000020000001", "000010000030", "000010000002"},
         {"000010000002", "000010000030", "000020000001"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        ObjectRef sort = NewSort(row.compare, row.unique);
        // Add is called without RaisedBy: a duplicate refused under bUniqueValues has to pass
        // silently, as an error here would end the test.
        for (const std::string& value : row.added) com::Call(sort, "Add", value, "");
        EXPECT_EQ(ByPosition(sort), row.stored);
        EXPECT_EQ(ByEnumerator(sort), row.stored);
    }
}

TEST_F(clsSortTest, ChangingTheComparisonLaterDoesNotResort) {
    ObjectRef sort = NewSort(0);
    com::Call(sort, "Add", "b", "");
    com::Call(sort, "Add", "B", "");
    com::Let(sort, "OptionCompare", 1);
    // Adding b and then B in text mode would have given b, B. The order B, b therefore shows that
    // the binary placement survived the change.
    EXPECT_EQ(ByPosition(sort), (std::vector<std::string>{"B", "b"}));
}

TEST_F(clsSortTest, AComparisonModeOutsideTheThreeRaisesOnceValuesMustBeCompared) {
    // The setter accepts 7 without complaint; the mode is not tested until two values meet.
    ObjectRef sort = NewSort(7);
    com::Call(sort, "Add", "first", "");  // an empty collection needs no comparison
    // Error 5 is Visual Basic's "Invalid procedure call or argument". The count below shows that
    // the failed Add stored nothing.
    EXPECT_EQ(RaisedBy([&] { com::Call(sort, "Add", "second", ""); }).Number(), 5);
    EXPECT_EQ(vb::CLng(com::Get(sort, "Count")), 1);
    // The search does not pass the bad mode on as an error: it answers 0, not found, although
    // "first" is stored.
    EXPECT_EQ(vb::CLng(com::Call(sort, "ExistsInCollection", "first", std::int16_t{0})), 0);
}

TEST_F(clsSortTest, ValuesUnderKeysAreReadAndRemovedByKeyWithoutRegardToCase) {
    ObjectRef sort = NewSort();
    com::Call(sort, "Add", "banana", "Fruit");
    EXPECT_EQ(vb::CStr(com::Call(sort, "Item", 0, "Fruit")), "banana");

    // Keys ignore case even though this collection compares its values in binary mode, so "FRUIT"
    // collides with "Fruit". Error 457 is Visual Basic's number for a key already in use.
    const vb::VbError duplicate = RaisedBy([&] { com::Call(sort, "Add", "apple", "FRUIT"); });
    EXPECT_EQ(duplicate.Number(), 457);
    EXPECT_EQ(vb::CLng(com::Get(sort, "Count")), 1);

    com::Call(sort, "Add", "apple", "first");
    com::Call(sort, "Add", "cherry");  // the key is optional
    EXPECT_EQ(ByPosition(sort), (std::vector<std::string>{"apple", "banana", "cherry"}));
    // Position 3 holds "cherry", so getting "banana" proves that the key decided.
    EXPECT_EQ(vb::CStr(com::Call(sort, "Item", 3, "fruit")), "banana");  // the key wins over the position
    EXPECT_EQ(vb::CStr(com::Call(sort, "Item", 0, "FIRST")), "apple");

    com::Call(sort, "Remove", 0, "fRuIt");
    EXPECT_EQ(ByPosition(sort), (std::vector<std::string>{"apple", "cherry"}));
    // Removing "banana" moved "cherry" from position 3 to 2, which is why 2 is the right index
    // here.
    com::Call(sort, "Remove", 2, "");
    EXPECT_EQ(ByPosition(sort), (std::vector<std::string>{"apple"}));
}

TEST_F(clsSortTest, FailedAccessRaisesTheErrorChosenByTheArguments) {
    struct Row {
        const char* id;
        bool filled;
        const char* member;
        int index;
        const char* key;
        int number;
        const char* description;
    };
    // The rows pin the order of the checks. An empty collection is reported first, even when a key
    // is given. Next comes an empty key together with index 0. A key that is given is then looked
    // up alone: "nokey" with the valid index 1 still fails as a key. Only without a key is the
    // index checked, and -1 counts as invalid, not as missing.
    const Row rows[] = {
        {"item-empty", false, "Item", 1, "", -2147215504, "Empty Collection"},
        {"item-empty-by-key", false, "Item", 0, "k", -2147215504, "Empty Collection"},
        {"item-no-key-no-index", true, "Item", 0, "", -2147215502, "Key And Index are both Missing"},
        {"item-unknown-key", true, "Item", 1, "nokey", -2147215503, "Not Matching Key"},
        {"item-beyond-end", true, "Item", 3, "", -2147215501, "Invalid Index"},
        {"item-negative", true, "Item", -1, "", -2147215501, "Invalid Index"},
        {"remove-empty", false, "Remove", 1, "", -2147215504, "Empty Collection"},
        {"remove-no-key-no-index", true, "Remove", 0, "", -2147215502, "Key And Index are both Missing"},
        {"remove-unknown-key", true, "Remove", 0, "nokey", -2147215503, "Not Matching Key"},
        {"remove-beyond-end", true, "Remove", 9, "", -2147215501, "Invalid Index"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        ObjectRef sort = NewSort();
        if (row.filled) {
            com::Call(sort, "Add", "a", "ka");
            com::Call(sort, "Add", "b", "");
        }
        const vb::VbError e = RaisedBy([&] { com::Call(sort, row.member, row.index, row.key); });
        EXPECT_EQ(e.Number(), row.number);
        EXPECT_EQ(e.Source(), "clsSort");
        EXPECT_EQ(e.Description(), row.description);
        // A failed Item or Remove must leave both values in place.
        EXPECT_EQ(vb::CLng(com::Get(sort, "Count")), row.filled ? 2 : 0);
    }
}

TEST_F(clsSortTest, ExistsInCollectionFindsByValuePositionOrKey) {
    ObjectRef sort = NewSort();
    com::Call(sort, "Add", "pear", "p");
    com::Call(sort, "Add", "apple", "a");
    com::Call(sort, "Add", "fig", "");
    // Stored as apple, fig, pear.
    struct Row {
        const char* id;
        const char* text;
        int mode;
        int position;
    };
    // Mode 0 searches by value, 1 by position given as text, and 2 by key; other modes find
    // nothing. The result is the sorted position, not the order of adding: key "p" was added first
    // but answers 3. Values follow the binary comparison, so "PEAR" is missed, while key "A" finds
    // "a". A position that is out of range or not a number gives 0 and no error.
    const Row rows[] = {
        {"value-first", "apple", 0, 1},
        {"value-middle", "fig", 0, 2},
        {"value-last", "pear", 0, 3},
        {"value-missing", "plum", 0, 0},
        {"value-other-case", "PEAR", 0, 0},
        {"position", "2", 1, 2},
        {"position-beyond-end", "4", 1, 0},
        {"position-zero", "0", 1, 0},
        {"position-not-a-number", "abc", 1, 0},
        {"key", "p", 2, 3},
        {"key-other-case", "A", 2, 1},
        {"key-missing", "x", 2, 0},
        {"mode-3", "apple", 3, 0},
        {"mode-negative", "apple", -1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(vb::CLng(com::Call(sort, "ExistsInCollection", row.text, static_cast<std::int16_t>(row.mode))),
                  row.position);
    }
    // Where Item and Remove raise an error on an empty collection, this search just answers 0.
    ObjectRef empty = NewSort();
    EXPECT_EQ(vb::CLng(com::Call(empty, "ExistsInCollection", "", std::int16_t{0})), 0);
    EXPECT_EQ(vb::CLng(com::Call(empty, "ExistsInCollection", "1", std::int16_t{1})), 0);
}

TEST_F(clsSortTest, TextComparisonFindsAValueInAnyCase) {
    ObjectRef sort = NewSort(1);
    com::Call(sort, "Add", "Beta", "");
    com::Call(sort, "Add", "alpha", "");
    // Position 2 also confirms the sorting: in binary order "Beta" would stand before "alpha" and
    // answer 1.
    EXPECT_EQ(vb::CLng(com::Call(sort, "ExistsInCollection", "BETA", std::int16_t{0})), 2);
}

} // namespace
} // namespace vx::eft
