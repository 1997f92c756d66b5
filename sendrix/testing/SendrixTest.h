// SendrixTest.h - the fixture of the library's tests: a fresh system root
// with the en-GB regional settings, the clock fixed at 2024-05-01 14:03:09,
// the library's module found in the build's library folder and registered as
// an installation registers it, and its databases seeded (LibrarySeed.h).
// Tests create the library's classes by ProgID and call them by name, as the
// add-in does.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ado/Recordset.h"
#include "platform/com/HResult.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/vb/Object.h"

namespace vx::sendrix::testing {

// The date and time every entry of the fixture's cases begins with.
inline constexpr const char* kEntryStamp = "01/05/2024,14:03:09";

// Registers the library's module from the build's library folder as an
// installation registers it; a fixture on another base (one with the message
// loop, or a root the host seeded) calls it before SeedLibraryRoot.
// Returns the registration's status.
com::HRESULT RegisterLibraryModule();

// A new object of the library's class `name` ("Transaction", ...), by its
// ProgID "Sendrix.<name>".
vb::ObjectRef CreateLibraryObject(const std::string& name);
// A new Database wrapper connected with `connectionString` as "sa" with
// `password`; the calling test fails when it records a failure.
vb::ObjectRef ConnectedDatabase(const std::string& connectionString, const std::string& password);
// The entries of the Errors list of `owner` (or of `owner` itself when it is
// an Error list), each without kEntryStamp where it begins with it.
std::vector<std::string> ErrorEntries(const vb::ObjectRef& owner);
// Success when the Errors list of `owner` holds exactly one entry: the
// stamp, `message` (a failure message that a description ends) and a
// non-empty description.
::testing::AssertionResult OneFailure(const vb::ObjectRef& owner, const std::string& message);

class SendrixTest : public files::testing::FreshRootTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The helpers above, with the fixture's password.
    static vb::ObjectRef Create(const std::string& name) { return CreateLibraryObject(name); }
    static vb::ObjectRef Connected(const std::string& connectionString = "DSN=EFTConsole");
    static std::vector<std::string> Entries(const vb::ObjectRef& owner) { return ErrorEntries(owner); }
    // The configuration catalogue through the OLE DB route, for writing rows.
    vb::Ref<ado::Connection> Info();

private:
    vb::Ref<ado::Connection> info_;
};

} // namespace vx::sendrix::testing
