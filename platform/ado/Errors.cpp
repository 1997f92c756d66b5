// Errors.cpp - the Errors collection (see Errors.h).
#include "platform/ado/Errors.h"

#include "platform/ado/AdoErrors.h"
#include "platform/ado/Dispatch.h"

namespace vx::ado {

// Keeps raised errors as objects that late-bound callers can read one by one or enumerate.
// Errors::Add copies the number, description and source of a VbError into a new Error, which has
// no setters. Item and NewEnum then hand out references to the stored objects, in the order they
// were added.
Error::Error(const vb::VbError& e) : number_(e.Number()), description_(e.Description()), source_(e.Source()) {}

namespace {
// The order fixes the case numbers in Error::Invoke: Description is 0, the default member.
constexpr std::string_view kErrorMembers[] = {"Description", "Number", "Source"};
constexpr std::string_view kErrorsMembers[] = {"Item", "Count", "Clear"};
} // namespace

std::int32_t Error::GetIDOfName(std::string_view name) { return detail::MemberId(kErrorMembers, name); }

vb::Variant Error::Invoke(std::int32_t dispid, vb::InvokeKind, std::span<vb::Variant>) {
    switch (dispid) {
        case 0: return vb::Variant(description_);
        case 1: return vb::Variant(static_cast<int>(number_));
        case 2: return vb::Variant(source_);
        default: detail::NotSupported();
    }
}

vb::Ref<Error> Errors::Item(std::int32_t index) const {
    // With two errors, 0 and 1 pass while -1 and 2 raise; a negative index must be stopped before
    // the cast to size_t.
    if (index < 0 || index >= Count())
        RaiseProvider(kErrItemNotFound, "Errors has no item " + std::to_string(index));
    return items_[static_cast<size_t>(index)];
}

void Errors::Add(const vb::VbError& error) { items_.push_back(vb::MakeObject<Error>(error)); }

std::int32_t Errors::GetIDOfName(std::string_view name) { return detail::MemberId(kErrorsMembers, name); }

vb::Variant Errors::Invoke(std::int32_t dispid, vb::InvokeKind, std::span<vb::Variant> args) {
    switch (dispid) {
        case 0: return vb::Variant(Item(vb::CLng(detail::Arg(args, 0))));
        case 1: return vb::Variant(static_cast<int>(Count()));
        case 2: Clear(); return {};
        default: detail::NotSupported();
    }
}

std::vector<vb::Variant> Errors::NewEnum() {
    std::vector<vb::Variant> out;
    for (const auto& e : items_) out.push_back(vb::Variant(e));
    return out;
}

} // namespace vx::ado
