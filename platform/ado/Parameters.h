// Parameters.h - a Command's parameters: Parameter (Name, Type, Direction,
// Size, Value) and the Parameters collection.
//
// Exports: Parameter, Parameters, adParamInput.
//
// Binding is positional: the n-th parameter fills the n-th "?" of the
// command text; names only find a parameter (ignoring case). A value set
// once stays for every later execution. When bound, a value is converted by
// the VB rules to the parameter's type (3 Long, 5 Double, 6 Currency, 7 Date,
// 200/202 text, ...): a value that cannot convert raises -2147217913, a text
// longer than the parameter's Size -2147217833 (it is refused, never cut).
// An unset or Null value binds NULL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ado/SqliteSession.h"
#include "platform/vb/Object.h"

namespace vx::ado {

inline constexpr std::int32_t adParamInput = 1;

class Parameter : public vb::Object {
public:
    Parameter(std::string name = {}, std::int32_t type = 0, std::int32_t direction = adParamInput,
              std::int32_t size = 0, vb::Variant value = vb::Variant());

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    std::int32_t Type() const { return type_; }
    void SetType(std::int32_t type) { type_ = type; }
    std::int32_t Direction() const { return direction_; }
    void SetDirection(std::int32_t direction) { direction_ = direction; }
    std::int32_t Size() const { return size_; }
    void SetSize(std::int32_t size) { size_ = size; }
    const vb::Variant& Value() const { return value_; }
    void SetValue(const vb::Variant& value) { value_ = value.Deref(); }

    // The value as the engine stores it, converted to the parameter's type.
    DbValue Bound() const;

    std::string TypeName() const override { return "Parameter"; }
    std::int32_t GetIDOfName(std::string_view name) override;
    vb::Variant Invoke(std::int32_t dispid, vb::InvokeKind kind, std::span<vb::Variant> args) override;

    // A plain value bound by its own kind (positional values without a
    // parameter).
    static DbValue BindVariant(const vb::Variant& value);

private:
    std::string name_;
    std::int32_t type_;
    std::int32_t direction_;
    std::int32_t size_;
    vb::Variant value_;
};

class Parameters : public vb::Object {
public:
    void Append(const vb::Ref<Parameter>& parameter);
    // By name (ignoring case) or position from 0; raises 3265 when missing.
    vb::Ref<Parameter> Item(const vb::Variant& index) const;
    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    void Delete(const vb::Variant& index);
    void Refresh() {}
    const std::vector<vb::Ref<Parameter>>& Items() const { return items_; }

    std::string TypeName() const override { return "Parameters"; }
    std::int32_t GetIDOfName(std::string_view name) override;
    vb::Variant Invoke(std::int32_t dispid, vb::InvokeKind kind, std::span<vb::Variant> args) override;
    std::vector<vb::Variant> NewEnum() override;

private:
    int IndexOf(const vb::Variant& index) const;
    std::vector<vb::Ref<Parameter>> items_;
};

} // namespace vx::ado
