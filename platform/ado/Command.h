// Command.h - a prepared T-SQL command with positional parameters.
//
// Exports: Command, adCmdText.
//
// What the original promises and this keeps: ActiveConnection (set by
// reference), CommandText, CommandType (1, text), Prepared, CommandTimeout,
// Parameters with CreateParameter/Append, and Execute, which binds the n-th
// parameter to the n-th "?" (surplus parameters are ignored; a marker
// without one raises -2147217904), takes an array of values in place of the
// parameters' values (they become the values), and reports the rows a
// change affected. The translation and the prepared statement are kept by
// the connection, so a command is translated once. Stored procedures and
// output parameters are left out.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ado/Connection.h"
#include "platform/ado/Parameters.h"
#include "platform/ado/Recordset.h"
#include "platform/vb/Object.h"

namespace vx::ado {

class Command : public vb::Object {
public:
    Command();

    vb::Ref<Connection> ActiveConnection() const { return connection_; }
    // Binds the command to `connection`, or unbinds it with Nothing. A
    // connection that is not open raises 3709 (-2146824581), as ADO refuses it.
    void SetActiveConnection(const vb::Ref<Connection>& connection);
    const std::string& CommandText() const { return text_; }
    void SetCommandText(std::string text) { text_ = std::move(text); }
    std::int32_t CommandType() const { return type_; }
    // Only 1 (text) and -1 (unknown, read as text) are supported; others
    // raise 3001 (-2146825287).
    void SetCommandType(std::int32_t type);
    bool Prepared() const { return prepared_; }
    void SetPrepared(bool prepared) { prepared_ = prepared; }
    std::int32_t CommandTimeout() const { return timeout_; }
    void SetCommandTimeout(std::int32_t seconds) { timeout_ = seconds; }

    vb::Ref<ado::Parameters> Parameters() const { return parameters_; }
    vb::Ref<Parameter> CreateParameter(const std::string& name = {}, std::int32_t type = 0,
                                       std::int32_t direction = adParamInput, std::int32_t size = 0,
                                       const vb::Variant& value = vb::Variant());

    // Runs the command. `values`, when it holds an array, sets the
    // parameters' values in order first. Returns the Recordset of the results
    // (closed for a statement without rows), Nothing with adExecuteNoRecords.
    // Without an ActiveConnection raises 3709 (-2146824581).
    vb::Ref<Recordset> Execute(std::int64_t* recordsAffected = nullptr,
                               const vb::Variant& values = vb::Variant::Missing(),
                               std::int32_t options = adOptionUnspecified);

    std::string TypeName() const override { return "Command"; }
    std::int32_t GetIDOfName(std::string_view name) override;
    vb::Variant Invoke(std::int32_t dispid, vb::InvokeKind kind, std::span<vb::Variant> args) override;

private:
    vb::Ref<Connection> connection_;
    std::string text_;
    std::int32_t type_ = adCmdText;
    bool prepared_ = false;
    std::int32_t timeout_ = 30;
    vb::Ref<ado::Parameters> parameters_;
};

} // namespace vx::ado
