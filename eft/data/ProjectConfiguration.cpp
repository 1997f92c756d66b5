// ProjectConfiguration.cpp - a provider's options document (see
// ProjectConfiguration.h).
#include "eft/data/ProjectConfiguration.h"

#include "eft/data/clsDatabase.h"
#include "eft/data/clsSQL.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Parameters.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

// Only the first row of the recordset is looked at. A Null is tested before the conversion to
// text, so it leaves the result empty like a provider without a row.
std::string ReadProjectOptions(std::int32_t providerId) {
    if (!gobjSQL || !gobjDatabase) vb::Raise(91);
    const vb::Ref<ado::Recordset> rs = gobjDatabase->GetRecordset(gobjSQL->SelectProjectConfiguration(providerId));
    std::string options;
    if (rs && !rs->EOF()) {
        const vb::Variant value = rs->Field(vb::Variant("Options"));
        if (!vb::IsNull(value)) options = vb::CStr(value);
    }
    if (rs && rs->State() != 0) rs->Close();
    return options;
}

void SaveProjectOptions(std::int32_t providerId, const std::string& options) {
    if (!gobjDatabase || !gobjDatabase->Connection() || !gobjSQL) vb::Raise(91);
    const vb::Ref<ado::Connection> connection = gobjDatabase->Connection();
    // Runs one of the two statements on the shared connection with a new command each time, and
    // returns the number of rows it touched, which decides whether the insert is needed.
    const auto run = [&](const std::string& text, bool optionsFirst) {
        vb::Ref<ado::Command> command = vb::MakeObject<ado::Command>();
        command->SetActiveConnection(connection);
        command->SetCommandType(ado::adCmdText);
        command->SetCommandText(text);
        vb::Ref<ado::Parameter> id =
            command->CreateParameter("ProviderID", ado::adInteger, ado::adParamInput, 4, vb::Variant(providerId));
        vb::Ref<ado::Parameter> value = command->CreateParameter("Options", ado::adLongVarWChar, ado::adParamInput,
                                                                 1073741823, vb::Variant(options));
        // The provider binds parameters by position, not by name, so the order must follow the "?"
        // marks of each text: options then ID for the update, ID then options for the insert.
        command->Parameters()->Append(optionsFirst ? value : id);
        command->Parameters()->Append(optionsFirst ? id : value);
        std::int64_t affected = 0;
        command->Execute(&affected, vb::Variant::Missing(), ado::adExecuteNoRecords);
        return affected;
    };
    connection->BeginTrans();
    try {
        // The update goes first and its row count replaces a separate lookup: for a provider
        // without a row it touches 0 rows, so the insert adds one.
        if (run(gobjSQL->UpdateProjectConfiguration(), true) == 0) run(gobjSQL->InsertProjectConfiguration(), false);
    } catch (...) {
        // Without the rollback, the connection other code shares would stay inside this open
        // transaction.
        connection->RollbackTrans();
        throw;
    }
    connection->CommitTrans();
}

} // namespace vx::eft
