// Command.cpp - prepared commands (see Command.h).
#include "platform/ado/Command.h"

#include "platform/ado/AdoErrors.h"
#include "platform/ado/Dispatch.h"

namespace vx::ado {

namespace {
// Turns a command's text and parameters into one call of Connection::Run, which does the real work
// and builds the Recordset. A caller binds an open connection, sets the text, appends parameters
// and then calls Execute, directly or by name through GetIDOfName and Invoke. The parameter
// collection is created with the command and stays the same object, so values set by one Execute
// are still there for the next.
constexpr std::int32_t kErrNoConnection = -2146824581;  // 3709
}

Command::Command() : parameters_(vb::MakeObject<ado::Parameters>()) {}

// The state is checked only at binding time. If the connection is closed afterwards, the command
// stays bound and Execute fails inside Run with 3704 instead of 3709.
void Command::SetActiveConnection(const vb::Ref<Connection>& connection) {
    if (connection && connection->State() != adStateOpen)
        RaiseProvider(kErrNoConnection, "The connection cannot be used to perform this operation. It is either "
                                        "closed or invalid in this context.");
    connection_ = connection;
}

void Command::SetCommandType(std::int32_t type) {
    // -1 is stored as given, so CommandType reads back -1, not 1.
    if (type != adCmdText && type != -1) RaiseProvider(kErrInvalidArgument, "Only text commands are supported");
    type_ = type;
}

// The new parameter is not added to the command's collection. Until the caller appends it, Execute
// does not bind it.
vb::Ref<Parameter> Command::CreateParameter(const std::string& name, std::int32_t type, std::int32_t direction,
                                            std::int32_t size, const vb::Variant& value) {
    return vb::MakeObject<Parameter>(name, type, direction, size, value);
}

vb::Ref<Recordset> Command::Execute(std::int64_t* recordsAffected, const vb::Variant& values, std::int32_t options) {
    if (!connection_)
        RaiseProvider(kErrNoConnection, "The connection cannot be used to perform this operation: no "
                                        "ActiveConnection.");
    std::vector<DbValue> bound;
    const auto& params = parameters_->Items();
    std::vector<vb::Variant> extra;
    if (vb::IsArray(values)) {
        // The array's values become the parameters' values, in order.
        const vb::VbArray& array = values.Deref().GetArray();
        auto items = array.Items();
        // With two parameters and the array (7, 8, 9), 7 and 8 overwrite the parameters' values
        // and 9 goes to the extras, bound third. With a shorter array the remaining parameters
        // keep their earlier values.
        for (size_t i = 0; i < items.size(); ++i) {
            if (i < params.size()) params[i]->SetValue(items[i]);
            else extra.push_back(items[i].Deref());
        }
    }
    for (const auto& p : params) bound.push_back(p->Bound());
    for (const auto& v : extra) bound.push_back(Parameter::BindVariant(v));
    // Run records its failures in the connection's Errors before raising them; an error raised
    // earlier in this method is not recorded there.
    return connection_->Run(text_, bound, recordsAffected, options);
}

namespace {
// The order must match the case numbers in Invoke: CommandText is at position 2 and is served by
// case 2.
constexpr std::string_view kCommandMembers[] = {
    "Parameters", "ActiveConnection", "CommandText", "CommandType", "Prepared", "CommandTimeout",
    "CreateParameter", "Execute"};
}

std::int32_t Command::GetIDOfName(std::string_view name) { return detail::MemberId(kCommandMembers, name); }

vb::Variant Command::Invoke(std::int32_t dispid, vb::InvokeKind kind, std::span<vb::Variant> args) {
    using detail::Arg;
    using detail::Given;
    // An object assigned with Set arrives as PropertyPutRef, so both kinds count as a write. The
    // new value is the last argument.
    bool put = kind == vb::InvokeKind::PropertyPut || kind == vb::InvokeKind::PropertyPutRef;
    const vb::Variant& last = Arg(args, args.empty() ? 0 : args.size() - 1);
    switch (dispid) {
        case 0:
            if (Given(args, 0)) return vb::Variant(parameters_->Item(args[0]));
            return vb::Variant(parameters_);
        case 1:
            if (put) {
                // A value that is not an object is passed on as an empty object reference.
                SetActiveConnection(vb::Ref<Connection>::From(last.Kind() == vb::VarKind::Object ? last.GetObject()
                                                                                                  : vb::ObjectRef()));
                return {};
            }
            return connection_ ? vb::Variant(connection_) : vb::Variant::Nothing();
        case 2:
            if (put) {
                SetCommandText(vb::CStr(last));
                return {};
            }
            return vb::Variant(text_);
        case 3:
            if (put) {
                SetCommandType(vb::CLng(last));
                return {};
            }
            return vb::Variant(static_cast<int>(type_));
        case 4:
            if (put) {
                SetPrepared(vb::CBool(last));
                return {};
            }
            return vb::Variant(prepared_);
        case 5:
            if (put) {
                SetCommandTimeout(vb::CLng(last));
                return {};
            }
            return vb::Variant(static_cast<int>(timeout_));
        case 6:
            return vb::Variant(CreateParameter(Given(args, 0) ? vb::CStr(args[0]) : std::string(),
                                               Given(args, 1) ? vb::CLng(args[1]) : 0,
                                               Given(args, 2) ? vb::CLng(args[2]) : adParamInput,
                                               Given(args, 3) ? vb::CLng(args[3]) : 0,
                                               Given(args, 4) ? args[4] : vb::Variant()));
        case 7: {
            std::int64_t affected = 0;
            auto rs = Execute(&affected, Arg(args, 1), Given(args, 2) ? vb::CLng(args[2]) : adOptionUnspecified);
            // The first argument is the caller's rows-affected variable. It is written only after
            // Execute returns, so a failed command leaves it unchanged.
            if (!args.empty() && args[0].IsByRef()) args[0].Target() = vb::Variant(static_cast<int>(affected));
            return rs ? vb::Variant(rs) : vb::Variant::Nothing();
        }
        default: detail::NotSupported();
    }
}

} // namespace vx::ado
