// Wire.cpp - the encoding of values on the bus.
#include "platform/com/Wire.h"

#include <cstring>
#include <stdexcept>

namespace vx::com::wire {

namespace {

// Turns lists of Variants into a flat run of bytes and back, so that arguments and results can
// cross between processes. EncodeValues writes a count and has a Writer append the values;
// DecodeValues has a Reader take them off in the same order, so a change of layout must be made in
// both Value methods together. Objects do not travel themselves: the caller's callbacks swap them
// for addresses and back. The bus names and the class path share Hex, which reduces a Guid to its
// bare digits.
std::string Hex(const Guid& guid) {
    std::string text;
    for (char c : ToString(guid)) {
        if (c != '{' && c != '}' && c != '-') text += c;
    }
    return text;
}

class Writer {
public:
    explicit Writer(const ObjectWriter& objects) : objects_(objects) {}
    // The width on the wire is the size of T, which is why callers cast counts and kinds to
    // fixed-width types first. The bytes are copied in the machine's own order.
    template <typename T>
    void Put(T value) {
        std::uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
    }
    void Text(const std::string& text) {
        Put(static_cast<std::uint32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    void Value(const vb::Variant& value);
    std::vector<std::uint8_t> bytes;

private:
    const ObjectWriter& objects_;
};

// Appends the kind and then the payload, calling itself for array elements. A by-reference Variant
// is followed first, so the value it refers to is what gets sent.
void Writer::Value(const vb::Variant& given) {
    const vb::Variant& v = given.Deref();
    const vb::VarKind kind = v.Kind();
    if (kind == vb::VarKind::Array) {
        const vb::VbArray& array = v.GetArray();
        Put(static_cast<std::uint16_t>(kind));
        Put(static_cast<std::uint16_t>(array.ElementKind()));
        Put(static_cast<std::uint8_t>(array.Dimensions()));
        for (int d = 1; d <= array.Dimensions(); ++d) {
            Put(array.LBound(d));
            Put(array.UBound(d));
        }
        // Elements carry their own kind tag as well, so an array of Variants may mix kinds. An
        // Integer array with bounds 0 to 1 takes 2 + 2 + 1 + 8 bytes of header and 2 × 4 bytes of
        // elements, 21 in all.
        for (const auto& item : array.Items()) Value(item);
        return;
    }
    Put(static_cast<std::uint16_t>(kind));
    switch (kind) {
    case vb::VarKind::Empty:
    case vb::VarKind::Null: break;
    case vb::VarKind::Integer: Put(v.GetInteger()); break;
    case vb::VarKind::Boolean: Put(v.GetBooleanRaw()); break;
    case vb::VarKind::Long: Put(v.GetLong()); break;
    case vb::VarKind::Error: Put(v.GetError()); break;
    case vb::VarKind::Byte: Put(v.GetByte()); break;
    case vb::VarKind::Single: Put(v.GetSingle()); break;
    case vb::VarKind::Double: Put(v.GetDouble()); break;
    case vb::VarKind::Date: Put(v.GetDate().Serial()); break;
    // The scaled integer avoids rounding: 8.25 goes out as 82500.
    case vb::VarKind::Currency: Put(v.GetCurrency().Raw()); break;
    case vb::VarKind::String: Text(v.GetString()); break;
    case vb::VarKind::Object: {
        const vb::ObjectRef& object = v.GetObject();
        Put(static_cast<std::uint8_t>(object ? 1 : 0));
        if (object) {
            // The callback also counts a reference for the receiver, so it must run exactly once
            // for an object written.
            const ObjectAddress address = objects_(object);
            Text(address.bus);
            Text(address.path);
            Text(address.typeName);
        }
        break;
    }
    default: throw std::runtime_error("a value of kind " + std::to_string(static_cast<int>(kind)) + " cannot cross");
    }
}

class Reader {
public:
    Reader(std::span<const std::uint8_t> bytes, const ObjectReader& objects) : bytes_(bytes), objects_(objects) {}
    template <typename T>
    T Get() {
        Need(sizeof(T));
        T value;
        std::memcpy(&value, bytes_.data() + at_, sizeof(T));
        at_ += sizeof(T);
        return value;
    }
    std::string Text() {
        const auto size = Get<std::uint32_t>();
        Need(size);
        std::string text(reinterpret_cast<const char*>(bytes_.data() + at_), size);
        at_ += size;
        return text;
    }
    vb::Variant Value(int depth = 0);
    bool AtEnd() const { return at_ == bytes_.size(); }

private:
    void Need(std::size_t n) const {
        // at_ never passes the end, so the subtraction cannot wrap, whereas at_ + n could. With 10
        // bytes and at_ at 8, a request for 4 finds 2 left and throws.
        if (bytes_.size() - at_ < n) throw std::runtime_error("a value on the wire is cut short");
    }
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    const ObjectReader& objects_;
};

vb::Variant Reader::Value(int depth) {
    // The outermost value has depth 0 and array elements one more than their array, so the
    // recursion stops at depth 9 whatever the bytes say.
    if (depth > 8) throw std::runtime_error("arrays on the wire nest too deep");
    const auto kind = static_cast<vb::VarKind>(Get<std::uint16_t>());
    switch (kind) {
    case vb::VarKind::Empty: return vb::Variant();
    case vb::VarKind::Null: return vb::Variant::Null();
    case vb::VarKind::Integer: return vb::Variant(Get<std::int16_t>());
    case vb::VarKind::Boolean: return vb::Variant::Boolean(Get<std::int16_t>());
    case vb::VarKind::Long: return vb::Variant(static_cast<int>(Get<std::int32_t>()));
    case vb::VarKind::Error: return vb::Variant::Error(Get<std::int32_t>());
    case vb::VarKind::Byte: return vb::Variant(Get<std::uint8_t>());
    case vb::VarKind::Single: return vb::Variant(Get<float>());
    case vb::VarKind::Double: return vb::Variant(Get<double>());
    case vb::VarKind::Date: return vb::Variant(vb::Date(Get<double>()));
    case vb::VarKind::Currency: return vb::Variant(vb::Currency::FromRaw(Get<std::int64_t>()));
    case vb::VarKind::String: return vb::Variant(Text());
    case vb::VarKind::Object: {
        // Nothing is sent as the zero byte alone; no address texts follow it.
        if (Get<std::uint8_t>() == 0) return vb::Variant::Nothing();
        ObjectAddress address;
        // Separate statements fix the reading order, which must match the order in Writer::Value.
        address.bus = Text();
        address.path = Text();
        address.typeName = Text();
        return vb::Variant(objects_(address));
    }
    case vb::VarKind::Array: {
        const auto element = static_cast<vb::VarKind>(Get<std::uint16_t>());
        const int dims = Get<std::uint8_t>();
        if (dims > 2) throw std::runtime_error("an array on the wire has " + std::to_string(dims) + " dimensions");
        if (dims == 0) {
            // Not dimensioned yet (Dim a() As ...): no bounds, no elements,
            // its element kind kept.
            vb::VbArray array({vb::VbArray::Bound{}}, element);
            array.Erase();
            return vb::Variant(std::move(array));
        }
        std::vector<vb::VbArray::Bound> bounds;
        for (int d = 0; d < dims; ++d) {
            vb::VbArray::Bound b;
            b.lower = Get<std::int32_t>();
            b.upper = Get<std::int32_t>();
            bounds.push_back(b);
        }
        vb::VbArray array(bounds, element);
        for (auto& item : array.Items()) item = Value(depth + 1);
        return vb::Variant(std::move(array));
    }
    default: throw std::runtime_error("unknown value kind " + std::to_string(static_cast<int>(kind)) + " on the wire");
    }
}

} // namespace

// The letter before the digits is needed because a part of a D-Bus well-known name may not begin
// with a digit, as a Guid's hex often does.
std::string ClassBusName(const Guid& clsid) { return "vx.Class.C" + Hex(clsid); }
std::string AppBusName(const Guid& appId) { return "vx.App.A" + Hex(appId); }
std::string ClassObjectPath(const Guid& clsid) { return "/vx/class/C" + Hex(clsid); }

std::vector<std::uint8_t> EncodeValues(std::span<const vb::Variant> values, const ObjectWriter& writeObject) {
    Writer writer(writeObject);
    writer.Put(static_cast<std::uint32_t>(values.size()));
    for (const auto& v : values) writer.Value(v);
    // A member of a local is not moved by a plain return, so the explicit move saves copying the
    // buffer.
    return std::move(writer.bytes);
}

std::vector<vb::Variant> DecodeValues(std::span<const std::uint8_t> bytes, const ObjectReader& readObject) {
    Reader reader(bytes, readObject);
    const auto count = reader.Get<std::uint32_t>();
    // A value takes at least the two bytes of its kind, so a count above the byte length cannot be
    // true. Checking it before the reserve keeps a false count from asking for a huge allocation:
    // 6 bytes claiming 7 values are refused here.
    if (count > bytes.size()) throw std::runtime_error("a value list on the wire claims too many values");
    std::vector<vb::Variant> values;
    values.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) values.push_back(reader.Value());
    // A list must use up its bytes exactly; a remainder means the two sides disagree on the
    // layout.
    if (!reader.AtEnd()) throw std::runtime_error("bytes left over after the values on the wire");
    return values;
}

} // namespace vx::com::wire
