// ConsoleTest.h - the fixture of the console windows' tests: the back-office
// store (BackOfficeStoreTest) with the objects the back-office start-up
// leaves for the console (log, registry, translation, encoder, an unconnected
// database object, the gateway with the user "manager"/"secret", ID 4), the
// console's shared windows by name, and the gateway's scripted answers.
#pragma once

#include <stdexcept>
#include <string>

#include "eft/session/modSessionBackOffice.h"
#include "eft/session/tests/BackOfficeStoreTest.h"

namespace vx::eft::testing {

class ConsoleTest : public BackOfficeStoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The console's shared window `name` as its class T ("frmLogin").
    template <class T>
    static T& ConsoleWindow(const char* name) {
        auto* window = dynamic_cast<T*>(ConsoleForm(name).Get());
        if (!window) throw std::runtime_error(std::string(name) + " is not the console's window");
        return *window;
    }
    // The gateway's next LogIn answers, "|"-separated, each a number or
    // "error:<description>".
    static void ScriptLogIn(const std::string& answers);
    // The text of an add-in key value, "<none>" when missing.
    static std::string Stored(const char* name);
};

} // namespace vx::eft::testing
