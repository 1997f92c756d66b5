// ConsoleTest.h - the fixture of the console windows' tests: the back-office
// store (BackOfficeStoreTest) with the objects the back-office start-up
// leaves for the console (log, registry, translation, encoder, an unconnected
// database object, the gateway with the user "manager"/"secret", ID 4), the
// console's shared windows by name, and the gateway's scripted answers.
// RunConsole enters the console as the host's back office does and plays the
// operator on its main window.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "eft/session/modSessionBackOffice.h"
#include "eft/session/tests/BackOfficeStoreTest.h"
#include "platform/forms/Form.h"
#include "platform/forms/ScriptOperator.h"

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

    // The classes a console test leaves to the add-in when it registers
    // RecordingNeighbours: the console's four windows.
    static const std::vector<std::string>& RealConsoleClasses();
    // Enters the console as the host's back office does: the host's dummy
    // form handed to "EFT.clsMain" Process by late binding, the login
    // window answered as "manager"/"secret" through the gateway stand-in
    // (`withLogin`; otherwise `steps` play the login, or no login window
    // comes); then plays `steps` on the open main window until it is
    // unloaded (the steps close it). False when the start-up did not open
    // the console.
    bool RunConsole(std::vector<forms::Step> steps, bool withLogin = true);
    // The host's dummy form of the last RunConsole (null before).
    forms::Form* Dummy() const { return dummy_.get(); }

private:
    std::shared_ptr<forms::Form> dummy_;
};

} // namespace vx::eft::testing
