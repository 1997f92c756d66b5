// ConsoleTest.cpp - the console windows' fixture (see the header).
#include "eft/console/tests/ConsoleTest.h"

#include <gtest/gtest.h>

#include "eft/data/clsDatabase.h"
#include "eft/data/clsEncrypt.h"
#include "eft/shared/SessionObjects.h"
#include "host/HostRegistry.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"

namespace vx::eft::testing {

void ConsoleTest::SetUp() {
    BackOfficeStoreTest::SetUp();
    if (HasFatalFailure()) return;
    gobjLog = vb::MakeObject<clsLog>();
    gobjRegistry = vb::MakeObject<clsRegistry>();
    gobjTranslate = vb::MakeObject<clsTranslate>();
    gobjEncrypt = vb::MakeObject<clsEncrypt>();
    gobjDatabase = vb::MakeObject<clsDatabase>();
    gobjNetGW = com::CreateObject(kNetGWProgId);
    com::Call(gobjNetGW, "AddUser", std::string("manager"), std::string("secret"), 4);
}

void ConsoleTest::TearDown() {
    UnloadAddInForms();
    BackOfficeStoreTest::TearDown();
}

void ConsoleTest::ScriptLogIn(const std::string& answers) {
    host::WriteHostValue("SOFTWARE\\VeRovuda\\NetGW\\Script", "LogIn", answers);
}

std::string ConsoleTest::Stored(const char* name) {
    return host::ReadHostValue("SOFTWARE\\Zarezuzedu\\Vx Tender", name).value_or("<none>");
}

} // namespace vx::eft::testing
