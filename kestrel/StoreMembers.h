// StoreMembers.h - the members of both server objects that only pass a field
// of the transaction data store in or out, declared once for either table.
//
// Exports: StoreTextGet, StoreTextPut, StoreNumberGet, StoreNumberPut,
// StoreLongGet.
//
// Each declares one member on the builder and returns it, so that the caller
// can give the member its dispatch identifier. A failing store answer ends
// the member with that status (ServerStatus.h).
#pragma once

#include <cstdint>

#include "kestrel/ServerStatus.h"
#include "kestrel/TransactionStore.h"
#include "platform/com/MemberTable.h"

namespace vx::kestrel {

template <typename T>
com::MemberTableBuilder<T>& StoreTextGet(com::MemberTableBuilder<T>& b, const char* name, TextField field) {
    return b.Get(name, {}, [field](T&, auto) {
        vb::Variant text;
        Check(TheTransactionStore().GetText(field, &text));
        return text;
    });
}

template <typename T>
com::MemberTableBuilder<T>& StoreTextPut(com::MemberTableBuilder<T>& b, const char* name, TextField field) {
    return b.Let(name, {com::ByVal(com::ArgType::String)},
                 [field](T&, auto a) { Check(TheTransactionStore().PutText(field, a[0].GetString())); });
}

template <typename T>
com::MemberTableBuilder<T>& StoreNumberGet(com::MemberTableBuilder<T>& b, const char* name, NumberField field) {
    return b.Get(name, {}, [field](T&, auto) {
        std::int32_t value = 0;
        Check(TheTransactionStore().GetNumber(field, &value));
        return vb::Variant(static_cast<int>(value));
    });
}

template <typename T>
com::MemberTableBuilder<T>& StoreNumberPut(com::MemberTableBuilder<T>& b, const char* name, NumberField field) {
    return b.Let(name, {com::ByVal(com::ArgType::Long)},
                 [field](T&, auto a) { Check(TheTransactionStore().PutNumber(field, a[0].GetLong())); });
}

// A get of a store answer `get(TransactionStore&, std::int32_t*)`.
template <typename T, typename F>
com::MemberTableBuilder<T>& StoreLongGet(com::MemberTableBuilder<T>& b, const char* name, F get) {
    return b.Get(name, {}, [get](T&, auto) {
        std::int32_t value = 0;
        Check(get(TheTransactionStore(), &value));
        return vb::Variant(static_cast<int>(value));
    });
}

} // namespace vx::kestrel
