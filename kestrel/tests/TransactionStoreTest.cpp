// Tests of the transaction data store: initial values, texts at full length
// with their read-once rule, the registry-backed values with their failures,
// the identifier counter, and the product list with its cursor.
#include "kestrel/TransactionStore.h"

#include "kestrel/StoreEnums.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryValues.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vx::kestrel {
namespace {

using namespace std::string_literals;
using registry::DWORD;
using registry::HKEY_LOCAL_MACHINE;

// The tests seed and read values under this key directly, so it has to be the key the store itself
// uses.
constexpr const char* kSubKey = "SOFTWARE\\Corvane\\Veltra\\Properties";

// Holds one store per test, made lazily so that a test can prepare the registry before the store
// exists.
class TransactionStoreTest : public vx::files::testing::FreshRootTest {
protected:
    // Makes the store on the first call and hands out the same one until store_ is reset. Nothing
    // locks this check, so the first call belongs on the test's own thread.
    TransactionStore& Store() {
        if (!store_) store_ = std::make_unique<TransactionStore>();
        return *store_;
    }
    // The store goes first, while whatever the base fixture set up for the test is still in place.
    void TearDown() override {
        store_.reset();
        FreshRootTest::TearDown();
    }
    // Reads past the store, so that a check of a written value does not depend on the store's own
    // get. An absent value comes back as nullopt and so differs from every expected number.
    static std::optional<DWORD> Stored(const char* name) { return registry::ReadDword(HKEY_LOCAL_MACHINE, kSubKey, name); }
    // The text a get hands out: nullopt for the null text.
    std::optional<std::string> Text(TextField field) {
        // Each call performs a real get: on a read-once field the first call uses the text up and
        // a second one answers nullopt.
        vb::Variant v;
        EXPECT_EQ(Store().GetText(field, &v), com::S_OK);
        if (vb::IsEmpty(v)) return std::nullopt;
        return vb::CStr(v);
    }
    std::int32_t Number(NumberField field) {
        // Starts at -1 so that a get which leaves its out value untouched is not mistaken for a
        // stored 0.
        std::int32_t v = -1;
        EXPECT_EQ(Store().GetNumber(field, &v), com::S_OK);
        return v;
    }
    std::unique_ptr<TransactionStore> store_;
};

// The fields expected to lose their text on the first get. A field whose read-once behaviour
// changes in the store must change here too, or the second read in the text test fails.
constexpr TextField kReadOnceTexts[] = {
    TextField::InputCustomerTrack1Data,     TextField::InputCustomerTrack2Data,     TextField::InputCustomerTrack3Data,
    TextField::InputCustomerManualPAN,      TextField::InputCustomerExpiryDateMonth, TextField::InputCustomerExpiryDateYear,
    TextField::InputMerchantTrack1Data,     TextField::InputMerchantTrack2Data,     TextField::InputMerchantTrack3Data,
};

bool IsReadOnce(TextField field) {
    for (TextField f : kReadOnceTexts) {
        if (f == field) return true;
    }
    return false;
}

TEST_F(TransactionStoreTest, StartsWithTheModuleTextsAnErrorDialogCodeAndZerosWrittenToTheRegistry) {
    EXPECT_EQ(Text(TextField::ModuleDescription),
              "Kestrel is a COM server executable providing the interface for the COM application.  "
              "Compiled:11:44:50 Mar 18 2004"s);
    EXPECT_EQ(Text(TextField::ModuleName), "Kestrel Interface"s);
    EXPECT_EQ(Text(TextField::ModuleVersion), "Version 1.04, 10 Nov 2002"s);
    // Relies on the order of the enum: the module texts checked above come before CardPANData, and
    // Count closes the list.
    for (int i = static_cast<int>(TextField::CardPANData); i < static_cast<int>(TextField::Count); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Text(static_cast<TextField>(i)), std::nullopt);
    }
    for (int i = 0; i < static_cast<int>(NumberField::Count); ++i) {
        SCOPED_TRACE(i);
        const auto field = static_cast<NumberField>(i);
        EXPECT_EQ(Number(field), field == NumberField::DialogReturnCode ? DRC_ERROR : 0);
    }
    // The out values start different from the expected 0 and false, so a get that writes nothing
    // fails the test.
    std::int32_t left = -1, top = -1;
    bool bar = true;
    EXPECT_EQ(Store().GetDisplayDialogLeft(&left), com::S_OK);
    EXPECT_EQ(Store().GetDisplayDialogTop(&top), com::S_OK);
    EXPECT_EQ(Store().GetWantProgressBar(&bar), com::S_OK);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, 0);
    EXPECT_FALSE(bar);
    // No identifier has been drawn in this test, so the counter's 0 is an initial value written
    // out and not the result of a draw.
    for (const char* name : {"DisplayDialogLeft", "DisplayDialogTop", "WantProgressBar", "Indentifier"}) {
        EXPECT_EQ(Stored(name), std::optional<DWORD>(0)) << name;
    }
}

TEST_F(TransactionStoreTest, TextsKeepEveryByteAndThePOSCardInputIsReadOnce) {
    // The second text has a NUL in its middle. The s suffix keeps all three bytes, where a plain
    // literal converted to a string would end after the A.
    const std::string texts[] = {";4111111111111111=2612101?", "A\0B"s};
    for (int i = 0; i < static_cast<int>(TextField::Count); ++i) {
        const auto field = static_cast<TextField>(i);
        for (const std::string& text : texts) {
            SCOPED_TRACE(std::to_string(i) + " " + text);
            ASSERT_EQ(Store().PutText(field, text), com::S_OK);
            EXPECT_EQ(Text(field), text);
            // The second read tells the two kinds of field apart. The next put makes a read-once
            // field readable again, which the second text of the inner loop shows.
            EXPECT_EQ(Text(field), IsReadOnce(field) ? std::nullopt : std::optional<std::string>(text));
        }
        // An empty text is not handed out as an empty string: it reads back as the null text.
        ASSERT_EQ(Store().PutText(field, ""), com::S_OK);
        EXPECT_EQ(Text(field), std::nullopt) << i;
    }
}

TEST_F(TransactionStoreTest, InputMotoTypeIsReadOnceAndOtherNumbersStay) {
    for (int i = 0; i < static_cast<int>(NumberField::Count); ++i) {
        SCOPED_TRACE(i);
        const auto field = static_cast<NumberField>(i);
        ASSERT_EQ(Store().PutNumber(field, MOTO_ECOMMERCE), com::S_OK);
        EXPECT_EQ(Number(field), MOTO_ECOMMERCE);
        // Only InputMotoType falls back after its first read, and it falls back to MOTO_NONE.
        EXPECT_EQ(Number(field), field == NumberField::InputMotoType ? MOTO_NONE : MOTO_ECOMMERCE);
    }
}

TEST_F(TransactionStoreTest, RegistryValuesFollowTheirTypeRulesAndAreWrittenThrough) {
    // All three values are seeded before the first Store() call, so the store meets them whether
    // it reads them when made or on a get.
    registry::WriteText(HKEY_LOCAL_MACHINE, kSubKey, "DisplayDialogLeft", "5");
    // A negative position is kept as its 32-bit pattern: -20 is stored as 0xFFFFFFEC and has to
    // come back signed.
    registry::WriteDword(HKEY_LOCAL_MACHINE, kSubKey, "DisplayDialogTop", static_cast<DWORD>(-20));
    // 256 is 0x100, so its lowest byte is 0 and the flag reads as false although the number is not
    // zero.
    registry::WriteDword(HKEY_LOCAL_MACHINE, kSubKey, "WantProgressBar", 256);
    std::int32_t left = -1, top = -1;
    bool bar = true;
    EXPECT_EQ(Store().GetDisplayDialogLeft(&left), com::S_OK);
    EXPECT_EQ(left, 0) << "a number stored as text counts as absent";
    // The get does more than fall back to 0: it also replaces the unusable text value in the
    // registry with that number.
    EXPECT_EQ(Stored("DisplayDialogLeft"), std::optional<DWORD>(0));
    EXPECT_EQ(Store().GetDisplayDialogTop(&top), com::S_OK);
    EXPECT_EQ(top, -20);
    EXPECT_EQ(Store().GetWantProgressBar(&bar), com::S_OK);
    EXPECT_FALSE(bar) << "only the lowest byte counts";

    // A flag is normalised before it is written: 5 goes in, 1 is stored.
    EXPECT_EQ(Store().PutWantProgressBar(5), com::S_OK);
    EXPECT_EQ(Stored("WantProgressBar"), std::optional<DWORD>(1));
    EXPECT_EQ(Store().GetWantProgressBar(&bar), com::S_OK);
    EXPECT_TRUE(bar);
    EXPECT_EQ(Store().PutDisplayDialogLeft(310), com::S_OK);
    EXPECT_EQ(Store().PutDisplayDialogTop(-4), com::S_OK);
    EXPECT_EQ(Stored("DisplayDialogLeft"), std::optional<DWORD>(310));
    EXPECT_EQ(Stored("DisplayDialogTop"), std::optional<DWORD>(static_cast<DWORD>(-4)));
}

TEST_F(TransactionStoreTest, UniqueIdentifiersCountOnFromTheStoredCounterAndStartAgainAtOne) {
    struct Row {
        const char* id;
        std::optional<DWORD> stored;
        std::int32_t expected;
    };
    // The next identifier is the stored one plus one, so 41 gives 42, as long as the result is
    // positive and fits a signed 32-bit number. 0xFFFFFFFB is -5 when signed and 0x7FFFFFFF has no
    // successor, so both start again at 1, while 0x7FFFFFFE may still move up to the largest
    // value.
    const Row rows[] = {
        {"absent", std::nullopt, 1},       {"41", 41, 42},           {"zero", 0, 1},
        {"minus-five", 0xFFFFFFFBu, 1},    {"largest", 0x7FFFFFFFu, 1}, {"one-below-largest", 0x7FFFFFFEu, 0x7FFFFFFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Removes the counter left by the previous row; without this the "absent" row would depend
        // on its place in the table.
        registry::DeleteKeyTree(HKEY_LOCAL_MACHINE, kSubKey);
        if (row.stored) registry::WriteDword(HKEY_LOCAL_MACHINE, kSubKey, "Indentifier", *row.stored);
        // Drops the previous row's store, so that the draw below comes from a new one that meets
        // the counter just seeded.
        store_.reset();
        std::int32_t id = 0;
        EXPECT_EQ(Store().GetUniqueID(&id), com::S_OK);
        EXPECT_EQ(id, row.expected);
        EXPECT_EQ(Stored("Indentifier"), std::optional<DWORD>(static_cast<DWORD>(row.expected)));
    }
}

TEST_F(TransactionStoreTest, TwoThreadsNeverReceiveTheSameIdentifier) {
    // The store is made here, before the threads start, because Store() creates it without a lock.
    // Each thread then fills a vector of its own, so the store is the only thing they share.
    TransactionStore& store = Store();
    std::vector<std::int32_t> drawn[2];
    auto draw = [&store](std::vector<std::int32_t>& ids) {
        for (int i = 0; i < 500; ++i) {
            std::int32_t id = 0;
            // A failed draw is left out, which makes the total fall short of 1000 below.
            if (store.GetUniqueID(&id) == com::S_OK) ids.push_back(id);
        }
    };
    std::thread first(draw, std::ref(drawn[0]));
    std::thread second(draw, std::ref(drawn[1]));
    first.join();
    second.join();
    // The set swallows duplicates. 1000 distinct numbers with a smallest of 1 and a largest of
    // 1000 can only be 1 to 1000 without a gap.
    std::set<std::int32_t> all(drawn[0].begin(), drawn[0].end());
    all.insert(drawn[1].begin(), drawn[1].end());
    EXPECT_EQ(all.size(), 1000u);
    EXPECT_EQ(*all.begin(), 1);
    EXPECT_EQ(*all.rbegin(), 1000);
    EXPECT_EQ(Stored("Indentifier"), std::optional<DWORD>(1000));
}

TEST_F(TransactionStoreTest, ARegistryThatRefusesWritesLeavesTheValuesWorkingInMemory) {
    // Writing a value creates the parent key, which must exist before it can be made read-only.
    // The store's own key below it does not exist yet and cannot be created afterwards.
    ASSERT_EQ(registry::WriteText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane\\Veltra", "", ""), registry::ERROR_SUCCESS);
    ASSERT_EQ(registry::SetKeyReadOnly(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane\\Veltra", true), registry::ERROR_SUCCESS);
    std::int32_t top = -1;
    // E_FAIL here reports the registry write, not a missing result: the out value is still filled
    // in.
    EXPECT_EQ(Store().GetDisplayDialogTop(&top), com::E_FAIL);
    EXPECT_EQ(top, 0);
    std::int32_t id = 0;
    EXPECT_EQ(Store().GetUniqueID(&id), com::E_FAIL);
    EXPECT_EQ(id, 1);
    // The counter moves on in memory although neither draw could be stored, so the identifiers
    // still differ.
    EXPECT_EQ(Store().GetUniqueID(&id), com::E_FAIL);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(Store().PutDisplayDialogTop(3), com::E_FAIL);
    EXPECT_EQ(Store().GetDisplayDialogTop(&top), com::E_FAIL);
    EXPECT_EQ(top, 3);
    EXPECT_FALSE(registry::KeyExists(HKEY_LOCAL_MACHINE, kSubKey));

    ASSERT_EQ(registry::SetKeyReadOnly(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane\\Veltra", false), registry::ERROR_SUCCESS);
    // Puts the 3 that memory already holds. A put that skipped unchanged values would leave the
    // registry without it.
    EXPECT_EQ(Store().PutDisplayDialogTop(3), com::S_OK) << "written again after the failure";
    EXPECT_EQ(Store().GetDisplayDialogTop(&top), com::S_OK);
    EXPECT_EQ(Stored("DisplayDialogTop"), std::optional<DWORD>(3));
}

TEST_F(TransactionStoreTest, TheProductCursorWalksTheItemsOnlyWhileProductDataIsPresent) {
    struct Current {
        std::optional<std::string> code;
        std::int32_t quantity, amount;
        bool operator==(const Current&) const = default;
    };
    auto current = [this] {
        vb::Variant code;
        // The numbers start at -1, so that the 0 expected when there is no current item must come
        // from the store.
        Current c{std::nullopt, -1, -1};
        EXPECT_EQ(Store().GetInputProductCode(&code), com::S_OK);
        EXPECT_EQ(Store().GetInputProductQuantity(&c.quantity), com::S_OK);
        EXPECT_EQ(Store().GetInputProductAmount(&c.amount), com::S_OK);
        if (!vb::IsEmpty(code)) c.code = vb::CStr(code);
        return c;
    };
    auto first = [this] {
        std::int32_t ok = -1;
        EXPECT_EQ(Store().GetFirstInputProductData(&ok), com::S_OK);
        return ok;
    };
    auto next = [this] {
        std::int32_t ok = -1;
        EXPECT_EQ(Store().GetNextInputProductData(&ok), com::S_OK);
        return ok;
    };
    auto present = [this] {
        std::int32_t p = -1;
        EXPECT_EQ(Store().IsProductDataPresent(&p), com::S_OK);
        return p;
    };
    // What the gets answer when the cursor stands on no item: they still succeed, with a null code
    // and zeros.
    const Current none{std::nullopt, 0, 0};

    EXPECT_EQ(first(), 0) << "no product data yet";
    EXPECT_EQ(next(), 0);

    ASSERT_EQ(Store().AddProductData("9300601", 2, 450), com::S_OK);
    ASSERT_EQ(Store().AddProductData("A\0B"s, 1, -100), com::S_OK);
    ASSERT_EQ(Store().AddProductData("9300602", 3, 1999), com::S_OK);
    EXPECT_EQ(present(), 1);
    EXPECT_EQ(first(), 1);
    EXPECT_EQ(current(), (Current{"9300601", 2, 450}));
    EXPECT_EQ(next(), 1);
    EXPECT_EQ(current(), (Current{"A\0B"s, 1, -100}));
    EXPECT_EQ(next(), 1);
    EXPECT_EQ(current(), (Current{"9300602", 3, 1999}));
    // Stepping past the last item leaves the cursor on nothing, and further steps keep answering 0
    // without wrapping round to the first item.
    EXPECT_EQ(next(), 0);
    EXPECT_EQ(current(), none);
    EXPECT_EQ(next(), 0);

    // Clearing the product data also clears the customer's identity and reference numbers, not
    // just the item list.
    ASSERT_EQ(Store().PutText(TextField::InputCustomerIdentityNumber, "ID-7"), com::S_OK);
    ASSERT_EQ(Store().ClearAllProductData(), com::S_OK);
    EXPECT_EQ(present(), 0);
    EXPECT_EQ(first(), 0);
    EXPECT_EQ(current(), none);
    EXPECT_EQ(Text(TextField::InputCustomerIdentityNumber), std::nullopt);

    ASSERT_EQ(Store().PutText(TextField::InputCustomerReferenceNumber, "REF-1"), com::S_OK);
    EXPECT_EQ(present(), 1) << "a reference number alone is product data";
    // Answers 1 because product data is present, even though the list is empty. A caller therefore
    // cannot take 1 to mean that there is an item to read.
    EXPECT_EQ(first(), 1);
    EXPECT_EQ(current(), none);
    EXPECT_EQ(next(), 0);
    ASSERT_EQ(Store().ClearAllProductData(), com::S_OK);
    EXPECT_EQ(Text(TextField::InputCustomerReferenceNumber), std::nullopt);
}

TEST_F(TransactionStoreTest, EveryGetRefusesANullOutPointer) {
    TransactionStore& s = Store();
    const std::function<com::HRESULT()> calls[] = {
        [&] { return s.GetText(TextField::CardPANData, nullptr); },
        [&] { return s.GetNumber(NumberField::Stan, nullptr); },
        [&] { return s.GetDisplayDialogLeft(nullptr); },
        [&] { return s.GetDisplayDialogTop(nullptr); },
        [&] { return s.GetWantProgressBar(nullptr); },
        [&] { return s.GetUniqueID(nullptr); },
        [&] { return s.IsProductDataPresent(nullptr); },
        [&] { return s.GetFirstInputProductData(nullptr); },
        [&] { return s.GetNextInputProductData(nullptr); },
        [&] { return s.GetInputProductCode(nullptr); },
        [&] { return s.GetInputProductQuantity(nullptr); },
        [&] { return s.GetInputProductAmount(nullptr); },
    };
    for (std::size_t i = 0; i < std::size(calls); ++i) EXPECT_EQ(calls[i](), com::E_POINTER) << i;
    // The null call to GetUniqueID must be refused before the counter moves; otherwise 1 would be
    // stored here.
    EXPECT_EQ(Stored("Indentifier"), std::optional<DWORD>(0)) << "a refused call draws no identifier";
}

TEST_F(TransactionStoreTest, TheProcessStoreIsMadeOnceAndItsCounterOutlivesIt) {
    TransactionStore& store = TheTransactionStore();
    EXPECT_EQ(&TheTransactionStore(), &store);
    std::int32_t id = 0;
    store.GetUniqueID(&id);
    // The reference taken above is dead from here on, so the store has to be fetched again. The
    // new one finds the 1 drawn before in the registry and goes on with 2.
    DeleteTransactionStore();
    EXPECT_EQ(TheTransactionStore().GetUniqueID(&id), com::S_OK);
    EXPECT_EQ(id, 2);
    // Leaves no process-wide store behind for the tests that run after this one.
    DeleteTransactionStore();
}

} // namespace
} // namespace vx::kestrel
