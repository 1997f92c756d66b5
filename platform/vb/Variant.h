// Variant.h - VB's Variant, its arrays, conversions and operators.
//
// Exports:
//   VarKind, the vb* type constants, kParamNotFound
//   Variant    a value of any VB kind, or a reference to another Variant
//   VbArray    the 1- or 2-dimensional array a Variant can hold
//   conversions  CInt CLng CSng CDbl CCur CDate CStr CBool CByte CVar
//   tests        IsNull IsEmpty IsNumeric IsDate IsObject IsMissing IsArray
//                IsError VarType TypeName
//   numbers      Val Int Fix Abs Sgn Hex Oct, UBound LBound
//   operators    Concat (&) Add (+) Subtract (-) Multiply (*) Divide (/)
//                IntDivide (\) Mod Negate Not And Or Xor Compare, and the C++
//                operators + - * / % & == != < <= > >= over them
//
// Model: a Variant holds one of Empty, Null, Integer (16-bit), Long (32-bit),
// Single, Double, Currency, Date, String (Windows-1252 bytes), Object
// (ObjectRef, Nothing when empty), Error (Missing is the Error value of an
// omitted optional argument), Boolean, Byte or Array, or it is a reference
// (ByRef) to another Variant. A ByRef Variant reads as its target: every
// query and conversion sees through it, and Target() gives the variable to
// write to, so a callee's assignment reaches the caller's variable. Copying a
// ByRef Variant copies the reference; storing a value for later takes
// Deref(). Arrays follow VB's copy-on-assign: copying a Variant copies its
// array.
//
// A Boolean keeps its raw 16-bit value (True is -1, but a Boolean holding 1
// stays 1 and still counts as True), as the runtime does.
//
// Conversions follow the VB runtime and the regional settings (Locale.h):
// numbers round half to even when they become whole, a value outside the
// target range raises 6, a text that is not a number raises 13, and a Null
// raises 94. Text forms of numbers use the regional decimal sign without
// grouping; a Double shows at most 15 significant digits.
#pragma once

#include "platform/vb/Currency.h"
#include "platform/vb/Date.h"
#include "platform/vb/ObjectRef.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vx::vb {

// The kinds, numbered as VarType numbers them.
enum class VarKind : std::uint16_t {
    Empty = 0,
    Null = 1,
    Integer = 2,
    Long = 3,
    Single = 4,
    Double = 5,
    Currency = 6,
    Date = 7,
    String = 8,
    Object = 9,
    Error = 10,
    Boolean = 11,
    Variant = 12,
    Byte = 17,
    Array = 8192,
};

inline constexpr int vbEmpty = 0;
inline constexpr int vbNull = 1;
inline constexpr int vbInteger = 2;
inline constexpr int vbLong = 3;
inline constexpr int vbSingle = 4;
inline constexpr int vbDouble = 5;
inline constexpr int vbCurrency = 6;
inline constexpr int vbDate = 7;
inline constexpr int vbString = 8;
inline constexpr int vbObject = 9;
inline constexpr int vbError = 10;
inline constexpr int vbBoolean = 11;
inline constexpr int vbVariant = 12;
inline constexpr int vbByte = 17;
inline constexpr int vbArray = 8192;

// The error value of an omitted optional argument (DISP_E_PARAMNOTFOUND).
inline constexpr std::int32_t kParamNotFound = static_cast<std::int32_t>(0x80020004u);

class VbArray;

class Variant {
public:
    Variant() noexcept = default;  // Empty
    Variant(std::int16_t value) noexcept : value_(value) {}
    Variant(int value) noexcept : value_(static_cast<std::int32_t>(value)) {}  // Long
    Variant(std::uint8_t value) noexcept : value_(value) {}                    // Byte
    Variant(float value) noexcept : value_(value) {}
    Variant(double value) noexcept : value_(value) {}
    Variant(Currency value) noexcept : value_(value) {}
    Variant(Date value) noexcept : value_(value) {}
    Variant(bool value) noexcept : value_(BoolValue{static_cast<std::int16_t>(value ? -1 : 0)}) {}
    Variant(std::string value) noexcept : value_(std::move(value)) {}
    Variant(std::string_view value) : value_(std::string(value)) {}
    Variant(const char* value) : value_(std::string(value)) {}
    Variant(ObjectRef value) noexcept : value_(std::move(value)) {}
    Variant(VbArray array);
    // An object of a known class (Ref, Object.h).
    template <class T>
    Variant(const Ref<T>& ref) noexcept : value_(static_cast<ObjectRef>(ref)) {}
    // A pointer other than text would silently become a Boolean.
    template <class T>
    Variant(T*) = delete;
    Variant(std::nullptr_t) = delete;

    static Variant Null() noexcept;
    // The value of an omitted optional argument.
    static Variant Missing() noexcept { return Error(kParamNotFound); }
    static Variant Error(std::int32_t code) noexcept;
    // A Boolean with the given raw value (0 is False, anything else True).
    static Variant Boolean(std::int16_t raw) noexcept;
    static Variant Nothing() noexcept { return Variant(ObjectRef()); }
    // A reference to `target` (a reference to a reference refers to its end).
    static Variant ByRef(Variant& target) noexcept;

    // The kind of the value, seen through a reference.
    VarKind Kind() const noexcept;
    bool IsByRef() const noexcept { return std::holds_alternative<RefValue>(value_); }
    // The variable this Variant stands for: the referred one for a ByRef
    // Variant, else itself. Assign to it to write through a reference.
    Variant& Target() noexcept;
    const Variant& Deref() const noexcept;

    // The stored value of an exact kind; raise 13 for another kind.
    std::int16_t GetInteger() const;
    std::int32_t GetLong() const;
    float GetSingle() const;
    double GetDouble() const;
    Currency GetCurrency() const;
    Date GetDate() const;
    const std::string& GetString() const;
    std::int16_t GetBooleanRaw() const;
    const ObjectRef& GetObject() const;
    std::int32_t GetError() const;
    std::uint8_t GetByte() const;
    const VbArray& GetArray() const;
    VbArray& GetArray();

private:
    struct EmptyValue {
        bool operator==(const EmptyValue&) const = default;
    };
    struct NullValue {};
    struct BoolValue {
        std::int16_t raw;
    };
    struct ErrorValue {
        std::int32_t code;
    };
    struct RefValue {
        Variant* target;
    };
    // Holds an array by value; copies copy the elements.
    class ArrayBox {
    public:
        explicit ArrayBox(VbArray array);
        ArrayBox(const ArrayBox& other);
        ArrayBox(ArrayBox&& other) noexcept;
        ArrayBox& operator=(const ArrayBox& other);
        ArrayBox& operator=(ArrayBox&& other) noexcept;
        ~ArrayBox();
        VbArray& Get() const { return *array_; }

    private:
        std::unique_ptr<VbArray> array_;
    };

    using Storage = std::variant<EmptyValue, NullValue, std::int16_t, std::int32_t, float, double, Currency, Date,
                                 std::string, ObjectRef, ErrorValue, BoolValue, std::uint8_t, ArrayBox, RefValue>;

    template <class T>
    const T& Expect() const;

    Storage value_;
};

// An array of Variants in VB's layout: 1 or 2 dimensions, each with its own
// lower and upper bound (upper = lower - 1 for an empty dimension), stored
// with the first index running fastest. The element kind sets the initial
// value of new elements and the array's VarType (vbArray + kind); a Variant
// array's elements hold any kind.
class VbArray {
public:
    struct Bound {
        std::int32_t lower = 0;
        std::int32_t upper = -1;
    };

    // An array not yet dimensioned (Dim a() before ReDim); its bounds raise 9.
    VbArray() = default;
    // An array with the given bounds (1 or 2 of them, else raises 5; an upper
    // bound below lower - 1 raises 9).
    explicit VbArray(std::vector<Bound> bounds, VarKind element = VarKind::Variant);
    // A 1-dimensional Variant array from lower bound 0 (VB's Array function).
    static VbArray Of(std::vector<Variant> items);

    int Dimensions() const noexcept { return static_cast<int>(bounds_.size()); }
    VarKind ElementKind() const noexcept { return element_; }
    // Bounds of a dimension counted from 1; raise 9 for no such dimension.
    std::int32_t LBound(int dimension = 1) const;
    std::int32_t UBound(int dimension = 1) const;
    std::size_t Count() const noexcept { return items_.size(); }

    // An element; raise 9 for an index out of range or the wrong number of
    // indexes.
    Variant& At(std::int32_t index);
    const Variant& At(std::int32_t index) const;
    Variant& At(std::int32_t index1, std::int32_t index2);
    const Variant& At(std::int32_t index1, std::int32_t index2) const;

    // VB's ReDim: new bounds, fresh elements. With preserve, only the upper
    // bound of the last dimension may change (else raises 9) and the elements
    // that remain keep their values.
    void ReDim(std::vector<Bound> bounds, bool preserve = false);
    // VB's Erase: back to the undimensioned state.
    void Erase() noexcept;

    // All elements in storage order (first index fastest).
    std::span<Variant> Items() noexcept { return items_; }
    std::span<const Variant> Items() const noexcept { return items_; }

private:
    std::size_t Offset(std::span<const std::int32_t> indexes) const;

    VarKind element_ = VarKind::Variant;
    std::vector<Bound> bounds_;
    std::vector<Variant> items_;
};

// --- Conversions ------------------------------------------------------------

// Whole-number conversions round half to even (CInt(2.5) = 2, CInt(3.5) = 4).
std::int16_t CInt(const Variant& value);
std::int32_t CLng(const Variant& value);
std::uint8_t CByte(const Variant& value);
float CSng(const Variant& value);
double CDbl(const Variant& value);
// Rounds half to even to 4 places; reads the locale's currency and number
// texts (symbol, group separators, sign or parentheses).
Currency CCur(const Variant& value);
// Reads numbers as serials and texts in the locale's short date or general
// date form, ISO "yyyy-mm-dd", times with or without AM/PM; raises 13 for
// another text.
Date CDate(const Variant& value);
// The VB text of a value: numbers in the locale's general form, Booleans
// "True"/"False", Dates in the general date form, Empty "", Error "Error n";
// raises 94 for Null and 13 for an object or array.
std::string CStr(const Variant& value);
// "True"/"False" in any case, or a number (non-zero is True); else 13.
bool CBool(const Variant& value);
// The value itself, seen through a reference.
Variant CVar(const Variant& value);

bool IsNull(const Variant& value) noexcept;
bool IsEmpty(const Variant& value) noexcept;
bool IsNumeric(const Variant& value);
bool IsDate(const Variant& value);
bool IsObject(const Variant& value) noexcept;
bool IsMissing(const Variant& value) noexcept;
bool IsArray(const Variant& value) noexcept;
bool IsError(const Variant& value) noexcept;
// The VarType number: the kind, plus vbArray for an array of that kind.
int VarType(const Variant& value) noexcept;
// "Integer", "String", "Nothing", the class name of an object, "Variant()"...
std::string TypeName(const Variant& value);

// VB's Val: the leading number of a text, "." as the decimal point, blanks
// ignored, "&H"/"&O" prefixes read; "" and a text without a leading number
// give 0.
double Val(std::string_view text);
// VB's Int (round down) and Fix (round toward zero), keeping the kind; Null
// gives Null; a text becomes a Double.
Variant Int(const Variant& value);
Variant Fix(const Variant& value);
Variant Abs(const Variant& value);
int Sgn(const Variant& value);
// Upper-case hexadecimal and octal of the value rounded to a Long (16-bit
// forms for an Integer: Hex(-1) of an Integer is "FFFF").
std::string Hex(const Variant& value);
std::string Oct(const Variant& value);
// Bounds of an array held in a Variant; 13 if it holds no array, 9 for a
// missing dimension.
std::int32_t LBound(const Variant& array, int dimension = 1);
std::int32_t UBound(const Variant& array, int dimension = 1);

// --- Operators --------------------------------------------------------------

enum class CompareMethod { Binary = 0, Text = 1, Database = 2 };
inline constexpr int vbBinaryCompare = 0;
inline constexpr int vbTextCompare = 1;
inline constexpr int vbDatabaseCompare = 2;

// `a & b`: both as text, Null and Empty as "".
Variant Concat(const Variant& a, const Variant& b);
// `+`: two texts join; a text with a number converts the text (13 if it is
// not numeric). Results widen as the runtime widens them (an Integer sum too
// big for 16 bits becomes a Long, a Long one a Double); Null gives Null.
Variant Add(const Variant& a, const Variant& b);
Variant Subtract(const Variant& a, const Variant& b);
Variant Multiply(const Variant& a, const Variant& b);
// `/`: always a Double; division by zero raises 11 (0 / 0 raises 6, as the
// runtime does).
Variant Divide(const Variant& a, const Variant& b);
// `\` and Mod: operands rounded half to even to whole numbers first;
// division by zero raises 11.
Variant IntDivide(const Variant& a, const Variant& b);
Variant Mod(const Variant& a, const Variant& b);
Variant Negate(const Variant& a);
// Bitwise on whole numbers, logical on Booleans (a Boolean result when both
// are Booleans); Null rules as the runtime's.
Variant Not(const Variant& a);
Variant And(const Variant& a, const Variant& b);
Variant Or(const Variant& a, const Variant& b);
Variant Xor(const Variant& a, const Variant& b);
// Compares as VB's relational operators do: numbers numerically, texts by
// bytes (Binary) or case-insensitively (Text); a text against a number
// converts the text (13 if not numeric); Empty is 0 or "". Returns -1, 0 or
// 1, or nothing when either side is Null. Database raises 5.
std::optional<int> Compare(const Variant& a, const Variant& b, CompareMethod method = CompareMethod::Binary);

inline Variant operator&(const Variant& a, const Variant& b) { return Concat(a, b); }
inline Variant operator+(const Variant& a, const Variant& b) { return Add(a, b); }
inline Variant operator-(const Variant& a, const Variant& b) { return Subtract(a, b); }
inline Variant operator*(const Variant& a, const Variant& b) { return Multiply(a, b); }
inline Variant operator/(const Variant& a, const Variant& b) { return Divide(a, b); }
inline Variant operator%(const Variant& a, const Variant& b) { return Mod(a, b); }
inline Variant operator-(const Variant& a) { return Negate(a); }
// Binary comparisons; a comparison with Null is false (the If takes its Else
// branch, as in VB).
inline bool operator==(const Variant& a, const Variant& b) { return Compare(a, b) == 0; }
inline bool operator!=(const Variant& a, const Variant& b) {
    auto c = Compare(a, b);
    return c && *c != 0;
}
inline bool operator<(const Variant& a, const Variant& b) {
    auto c = Compare(a, b);
    return c && *c < 0;
}
inline bool operator<=(const Variant& a, const Variant& b) {
    auto c = Compare(a, b);
    return c && *c <= 0;
}
inline bool operator>(const Variant& a, const Variant& b) {
    auto c = Compare(a, b);
    return c && *c > 0;
}
inline bool operator>=(const Variant& a, const Variant& b) {
    auto c = Compare(a, b);
    return c && *c >= 0;
}

} // namespace vx::vb
