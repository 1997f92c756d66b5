// Properties.h - the dynamic properties of a Connection: Property (Name,
// Value) and the Properties collection, found by name ignoring case.
//
// Exports: Property, Properties.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/vb/Object.h"

namespace vx::ado {

class Property : public vb::Object {
public:
    Property(std::string name, vb::Variant value) : name_(std::move(name)), value_(std::move(value)) {}
    const std::string& Name() const { return name_; }
    const vb::Variant& Value() const { return value_; }
    std::string TypeName() const override { return "Property"; }
    std::int32_t GetIDOfName(std::string_view name) override;
    vb::Variant Invoke(std::int32_t dispid, vb::InvokeKind kind, std::span<vb::Variant> args) override;

private:
    std::string name_;
    vb::Variant value_;
};

class Properties : public vb::Object {
public:
    explicit Properties(std::vector<std::pair<std::string, vb::Variant>> items);
    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    // By name (ignoring case) or position; raises 3265 when missing.
    vb::Ref<Property> Item(const vb::Variant& index) const;
    std::string TypeName() const override { return "Properties"; }
    std::int32_t GetIDOfName(std::string_view name) override;
    vb::Variant Invoke(std::int32_t dispid, vb::InvokeKind kind, std::span<vb::Variant> args) override;

private:
    std::vector<vb::Ref<Property>> items_;
};

} // namespace vx::ado
