// HookTest.cpp - the fixture of the host hook tests (see HookTest.h).
#include "eft/session/tests/HookTest.h"
#include "eft/session/tests/HostSaleTest.h"

#include <fstream>

#include <gtest/gtest.h>

#include "eft/EftModule.h"
#include "eft/data/clsDatabase.h"
#include "eft/data/clsEncrypt.h"
#include "eft/data/PreparedCommands.h"
#include "eft/shared/SessionObjects.h"
#include "host/HostDatabase.h"
#include "host/HostRegistry.h"
#include "host/StoreSeed.h"
#include "platform/files/FileMeta.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/Transcript.h"

namespace vx::eft::testing {
namespace {

constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";

} // namespace

void HookTest::SetUp() {
    AddInDatabaseTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so the failure has to
    // be checked here.
    if (HasFatalFailure()) return;
    ResetPreparedCommands();
    // Takes db_ by reference because copying a template closes the store and opens a new
    // connection. "7" is part of the template's stamp, so HostSaleTest's "11" gets a separate one.
    SetupAddInPart(StoreSchema(), "7", db_);
    gobjSQL = sql_;
    ASSERT_TRUE(WriteHostVersion13());
    neighbours_ = std::make_unique<RecordingNeighbours>();
    // Made last, once the settings, version file and neighbours are in place.
    host_ = std::make_unique<host::PosHost>();
}

// The host goes first, while the neighbours still exist.
void HookTest::TearDown() {
    host_.reset();
    ResetAddInState();
    neighbours_.reset();
    ResetPreparedCommands();
    ResetDatabase();
    ResetEncrypt();
    AddInDatabaseTest::TearDown();
}

void HookTest::Set(const std::string& name, const std::string& value) { host::WriteHostValue(kAddInKey, name, value); }

std::optional<std::string> HookTest::Setting(const std::string& name) { return host::ReadHostValue(kAddInKey, name); }

void HookTest::Neighbours(const std::vector<std::string>& missing, const std::vector<std::string>& real) {
    // Assignment alone would build the new neighbours before destroying the old, whose destructor
    // would then run after the new registration.
    neighbours_.reset();
    neighbours_ = std::make_unique<RecordingNeighbours>(missing, real);
}

bool HookTest::Hook(const std::string& progId, int type, bool withSession) {
    const vb::ObjectRef session = withSession ? vb::ObjectRef(host_->GetSession().Get()) : vb::ObjectRef();
    return host_->Hooks().CallProcess(type, progId, session);
}

// Also "" when no call was recorded; a failure followed by a working call gives "" too.
std::string HookTest::LastHookError() {
    const auto& calls = host_->Hooks().Calls();
    return calls.empty() ? std::string() : calls.back().error;
}

// SetupAddInPart clears the transcript, so boxes from the set-up are not included.
std::vector<std::string> HookTest::Prompts() {
    std::vector<std::string> prompts;
    for (const auto& box : forms::transcript::Boxes()) prompts.push_back(box.prompt);
    return prompts;
}

} // namespace vx::eft::testing
