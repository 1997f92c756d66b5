// TransactionStore.cpp - the process's transaction data store.
#include "kestrel/TransactionStore.h"

#include "kestrel/StoreEnums.h"

#include <cassert>
#include <limits>
#include <new>

namespace vx::kestrel {

namespace {

// Keeps the process's transaction fields, display settings and product list behind one lock and
// answers requests with an HRESULT. A field enumerator becomes a place in an array through Index,
// while kTextRules supplies what differs per text: its initial value, emptying on read, or marking
// product data. PutText and AddProductData can both raise productDataPresent_, which gates the
// cursor functions and, through CurrentProduct, the item getters. Readers call
// GetFirstInputProductData before reading items, since appending does not move the cursor.
// TheTransactionStore makes the instance on demand, and after a deletion the next call makes a
// fresh one.
struct TextRule {
    TextField field;
    const char* initial;
    bool readOnce;
    bool marksProductData;
};

// The texts with an initial value or a rule of their own; every other text
// starts empty and is read as often as asked.
constexpr TextRule kTextRules[] = {
    {TextField::ModuleDescription,
     "Kestrel is a COM server executable providing the interface for the COM application.  "
     "Compiled:11:44:50 Mar 18 2004",
     false, false},
    {TextField::ModuleName, "Kestrel Interface", false, false},
    {TextField::ModuleVersion, "Version 1.04, 10 Nov 2002", false, false},
    {TextField::InputCustomerTrack1Data, "", true, false},
    {TextField::InputCustomerTrack2Data, "", true, false},
    {TextField::InputCustomerTrack3Data, "", true, false},
    {TextField::InputCustomerManualPAN, "", true, false},
    {TextField::InputCustomerExpiryDateMonth, "", true, false},
    {TextField::InputCustomerExpiryDateYear, "", true, false},
    {TextField::InputMerchantTrack1Data, "", true, false},
    {TextField::InputMerchantTrack2Data, "", true, false},
    {TextField::InputMerchantTrack3Data, "", true, false},
    {TextField::InputCustomerIdentityNumber, "", false, true},
    {TextField::InputCustomerReferenceNumber, "", false, true},
};

const TextRule* RuleOf(TextField field) {
    for (const TextRule& rule : kTextRules) {
        if (rule.field == field) return &rule;
    }
    // Null means that the text starts empty and that getting or putting it has no side effect.
    return nullptr;
}

// Count names no field: a caller passing it is at fault.
std::size_t Index(TextField field) {
    assert(field < TextField::Count);
    return static_cast<std::size_t>(field);
}
std::size_t Index(NumberField field) {
    assert(field < NumberField::Count);
    return static_cast<std::size_t>(field);
}


// The view carries its length, so zero bytes inside the text survive. Can throw std::bad_alloc,
// which PutText and AddProductData turn into E_OUTOFMEMORY.
std::shared_ptr<const std::string> NewText(std::string_view bytes) {
    return std::make_shared<const std::string>(bytes);
}

} // namespace

// Members are built in the order the class declares them, not the order of this list: key_ must
// stay declared before the registry values that use it, and products_ before cursor_.
TransactionStore::TransactionStore()
    : key_(kPropertiesKey),
      displayDialogLeft_("DisplayDialogLeft", key_),
      displayDialogTop_("DisplayDialogTop", key_),
      wantProgressBar_("WantProgressBar", key_),
      identifier_("Indentifier", key_),
      cursor_(products_.begin()) {
    // Gives every field a holder, because CopyOut dereferences the pointer without a null check.
    for (std::size_t i = 0; i < texts_.size(); ++i) {
        const TextRule* rule = RuleOf(static_cast<TextField>(i));
        texts_[i] = NewText(rule ? rule->initial : "");
    }
    // The array starts zeroed, so the return code needs its own start value to read as an error
    // until a dialog's outcome is put.
    numbers_[Index(NumberField::DialogReturnCode)] = DRC_ERROR;
}

// Takes no lock itself; the getters call it while holding lock_. An empty text comes out as the
// Empty value, not as a String of length zero.
com::HRESULT TransactionStore::CopyOut(const Text& text, vb::Variant* out) {
    try {
        *out = text->empty() ? vb::Variant() : vb::Variant(*text);
    } catch (const std::bad_alloc&) {
        return com::E_OUTOFMEMORY;
    }
    return com::S_OK;
}

com::HRESULT TransactionStore::GetText(TextField field, vb::Variant* text) {
    if (!text) return com::E_POINTER;
    std::lock_guard hold(lock_);
    const com::HRESULT hr = CopyOut(texts_[Index(field)], text);
    const TextRule* rule = RuleOf(field);
    // Emptied only after a successful copy, so a get that ran out of memory can be repeated
    // without losing the card data.
    if (hr == com::S_OK && rule && rule->readOnce) texts_[Index(field)] = NewText("");
    return hr;
}

com::HRESULT TransactionStore::PutText(TextField field, std::string_view text) {
    std::lock_guard hold(lock_);
    try {
        // The new holder is complete before it replaces the old one, so a failed allocation leaves
        // the field as it was.
        texts_[Index(field)] = NewText(text);
    } catch (const std::bad_alloc&) {
        return com::E_OUTOFMEMORY;
    }
    const TextRule* rule = RuleOf(field);
    // The flag depends on the field and not on the content: putting an empty text in one of these
    // fields raises it too.
    if (rule && rule->marksProductData) productDataPresent_ = true;
    return com::S_OK;
}

com::HRESULT TransactionStore::GetNumber(NumberField field, std::int32_t* value) {
    if (!value) return com::E_POINTER;
    std::lock_guard hold(lock_);
    *value = numbers_[Index(field)];
    // The value is already in the caller's variable, so the reset affects the next reader: after a
    // put of 2, the first get gives 2 and the second MOTO_NONE.
    if (field == NumberField::InputMotoType) numbers_[Index(field)] = MOTO_NONE;
    return com::S_OK;
}

com::HRESULT TransactionStore::PutNumber(NumberField field, std::int32_t value) {
    std::lock_guard hold(lock_);
    numbers_[Index(field)] = value;
    return com::S_OK;
}

// The number is handed out even when the answer is E_FAIL, so a caller can go on with the value
// held in memory.
com::HRESULT TransactionStore::GetRegistryNumber(const RegistryNumber& value, std::int32_t* out) {
    if (!out) return com::E_POINTER;
    *out = value.Get();
    return value.Ok() ? com::S_OK : com::E_FAIL;
}

com::HRESULT TransactionStore::PutRegistryNumber(RegistryNumber& value, std::int32_t newValue) {
    value.Set(newValue);
    return value.Ok() ? com::S_OK : com::E_FAIL;
}

com::HRESULT TransactionStore::GetDisplayDialogLeft(std::int32_t* value) {
    std::lock_guard hold(lock_);
    return GetRegistryNumber(displayDialogLeft_, value);
}

com::HRESULT TransactionStore::PutDisplayDialogLeft(std::int32_t value) {
    std::lock_guard hold(lock_);
    return PutRegistryNumber(displayDialogLeft_, value);
}

com::HRESULT TransactionStore::GetDisplayDialogTop(std::int32_t* value) {
    std::lock_guard hold(lock_);
    return GetRegistryNumber(displayDialogTop_, value);
}

com::HRESULT TransactionStore::PutDisplayDialogTop(std::int32_t value) {
    std::lock_guard hold(lock_);
    return PutRegistryNumber(displayDialogTop_, value);
}

com::HRESULT TransactionStore::GetWantProgressBar(bool* value) {
    if (!value) return com::E_POINTER;
    std::lock_guard hold(lock_);
    *value = wantProgressBar_.Get();
    return wantProgressBar_.Ok() ? com::S_OK : com::E_FAIL;
}

com::HRESULT TransactionStore::PutWantProgressBar(std::int32_t value) {
    std::lock_guard hold(lock_);
    // Reduces the number to a flag before it is stored, so -1, which Visual Basic uses for True,
    // counts as true.
    wantProgressBar_.Set(value != 0);
    return wantProgressBar_.Ok() ? com::S_OK : com::E_FAIL;
}

com::HRESULT TransactionStore::GetUniqueID(std::int32_t* id) {
    if (!id) return com::E_POINTER;
    std::lock_guard hold(lock_);
    // Widened to 64 bits because the sum may not fit in 32: 2147483647 + 1 gives 2147483648, which
    // is above the limit and becomes 1. A counter of -5 gives -4 and becomes 1 as well.
    std::int64_t next = static_cast<std::int64_t>(identifier_.Get()) + 1;
    if (next < 1 || next > std::numeric_limits<std::int32_t>::max()) next = 1;
    identifier_.Set(static_cast<std::int32_t>(next));
    // Flushed before the identifier is handed out and while the lock is still held.
    key_.Flush();
    *id = static_cast<std::int32_t>(next);
    return identifier_.Ok() ? com::S_OK : com::E_FAIL;
}

com::HRESULT TransactionStore::AddProductData(std::string_view code, std::int32_t quantity, std::int32_t amount) {
    std::lock_guard hold(lock_);
    try {
        // Appending to a std::list leaves iterators valid, so cursor_ keeps its item. If it stood
        // past the end it stays there, also when this is the first item.
        products_.push_back(Product{NewText(code), quantity, amount});
    } catch (const std::bad_alloc&) {
        return com::E_OUTOFMEMORY;
    }
    productDataPresent_ = true;
    return com::S_OK;
}

com::HRESULT TransactionStore::ClearAllProductData() {
    std::lock_guard hold(lock_);
    productDataPresent_ = false;
    products_.clear();
    // clear() invalidates an iterator that stood on an item, so the cursor has to be set again. In
    // an empty list begin() equals end(), which CurrentProduct reads as no item.
    cursor_ = products_.begin();
    texts_[Index(TextField::InputCustomerIdentityNumber)] = NewText("");
    texts_[Index(TextField::InputCustomerReferenceNumber)] = NewText("");
    return com::S_OK;
}

com::HRESULT TransactionStore::IsProductDataPresent(std::int32_t* present) {
    if (!present) return com::E_POINTER;
    std::lock_guard hold(lock_);
    *present = productDataPresent_ ? 1 : 0;
    return com::S_OK;
}

com::HRESULT TransactionStore::GetFirstInputProductData(std::int32_t* isSuccessful) {
    if (!isSuccessful) return com::E_POINTER;
    std::lock_guard hold(lock_);
    *isSuccessful = 0;
    // Tests the flag and not the list: after a put of the identity number alone the answer is 1,
    // yet the item getters give Empty and 0.
    if (productDataPresent_) {
        cursor_ = products_.begin();
        *isSuccessful = 1;
    }
    return com::S_OK;
}

com::HRESULT TransactionStore::GetNextInputProductData(std::int32_t* isSuccessful) {
    if (!isSuccessful) return com::E_POINTER;
    std::lock_guard hold(lock_);
    *isSuccessful = 0;
    // The end test comes first because an end iterator must not be advanced. With two items, after
    // GetFirstInputProductData the answers are 1, then 0, and 0 again on further calls.
    if (productDataPresent_ && cursor_ != products_.end()) {
        ++cursor_;
        *isSuccessful = cursor_ != products_.end() ? 1 : 0;
    }
    return com::S_OK;
}

// The pointer refers into products_, so callers hold lock_ from this call until they have copied
// the item's values.
const TransactionStore::Product* TransactionStore::CurrentProduct() const {
    if (!productDataPresent_ || cursor_ == products_.end()) return nullptr;
    return &*cursor_;
}

com::HRESULT TransactionStore::GetInputProductCode(vb::Variant* code) {
    if (!code) return com::E_POINTER;
    std::lock_guard hold(lock_);
    const Product* product = CurrentProduct();
    if (!product) {
        *code = vb::Variant();
        return com::S_OK;
    }
    return CopyOut(product->code, code);
}

com::HRESULT TransactionStore::GetInputProductQuantity(std::int32_t* quantity) {
    if (!quantity) return com::E_POINTER;
    std::lock_guard hold(lock_);
    const Product* product = CurrentProduct();
    *quantity = product ? product->quantity : 0;
    return com::S_OK;
}

com::HRESULT TransactionStore::GetInputProductAmount(std::int32_t* amount) {
    if (!amount) return com::E_POINTER;
    std::lock_guard hold(lock_);
    const Product* product = CurrentProduct();
    *amount = product ? product->amount : 0;
    return com::S_OK;
}

namespace {
TransactionStore* gStore = nullptr;
std::mutex gStoreLock;
} // namespace

TransactionStore& TheTransactionStore() {
    std::lock_guard hold(gStoreLock);
    // The lock covers making and deleting the store, not its use: a reference handed out earlier
    // must not be used after DeleteTransactionStore.
    if (!gStore) gStore = new TransactionStore;
    return *gStore;
}

void DeleteTransactionStore() {
    std::lock_guard hold(gStoreLock);
    delete gStore;
    gStore = nullptr;
}

} // namespace vx::kestrel
