// Creation of the ADO classes by class identifier, then use by name only,
// as the add-in does.
#include "platform/ado/AdoClasses.h"

#include <gtest/gtest.h>

#include "platform/ado/tests/ServerFixture.h"
#include "platform/com/Creation.h"

namespace vx::ado::testing {
namespace {

// Drives a connection, a command and a recordset purely through CallByName, so that class
// creation, member names and Variant arguments are checked together. The connection is opened
// first and fills a one-row table; the command and the recordset then borrow that same connection,
// passed as a Variant, and read the row back.
class AdoClassesTest : public ServerTest {};

TEST_F(AdoClassesTest, CreatedByClassIdAndDrivenByName) {
    vb::Variant conn(com::CreateObject(CLSID_Connection));
    EXPECT_EQ(vb::TypeName(conn), "Connection");
    vb::CallByName(conn, "CursorLocation", vb::InvokeKind::PropertyPut, {vb::Variant(3)});
    vb::CallByName(conn, "Open", vb::InvokeKind::Method,
                   {vb::Variant(kStoreString), vb::Variant(""), vb::Variant(""), vb::Variant(-1)});
    vb::CallByName(conn, "Execute", vb::InvokeKind::Method,
                   {vb::Variant("CREATE TABLE [Tender] ([ID] int IDENTITY(1,1), [Description] nvarchar(20))")});
    vb::CallByName(conn, "Execute", vb::InvokeKind::Method, {vb::Variant("insert into Tender (Description) values ('Cash')")});

    vb::Variant cmd(com::CreateObject(CLSID_Command));
    // PropertyPutRef, because the value assigned is an object; the connection must already be open
    // here.
    vb::CallByName(cmd, "ActiveConnection", vb::InvokeKind::PropertyPutRef, {conn});
    vb::CallByName(cmd, "CommandType", vb::InvokeKind::PropertyPut, {vb::Variant(1)});
    vb::CallByName(cmd, "CommandText", vb::InvokeKind::PropertyPut,
                   {vb::Variant("Select ID From Tender Where Description = ?")});
    vb::CallByName(cmd, "Prepared", vb::InvokeKind::PropertyPut, {vb::Variant(true)});
    vb::Variant p = vb::CallByName(cmd, "CreateParameter", vb::InvokeKind::Method,
                                   {vb::Variant("desc"), vb::Variant(200), vb::Variant(1), vb::Variant(20)});
    vb::CallByName(vb::CallByName(cmd, "Parameters", vb::InvokeKind::PropertyGet), "Append", vb::InvokeKind::Method, {p});
    // Differs in case from the stored 'Cash': the row is found only if the comparison ignores
    // case.
    vb::Variant values(vb::VbArray::Of({vb::Variant("CASH")}));
    // The missing first argument holds the place of the affected-records count, so the array lands
    // in the position of the parameter values.
    std::vector<vb::Variant> args = {vb::Variant::Missing(), values, vb::Variant(-1)};
    vb::Variant rs = vb::CallByName(cmd, "Execute", vb::InvokeKind::Method, std::span<vb::Variant>(args));
    EXPECT_FALSE(vb::CBool(vb::CallByName(rs, "EOF", vb::InvokeKind::PropertyGet)));
    EXPECT_EQ(vb::CLng(vb::CallByName(rs, "RecordCount", vb::InvokeKind::PropertyGet)), 1);

    vb::Variant set(com::CreateObject(CLSID_Recordset));
    vb::CallByName(set, "Open", vb::InvokeKind::Method, {vb::Variant("Select Description From Tender"), conn});
    // Passing an index to the Fields property yields the field itself, not the collection.
    vb::Variant field = vb::CallByName(set, "Fields", vb::InvokeKind::PropertyGet, {vb::Variant(0)});
    // The text comes back as it was inserted, whatever spelling the search above used.
    EXPECT_EQ(vb::CStr(vb::CallByName(field, "Value", vb::InvokeKind::PropertyGet)), "Cash");
}

} // namespace
} // namespace vx::ado::testing
