// ConsoleTest.cpp - the console windows' fixture (see the header).
#include "eft/console/tests/ConsoleTest.h"

#include <gtest/gtest.h>

#include "eft/data/clsDatabase.h"
#include "eft/data/clsEncrypt.h"
#include "eft/shared/SessionObjects.h"
#include "host/HostRegistry.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/MessageQueue.h"

namespace vx::eft::testing {

// Builds the session objects a console test needs, then drives the console by script and clears it
// away afterwards. SetUp replaces the global objects and adds a gateway user whose credentials
// match those RunConsole types. RunConsole queues the operator's steps, starts the add-in through
// its automation interface and pumps messages until the main window closes. A fatal failure in the
// base fixture only returns from that function, so SetUp tests for it before going on.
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

namespace {

// The host's form that the back office hands to the add-in.
class frmDummy : public forms::Form {
public:
    frmDummy() : forms::Form("frmDummy") {}
};

} // namespace

// Windows are unloaded before the base fixture is torn down, add-in forms first and then the
// host's dummy form.
void ConsoleTest::TearDown() {
    UnloadAddInForms();
    if (dummy_ && dummy_->IsLoaded()) forms::Unload(*dummy_);
    dummy_.reset();
    BackOfficeStoreTest::TearDown();
}

void ConsoleTest::ScriptLogIn(const std::string& answers) {
    host::WriteHostValue("SOFTWARE\\VeRovuda\\NetGW\\Script", "LogIn", answers);
}

const std::vector<std::string>& ConsoleTest::RealConsoleClasses() {
    // Static because callers receive a reference that must stay valid after the return.
    static const std::vector<std::string> names = {"frmMain", "frmConnection", "frmLogin", "frmSplash"};
    return names;
}

bool ConsoleTest::RunConsole(std::vector<forms::Step> steps, bool withLogin) {
    using namespace forms::step;
    std::vector<forms::Step> all;
    if (withLogin) {
        all = {Type("frmLogin.txtUserID", "manager"), Type("frmLogin.txtPassword", "secret"),
               Click("frmLogin.cmdOK")};
    }
    all.insert(all.end(), std::make_move_iterator(steps.begin()), std::make_move_iterator(steps.end()));
    // The script is queued before Process runs, because the login window has to be answered during
    // that call.
    Script(std::move(all));
    // The dummy form is created once and reused by later runs in the same test.
    if (!dummy_) dummy_ = forms::NewInstance<frmDummy>();
    dummy_->Show(forms::vbModeless);
    const vb::ObjectRef main = com::CreateObject("EFT.clsMain");
    com::Call(main, "Process", vb::Variant(forms::DispatchOf(*dummy_)));
    // Looks the window up anew on each call, so no pointer is held across its unloading; a missing
    // window counts as closed.
    const auto open = [] {
        auto* window = dynamic_cast<forms::Form*>(ConsoleForm("frmMain").Get());
        return window && window->IsLoaded();
    };
    // Without this check, a start-up that failed would look like a console that had already been
    // closed.
    if (!gflagInitialised || !open()) return false;
    forms::ThreadQueue::Current().PumpUntil([&] { return !open(); }, "the console's main window");
    return true;
}

std::string ConsoleTest::Stored(const char* name) {
    return host::ReadHostValue("SOFTWARE\\Zarezuzedu\\Vx Tender", name).value_or("<none>");
}

} // namespace vx::eft::testing
