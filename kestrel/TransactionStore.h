// TransactionStore.h - the one store of the server process that holds what
// passes between the POS and the EFTPOS engine: the POS's card and product
// input, the engine's card, receipt and transaction data, the operator
// dialogs' outcomes, three display settings and the transaction-identifier
// counter kept in the registry, and the module texts.
//
// Exports: TextField, NumberField, TransactionStore, TheTransactionStore,
// DeleteTransactionStore, kPropertiesKey.
//
// Model. Every operation takes the store's one lock for its whole duration
// and answers an HRESULT: E_POINTER for a null out-pointer, E_OUTOFMEMORY when
// a text cannot be copied (the field is then unchanged), S_OK otherwise.
//  - Texts are Windows-1252 byte strings kept at their full length (zeros
//    included) in shared, reference-counted holders; a put stores a copy of
//    the caller's bytes, a get hands out a fresh copy as a String, or the null
//    text (the Empty value) when the text is empty. The POS's card input texts
//    are read once: any reader, POS or engine, empties them.
//    `InputCustomerIdentityNumber` and `InputCustomerReferenceNumber` mark
//    product data as present when they are put.
//  - Numbers are copied in and out; `InputMotoType` is read once (a get sets
//    it to 0) and `DialogReturnCode` starts as `DRC_ERROR`.
//  - The registry-backed values live under kPropertiesKey: "DisplayDialogLeft"
//    and "DisplayDialogTop" (DWORDs read as signed), "WantProgressBar" (a
//    DWORD of 0 or 1, true when its lowest byte is not zero) and the counter
//    "Indentifier" (so spelt). They are read when the store is made, a missing
//    value or one of another type being written back with its default 0; a get
//    gives the value last read or written, with E_FAIL while its last registry
//    access failed (the value keeps working in memory). A put writes only a
//    changed value, or any value after a failed access, and answers E_FAIL
//    when the write failed.
//  - GetUniqueID hands out the counter plus 1 (1 when that is below 1, after
//    0x7FFFFFFF and for a counter of 0 or below), stores it in "Indentifier"
//    and flushes the key, all under the lock, so no two callers receive the
//    same identifier; E_FAIL when the write failed, the identifier being
//    handed out all the same.
//  - Product data: an ordered list of items (code, quantity, amount) with a
//    cursor, and a flag that says whether product data is present; see the
//    functions below.
// Nothing is cleared between transactions as such: each field lives until it
// is overwritten, read once, or cleared with the product data.
#pragma once

#include "kestrel/RegistryKey.h"
#include "kestrel/RegistryValue.h"
#include "platform/com/HResult.h"
#include "platform/vb/Variant.h"

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace vx::kestrel {

inline constexpr const char* kPropertiesKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Veltra\\Properties";

enum class TextField {
    ModuleDescription,
    ModuleName,
    ModuleVersion,
    CardPANData,
    CardType,
    ExpiryDate,
    ReceiptData,
    InputCustomerTrack1Data,
    InputCustomerTrack2Data,
    InputCustomerTrack3Data,
    InputCustomerManualPAN,
    InputCustomerExpiryDateMonth,
    InputCustomerExpiryDateYear,
    InputMerchantTrack1Data,
    InputMerchantTrack2Data,
    InputMerchantTrack3Data,
    DialogManualPAN,
    DialogExpiryDateMonth,
    DialogExpiryDateYear,
    DialogInput,
    DialogDateDay,
    DialogDateMonth,
    DialogDateYear,
    DialogChequeBankBranch,
    DialogChequeAccount,
    DialogChequeSerialNumber,
    InputCustomerIdentityNumber,
    InputCustomerReferenceNumber,
    Count
};

enum class NumberField {
    AccountType,         // AccountTypeEnum
    SpecialResult,
    Stan,
    Status,
    InputMotoType,       // MotoTransTypeEnum, read once
    AcquirerType,        // AcquirerTypeEnum
    DialogReturnCode,    // DialogReturnCodeEnum
    DialogMOTOType,      // MotoTransTypeEnum
    DialogAcquirerType,  // AcquirerTypeEnum
    DialogUtilityType,   // DialogUtilityTypeEnum
    Count
};

class TransactionStore {
public:
    // Opens kPropertiesKey and reads the registry-backed values.
    TransactionStore();
    TransactionStore(const TransactionStore&) = delete;
    TransactionStore& operator=(const TransactionStore&) = delete;

    com::HRESULT GetText(TextField field, vb::Variant* text);
    com::HRESULT PutText(TextField field, std::string_view text);
    com::HRESULT GetNumber(NumberField field, std::int32_t* value);
    com::HRESULT PutNumber(NumberField field, std::int32_t value);

    com::HRESULT GetDisplayDialogLeft(std::int32_t* value);
    com::HRESULT PutDisplayDialogLeft(std::int32_t value);
    com::HRESULT GetDisplayDialogTop(std::int32_t* value);
    com::HRESULT PutDisplayDialogTop(std::int32_t value);
    com::HRESULT GetWantProgressBar(bool* value);
    // Any value but 0 stores true, written as the DWORD 1.
    com::HRESULT PutWantProgressBar(std::int32_t value);

    com::HRESULT GetUniqueID(std::int32_t* id);

    // Marks product data as present and appends an item with a copy of `code`.
    com::HRESULT AddProductData(std::string_view code, std::int32_t quantity, std::int32_t amount);
    // Clears the flag and the list, puts the cursor back at the start and
    // empties `InputCustomerIdentityNumber` and `InputCustomerReferenceNumber`.
    com::HRESULT ClearAllProductData();
    // 1 while product data is present, else 0.
    com::HRESULT IsProductDataPresent(std::int32_t* present);
    // With product data present: the cursor moves to the first item and the
    // answer is 1, also for an empty list (then no item is current); else 0.
    com::HRESULT GetFirstInputProductData(std::int32_t* isSuccessful);
    // With product data present and the cursor not past the last item: the
    // cursor moves on one item and the answer is 1 when it stands on an item,
    // 0 when it moved past the last; else 0.
    com::HRESULT GetNextInputProductData(std::int32_t* isSuccessful);
    // The current item's values; the null text and 0 while product data is
    // absent or the cursor stands on no item.
    com::HRESULT GetInputProductCode(vb::Variant* code);
    com::HRESULT GetInputProductQuantity(std::int32_t* quantity);
    com::HRESULT GetInputProductAmount(std::int32_t* amount);

private:
    using Text = std::shared_ptr<const std::string>;
    struct Product {
        Text code;
        std::int32_t quantity = 0;
        std::int32_t amount = 0;
    };

    static com::HRESULT CopyOut(const Text& text, vb::Variant* out);
    static com::HRESULT GetRegistryNumber(const RegistryNumber& value, std::int32_t* out);
    static com::HRESULT PutRegistryNumber(RegistryNumber& value, std::int32_t newValue);
    const Product* CurrentProduct() const;

    std::mutex lock_;
    std::array<Text, static_cast<std::size_t>(TextField::Count)> texts_;
    std::array<std::int32_t, static_cast<std::size_t>(NumberField::Count)> numbers_{};
    RegistryKey key_;
    RegistryNumber displayDialogLeft_;
    RegistryNumber displayDialogTop_;
    RegistryFlag wantProgressBar_;
    RegistryNumber identifier_;
    bool productDataPresent_ = false;
    std::list<Product> products_;
    std::list<Product>::iterator cursor_;
};

// The process's store, made on first use by whichever object needs it first.
TransactionStore& TheTransactionStore();
// Deletes the process's store (at process exit; tests between cases), which
// closes its registry key.
void DeleteTransactionStore();

} // namespace vx::kestrel
