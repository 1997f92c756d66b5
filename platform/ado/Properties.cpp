// Properties.cpp - a Connection's dynamic properties (see Properties.h).
#include "platform/ado/Properties.h"

#include <cctype>

#include "platform/ado/AdoErrors.h"
#include "platform/ado/Dispatch.h"

namespace vx::ado {

namespace {
// The order here has to match the case numbers in Property::Invoke: Value is 0 and Name is 1.
// GetIDOfName looks names up in this table, so moving an entry without its case would make
// late-bound callers read the wrong member.
constexpr std::string_view kPropertyMembers[] = {"Value", "Name"};
constexpr std::string_view kPropertiesMembers[] = {"Item", "Count"};
} // namespace

std::int32_t Property::GetIDOfName(std::string_view name) { return detail::MemberId(kPropertyMembers, name); }

// Reading is the only access. A put is refused before dispid is looked at, so it raises the
// read-only error even for a member that doesn't exist.
vb::Variant Property::Invoke(std::int32_t dispid, vb::InvokeKind kind, std::span<vb::Variant>) {
    if (kind == vb::InvokeKind::PropertyPut) RaiseProvider(kErrInvalidArgument, "Property " + name_ + " is read-only");
    switch (dispid) {
        case 0: return value_;
        case 1: return vb::Variant(name_);
        default: detail::NotSupported();
    }
}

// The order of the pairs becomes the order of positions, so the first pair is Item(0).
Properties::Properties(std::vector<std::pair<std::string, vb::Variant>> items) {
    for (auto& [n, v] : items) items_.push_back(vb::MakeObject<Property>(n, v));
}

// A String index is always taken as a name, so "0" looks for a property called 0. Any other kind
// is converted to a zero-based position.
vb::Ref<Property> Properties::Item(const vb::Variant& index) const {
    if (index.Kind() == vb::VarKind::String) {
        const std::string& want = index.GetString();
        for (const auto& p : items_) {
            const std::string& n = p->Name();
            // Comparing the sizes first keeps the loop from reading past the end of want.
            bool same = n.size() == want.size();
            for (size_t i = 0; same && i < n.size(); ++i)
                same = std::tolower(static_cast<unsigned char>(n[i])) == std::tolower(static_cast<unsigned char>(want[i]));
            if (same) return p;
        }
        RaiseProvider(kErrItemNotFound, "Item cannot be found in the collection: property " + want);
    }
    std::int32_t i = vb::CLng(index);
    if (i < 0 || i >= Count()) RaiseProvider(kErrItemNotFound, "Properties has no item " + std::to_string(i));
    return items_[static_cast<size_t>(i)];
}

std::int32_t Properties::GetIDOfName(std::string_view name) { return detail::MemberId(kPropertiesMembers, name); }

vb::Variant Properties::Invoke(std::int32_t dispid, vb::InvokeKind, std::span<vb::Variant> args) {
    switch (dispid) {
        case 0: return vb::Variant(Item(detail::Arg(args, 0)));
        case 1: return vb::Variant(static_cast<int>(Count()));
        default: detail::NotSupported();
    }
}

} // namespace vx::ado
