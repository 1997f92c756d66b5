// Variant.cpp - Variant storage, references and VbArray.
#include "platform/vb/Variant.h"

#include "platform/vb/Object.h"
#include "platform/vb/VbError.h"

namespace vx::vb {

// --- ArrayBox -----------------------------------------------------------------

Variant::ArrayBox::ArrayBox(VbArray array) : array_(std::make_unique<VbArray>(std::move(array))) {}
// Dereferences the other box without a test: the constructors and assignments keep array_ non-null
// in every box, including one that was moved from.
Variant::ArrayBox::ArrayBox(const ArrayBox& other) : array_(std::make_unique<VbArray>(*other.array_)) {}
// Starts with an empty array and swaps, so the source is left holding an undimensioned array, not
// a null pointer that a later copy or Get() would dereference.
Variant::ArrayBox::ArrayBox(ArrayBox&& other) noexcept : array_(std::make_unique<VbArray>()) {
    std::swap(array_, other.array_);
}
Variant::ArrayBox& Variant::ArrayBox::operator=(const ArrayBox& other) {
    // Assigns into the existing VbArray, so a reference to that array stays valid and shows the
    // new contents.
    if (this != &other) *array_ = *other.array_;
    return *this;
}
Variant::ArrayBox& Variant::ArrayBox::operator=(ArrayBox&& other) noexcept {
    // The previous array passes to `other` and lives until that box is destroyed or assigned.
    std::swap(array_, other.array_);
    return *this;
}
// Defined here because VbArray is still incomplete where the header declares ArrayBox, and
// unique_ptr needs the complete type to delete it.
Variant::ArrayBox::~ArrayBox() = default;

// --- Variant ------------------------------------------------------------------

Variant::Variant(VbArray array) : value_(ArrayBox(std::move(array))) {}

Variant Variant::Null() noexcept {
    Variant v;
    v.value_ = NullValue{};
    return v;
}

Variant Variant::Error(std::int32_t code) noexcept {
    Variant v;
    v.value_ = ErrorValue{code};
    return v;
}

Variant Variant::Boolean(std::int16_t raw) noexcept {
    Variant v;
    v.value_ = BoolValue{raw};
    return v;
}

Variant Variant::ByRef(Variant& target) noexcept {
    Variant v;
    // Resolves the target first, so a reference to a reference stores the final variable, and
    // Target() and Deref() need to follow only one step. Only a plain pointer is kept: the
    // variable must outlive this Variant and its copies.
    v.value_ = RefValue{&target.Target()};
    return v;
}

Variant& Variant::Target() noexcept {
    if (auto* ref = std::get_if<RefValue>(&value_)) return *ref->target;
    return *this;
}

const Variant& Variant::Deref() const noexcept {
    if (auto* ref = std::get_if<RefValue>(&value_)) return *ref->target;
    return *this;
}

VarKind Variant::Kind() const noexcept {
    const Storage& s = Deref().value_;
    // The cases follow the order of the alternatives in Storage, not the VarKind numbers. The two
    // agree up to 11, but Byte is index 12 with kind 17, and Array is index 13 with kind 8192.
    // Reordering Storage or inserting a type means changing this switch as well.
    switch (s.index()) {
    case 0: return VarKind::Empty;
    case 1: return VarKind::Null;
    case 2: return VarKind::Integer;
    case 3: return VarKind::Long;
    case 4: return VarKind::Single;
    case 5: return VarKind::Double;
    case 6: return VarKind::Currency;
    case 7: return VarKind::Date;
    case 8: return VarKind::String;
    case 9: return VarKind::Object;
    case 10: return VarKind::Error;
    case 11: return VarKind::Boolean;
    case 12: return VarKind::Byte;
    case 13: return VarKind::Array;
    default: return VarKind::Empty;  // a reference never refers to a reference
    }
}

template <class T>
const T& Variant::Expect() const {
    // Looks the value up by its exact type, through a reference and without conversion, so GetLong
    // on an Integer raises 13. This needs each type to occur just once in Storage. The result
    // points into the Variant's own storage, and assigning another value to it can invalidate
    // references handed out by the getters.
    const T* value = std::get_if<T>(&Deref().value_);
    if (!value) Raise(13);
    return *value;
}

std::int16_t Variant::GetInteger() const { return Expect<std::int16_t>(); }
std::int32_t Variant::GetLong() const { return Expect<std::int32_t>(); }
float Variant::GetSingle() const { return Expect<float>(); }
double Variant::GetDouble() const { return Expect<double>(); }
Currency Variant::GetCurrency() const { return Expect<Currency>(); }
Date Variant::GetDate() const { return Expect<Date>(); }
const std::string& Variant::GetString() const { return Expect<std::string>(); }
std::int16_t Variant::GetBooleanRaw() const { return Expect<BoolValue>().raw; }
const ObjectRef& Variant::GetObject() const { return Expect<ObjectRef>(); }
std::int32_t Variant::GetError() const { return Expect<ErrorValue>().code; }
std::uint8_t Variant::GetByte() const { return Expect<std::uint8_t>(); }
const VbArray& Variant::GetArray() const { return Expect<ArrayBox>().Get(); }
// Expect returns a const box, but its Get() yields a mutable array. For a ByRef Variant this is
// the referred variable's array, so changes to elements reach the caller.
VbArray& Variant::GetArray() { return Expect<ArrayBox>().Get(); }

// --- VbArray ------------------------------------------------------------------

namespace {

// The C++ argument type picks the kind: a plain 0 makes a Long, so Integer and Byte need their
// casts. Kinds not listed, VarKind::Variant among them, start as Empty.
Variant InitialValue(VarKind kind) {
    switch (kind) {
    case VarKind::Integer: return Variant(std::int16_t{0});
    case VarKind::Long: return Variant(0);
    case VarKind::Single: return Variant(0.0f);
    case VarKind::Double: return Variant(0.0);
    case VarKind::Currency: return Variant(Currency());
    case VarKind::Date: return Variant(vx::vb::Date());
    case VarKind::String: return Variant(std::string());
    case VarKind::Boolean: return Variant(false);
    case VarKind::Byte: return Variant(std::uint8_t{0});
    case VarKind::Object: return Variant::Nothing();
    default: return Variant();
    }
}

std::size_t Extent(const VbArray::Bound& b) {
    // Computed in 64 bits because the full 32-bit index range has 2^32 elements. Bounds 1 to 10
    // give 10, and upper = lower - 1 gives 0. A smaller upper bound would wrap to a huge count, so
    // CheckBounds rejects it before calling this.
    return static_cast<std::size_t>(static_cast<std::int64_t>(b.upper) - b.lower + 1);
}

void CheckBounds(const std::vector<VbArray::Bound>& bounds) {
    if (bounds.empty() || bounds.size() > 2) Raise(5);
    std::size_t total = 1;
    for (const auto& b : bounds) {
        if (static_cast<std::int64_t>(b.upper) < static_cast<std::int64_t>(b.lower) - 1) Raise(9);
        std::size_t n = Extent(b);
        // Limits both a single dimension and the product to 2^28 elements. Dividing the limit
        // avoids overflow in the product: for 20000 by 20000, 2^28 / 20000 is 13421, which is less
        // than 20000, so 7 is raised. The n != 0 test prevents a division by zero.
        if (n > (std::size_t{1} << 28) || (n != 0 && total > (std::size_t{1} << 28) / n)) Raise(7);
        total *= n;
    }
}

} // namespace

VbArray::VbArray(std::vector<Bound> bounds, VarKind element) : element_(element) {
    // Runs before the element count is computed, so the product below cannot overflow.
    CheckBounds(bounds);
    bounds_ = std::move(bounds);
    std::size_t total = 1;
    for (const auto& b : bounds_) total *= Extent(b);
    items_.assign(total, InitialValue(element_));
}

VbArray VbArray::Of(std::vector<Variant> items) {
    VbArray array;
    // The size has to be read before `items` is moved away. An empty list gives the bounds 0 to
    // -1.
    array.bounds_ = {Bound{0, static_cast<std::int32_t>(items.size()) - 1}};
    array.items_ = std::move(items);
    return array;
}

std::int32_t VbArray::LBound(int dimension) const {
    // An undimensioned array has no dimensions, so every request raises 9.
    if (dimension < 1 || dimension > Dimensions()) Raise(9);
    return bounds_[static_cast<std::size_t>(dimension - 1)].lower;
}

std::int32_t VbArray::UBound(int dimension) const {
    if (dimension < 1 || dimension > Dimensions()) Raise(9);
    return bounds_[static_cast<std::size_t>(dimension - 1)].upper;
}

std::size_t VbArray::Offset(std::span<const std::int32_t> indexes) const {
    if (indexes.size() != bounds_.size()) Raise(9);
    std::size_t offset = 0;
    std::size_t stride = 1;
    for (std::size_t d = 0; d < bounds_.size(); ++d) {
        const Bound& b = bounds_[d];
        if (indexes[d] < b.lower || indexes[d] > b.upper) Raise(9);
        // Each index counts from its lower bound and is scaled by the size of the dimensions
        // before it. With bounds 1 to 3 and 0 to 1, the element (2, 1) is at 1 * 1 + 1 * 3 = 4. An
        // empty dimension has no index that passes the test above.
        offset += static_cast<std::size_t>(static_cast<std::int64_t>(indexes[d]) - b.lower) * stride;
        stride *= Extent(b);
    }
    return offset;
}

// The reference points into items_, so a ReDim or Erase can leave it dangling.
Variant& VbArray::At(std::int32_t index) {
    const std::int32_t i[] = {index};
    return items_[Offset(i)];
}

const Variant& VbArray::At(std::int32_t index) const {
    const std::int32_t i[] = {index};
    return items_[Offset(i)];
}

Variant& VbArray::At(std::int32_t index1, std::int32_t index2) {
    const std::int32_t i[] = {index1, index2};
    return items_[Offset(i)];
}

const Variant& VbArray::At(std::int32_t index1, std::int32_t index2) const {
    const std::int32_t i[] = {index1, index2};
    return items_[Offset(i)];
}

void VbArray::ReDim(std::vector<Bound> bounds, bool preserve) {
    // The bounds are checked before anything changes, so a refused ReDim leaves the array as it
    // was.
    CheckBounds(bounds);
    // With nothing dimensioned yet there is nothing to preserve, so this case takes the fresh path
    // too.
    if (!preserve || bounds_.empty()) {
        *this = VbArray(std::move(bounds), element_);
        return;
    }
    if (bounds.size() != bounds_.size()) Raise(9);
    for (std::size_t d = 0; d + 1 < bounds.size(); ++d) {
        if (bounds[d].lower != bounds_[d].lower || bounds[d].upper != bounds_[d].upper) Raise(9);
    }
    if (bounds.back().lower != bounds_.back().lower) Raise(9);
    // With the first index fastest, the last dimension is the slowest one:
    // growing or shrinking it keeps the leading run of elements in place.
    std::size_t inner = 1;
    for (std::size_t d = 0; d + 1 < bounds.size(); ++d) inner *= Extent(bounds[d]);
    // Going from (1 to 2, 1 to 3) to (1 to 2, 1 to 4), inner is 2 and the count grows from 6 to 8,
    // while element (2, 3) stays at offset 5. bounds_ is replaced only afterwards, so a failed
    // allocation leaves bounds and elements in agreement.
    items_.resize(inner * Extent(bounds.back()), InitialValue(element_));
    bounds_ = std::move(bounds);
}

void VbArray::Erase() noexcept {
    // element_ is kept, so a later ReDim fills the array with initial values of the same kind.
    bounds_.clear();
    items_.clear();
}

} // namespace vx::vb
