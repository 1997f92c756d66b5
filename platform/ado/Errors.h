// Errors.h - the provider errors of a Connection's last failed operation:
// the Error object and the Errors collection.
//
// Exports: Error, Errors.
//
// Each failure clears the collection and adds the error raised; the raise
// itself still reaches the caller as a VbError.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vb/Object.h"
#include "platform/vb/VbError.h"

namespace vx::ado {

class Error : public vb::Object {
public:
    explicit Error(const vb::VbError& error);
    std::int32_t Number() const { return number_; }
    const std::string& Description() const { return description_; }
    const std::string& Source() const { return source_; }
    std::string TypeName() const override { return "Error"; }
    std::int32_t GetIDOfName(std::string_view name) override;
    vb::Variant Invoke(std::int32_t dispid, vb::InvokeKind kind, std::span<vb::Variant> args) override;

private:
    std::int32_t number_;
    std::string description_;
    std::string source_;
};

class Errors : public vb::Object {
public:
    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    // By position from 0; raises 3265 outside.
    vb::Ref<Error> Item(std::int32_t index) const;
    void Clear() { items_.clear(); }
    void Add(const vb::VbError& error);
    std::string TypeName() const override { return "Errors"; }
    std::int32_t GetIDOfName(std::string_view name) override;
    vb::Variant Invoke(std::int32_t dispid, vb::InvokeKind kind, std::span<vb::Variant> args) override;
    std::vector<vb::Variant> NewEnum() override;

private:
    std::vector<vb::Ref<Error>> items_;
};

} // namespace vx::ado
