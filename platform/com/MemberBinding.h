// MemberBinding.h - declaring a member from a C++ member function or field:
// the parameters' declared types, by value or by reference, optional, and the
// result type come from the C++ signature.
//
// Exports (for MemberTableBuilder): ValueTraits, ParamTraits, BindMethod,
// BindField.
//
// C++ type to declared type: std::int16_t Integer, std::int32_t Long, float
// Single, double Double, vb::Currency Currency, vb::Date Date, std::string
// String, bool Boolean, vb::ObjectRef Object, vb::Variant Variant (which also
// carries a Boolean's raw value or an omitted argument as it stands). A
// parameter `T` or `const T&` is by value, `T&` by reference (what the
// function leaves in it is written back; a Boolean left unchanged keeps the
// caller's raw value), `std::optional<T>` optional (empty when omitted).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/vb/Object.h"
#include "platform/vb/Variant.h"

namespace vx::com {

enum class ArgType;
struct Param;

namespace binding {

template <typename V>
struct ValueTraits;

#define VX_COM_VALUE_TRAITS(CppType, Declared, Read)                                                         \
    template <>                                                                                              \
    struct ValueTraits<CppType> {                                                                            \
        static constexpr int kType = Declared;                                                               \
        static CppType From(const vb::Variant& v) { return Read; }                                           \
        static vb::Variant To(const CppType& x) { return vb::Variant(x); }                                   \
    };

// The declared types by their ArgType numbers (Variant 0 ... Object 9).
VX_COM_VALUE_TRAITS(vb::Variant, 0, v)
VX_COM_VALUE_TRAITS(std::int16_t, 1, v.GetInteger())
VX_COM_VALUE_TRAITS(std::int32_t, 2, v.GetLong())
VX_COM_VALUE_TRAITS(float, 3, v.GetSingle())
VX_COM_VALUE_TRAITS(double, 4, v.GetDouble())
VX_COM_VALUE_TRAITS(vb::Currency, 5, v.GetCurrency())
VX_COM_VALUE_TRAITS(vb::Date, 6, v.GetDate())
VX_COM_VALUE_TRAITS(std::string, 7, v.GetString())
VX_COM_VALUE_TRAITS(bool, 8, v.GetBooleanRaw() != 0)
VX_COM_VALUE_TRAITS(vb::ObjectRef, 9, v.GetObject())
#undef VX_COM_VALUE_TRAITS

// What a by-reference parameter hands back: the value the member left. A
// Boolean the member left as it found it keeps its raw value (a caller's 1
// stays 1), as a Variant or an explicitly declared Boolean parameter keeps it.
template <typename V>
vb::Variant WrittenBack(const vb::Variant& given, const V& left) {
    (void)given;
    return ValueTraits<V>::To(left);
}
inline vb::Variant WrittenBack(const vb::Variant& given, const bool& left) {
    if (given.Kind() == vb::VarKind::Boolean && (given.GetBooleanRaw() != 0) == left) return given;
    return vb::Variant(left);
}

template <typename A>
struct ParamTraits {
    using Value = std::remove_cvref_t<A>;
    using Storage = Value;
    static constexpr bool kByRef = std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>;
    static constexpr bool kOptional = false;
    static constexpr int kType = ValueTraits<Value>::kType;
    static Storage Load(const vb::Variant& v) { return ValueTraits<Value>::From(v); }
    static vb::Variant Store(const vb::Variant& given, const Storage& s) { return WrittenBack(given, s); }
};

template <typename V>
struct ParamTraits<std::optional<V>> {
    using Storage = std::optional<V>;
    static constexpr bool kByRef = false;
    static constexpr bool kOptional = true;
    static constexpr int kType = ValueTraits<V>::kType;
    static Storage Load(const vb::Variant& v) {
        if (vb::IsMissing(v)) return std::nullopt;
        return ValueTraits<V>::From(v);
    }
    static vb::Variant Store(const vb::Variant&, const Storage& s) {
        return s ? ValueTraits<V>::To(*s) : vb::Variant::Missing();
    }
};
template <typename V>
struct ParamTraits<const std::optional<V>&> : ParamTraits<std::optional<V>> {};

template <typename R, typename... A>
struct Signature {};

// Calls `fn` on `self` with `args` (already converted to the declared types)
// and writes what it left in its by-reference parameters back into `args`.
template <typename T, typename Fn, typename R, typename... A, std::size_t... I>
vb::Variant CallTyped(T& self, Fn fn, std::span<vb::Variant> args, Signature<R, A...>, std::index_sequence<I...>) {
    using Values = std::tuple<typename ParamTraits<A>::Storage...>;
    Values values{ParamTraits<A>::Load(args[I])...};
    // Written back also when the member raises, as for any by-reference argument.
    struct StoreBack {
        std::span<vb::Variant> args;
        Values& values;
        ~StoreBack() {
            ((ParamTraits<A>::kByRef ? void(args[I] = ParamTraits<A>::Store(args[I], std::get<I>(values))) : void()), ...);
        }
    } storeBack{args, values};
    (void)storeBack;
    if constexpr (std::is_void_v<R>) {
        (self.*fn)(std::get<I>(values)...);
        return vb::Variant();
    } else {
        return ValueTraits<std::remove_cvref_t<R>>::To((self.*fn)(std::get<I>(values)...));
    }
}

} // namespace binding
} // namespace vx::com
