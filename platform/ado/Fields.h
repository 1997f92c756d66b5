// Fields.h - a Recordset's columns: Field (Name, Value, Type) and the Fields
// collection.
//
// Exports: Field, Fields, the ADO data type numbers a Field reports
// (adSmallInt, adInteger, adDouble, adCurrency, adDate, adBoolean,
// adVarWChar, ...).
//
// A Field reads the current row of its Recordset at the time of the read;
// with no current row (EOF or BOF) Value raises 3021, on a closed Recordset
// 3704. Fields("name") compares names ignoring case and takes the first of
// two columns with the same name, as the original does.
#pragma once

#include <cstdint>
#include <string>

#include "platform/vb/Object.h"

namespace vx::ado {

inline constexpr std::int32_t adEmpty = 0;
inline constexpr std::int32_t adSmallInt = 2;
inline constexpr std::int32_t adInteger = 3;
inline constexpr std::int32_t adSingle = 4;
inline constexpr std::int32_t adDouble = 5;
inline constexpr std::int32_t adCurrency = 6;
inline constexpr std::int32_t adDate = 7;
inline constexpr std::int32_t adBoolean = 11;
inline constexpr std::int32_t adVariant = 12;
inline constexpr std::int32_t adTinyInt = 16;
inline constexpr std::int32_t adUnsignedTinyInt = 17;
inline constexpr std::int32_t adBigInt = 20;
inline constexpr std::int32_t adChar = 129;
inline constexpr std::int32_t adWChar = 130;
inline constexpr std::int32_t adDBTimeStamp = 135;
inline constexpr std::int32_t adVarChar = 200;
inline constexpr std::int32_t adLongVarChar = 201;
inline constexpr std::int32_t adVarWChar = 202;
inline constexpr std::int32_t adLongVarWChar = 203;

class Recordset;

class Field : public vb::Object {
public:
    Field(Recordset* owner, int index);

    std::string Name() const;
    // The value of this column in the current row (Null for NULL).
    vb::Variant Value() const;
    // The ADO type of the column: its declared type, or for an expression
    // the type of the first row's value.
    std::int32_t Type() const;
    std::string TypeName() const override { return "Field"; }

    std::int32_t GetIDOfName(std::string_view name) override;
    vb::Variant Invoke(std::int32_t dispid, vb::InvokeKind kind, std::span<vb::Variant> args) override;

private:
    Recordset& Owner() const;
    vb::ObjectRef owner_;  // the Recordset
    int index_;
};

class Fields : public vb::Object {
public:
    explicit Fields(Recordset* owner);

    std::int32_t Count() const;
    // By position (a number, from 0) or by name (a text, ignoring case);
    // raises 3265 when there is no such field.
    vb::Ref<Field> Item(const vb::Variant& index) const;
    std::string TypeName() const override { return "Fields"; }

    std::int32_t GetIDOfName(std::string_view name) override;
    vb::Variant Invoke(std::int32_t dispid, vb::InvokeKind kind, std::span<vb::Variant> args) override;
    std::vector<vb::Variant> NewEnum() override;

private:
    Recordset& Owner() const;
    vb::ObjectRef owner_;  // the Recordset
};

} // namespace vx::ado
