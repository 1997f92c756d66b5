// SetupCreate.cpp - the administrator's Create as the store set-up runs it:
// the console entered as the host's manager program enters it (a host form
// handed to "EFT.clsMain" Process), logged in through the gateway with the
// set-up's own user, and the administrator window's "&Create" pressed by a
// scripted operator, which answers "Task Completed Successfully !" and
// leaves the console. Any other box (a refused hook entry, a failed table
// transaction, a till without a register) or a console that does not open
// fails the step with the box's text.
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "eft/data/StoreSetup.h"
#include "eft/session/modSessionBackOffice.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Form.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Operator.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/Transcript.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

constexpr const char* kSource = "SetupStore";
// The back office's gateway, installed with the host's manager program.
constexpr const char* kGatewayModule = "C:\\Program Files\\VeRovuda\\VeRovudaNetGW.dll";
// The gateway user the set-up logs in with; its password is drawn anew at
// every run and kept nowhere, so nobody else can log in with it.
constexpr const char* kSetupUser = "VxSetup";
constexpr int kSetupUserId = 1;
constexpr const char* kCompleted = "Task Completed Successfully !";

// The host's form that the manager program hands to the console.
class frmSetupHost : public forms::Form {
public:
    frmSetupHost() : forms::Form("frmSetupHost") {}
};

std::string NewPassword() {
    std::random_device random;
    std::uniform_int_distribution<int> digit(0, 15);
    std::string password;
    for (int i = 0; i < 24; ++i) password += "0123456789abcdef"[digit(random)];
    return password;
}

// The text of the box the operator refused (the last one still open), or
// `fallback`.
std::string OpenBoxPrompt(std::size_t firstBox, const std::string& fallback) {
    const std::vector<forms::BoxRecord> boxes = forms::transcript::Boxes();
    for (std::size_t i = boxes.size(); i > firstBox; --i) {
        if (boxes[i - 1].answer == 0) return boxes[i - 1].prompt;
    }
    return fallback;
}

bool ConsoleOpen() {
    auto* window = dynamic_cast<forms::Form*>(ConsoleForm("frmMain").Get());
    return window && window->IsLoaded();
}

// The process's operator is the set-up's while it runs, and the one before
// afterwards.
class OperatorScope {
public:
    explicit OperatorScope(std::shared_ptr<forms::Operator> op) : previous_(forms::AttachedOperator()) {
        forms::AttachOperator(std::move(op));
    }
    ~OperatorScope() { forms::AttachOperator(previous_); }
    OperatorScope(const OperatorScope&) = delete;
    OperatorScope& operator=(const OperatorScope&) = delete;

private:
    std::shared_ptr<forms::Operator> previous_;
};

void RunCreate() {
    if (com::RegisterServer(kGatewayModule) != com::S_OK) {
        vb::Raise(429, kSource, std::string("the back office's gateway ") + kGatewayModule + " does not register");
    }
    const std::string password = NewPassword();
    com::Call(com::CreateObject(kNetGWProgId), "AddUser", std::string(kSetupUser), password, kSetupUserId);

    using namespace forms::step;
    auto op = std::make_shared<forms::ScriptOperator>(std::vector<forms::Step>{
        Type("frmLogin.txtUserID", kSetupUser),
        // Put in whole, so that no record of the operator's keys holds it.
        Call("the set-up's password into frmLogin.txtPassword",
             [password] {
                 auto* box = dynamic_cast<forms::TextBox*>(&forms::act::Resolve("frmLogin.txtPassword"));
                 if (!box) throw forms::OperatorError("frmLogin.txtPassword is no text box");
                 box->Text(password);
             }),
        Click("frmLogin.cmdOK"),
        Click("frmMain.mnustorechild(3)"), Click("frmAdministrator.cmdOK"), Answer(forms::vbOK, kCompleted),
        Click("frmMain.mnustorechild(7)")});
    const std::size_t firstBox = forms::transcript::Boxes().size();
    auto host = forms::NewInstance<frmSetupHost>();
    std::string failure;
    try {
        OperatorScope scope(op);
        host->Show(forms::vbModeless);
        com::Call(com::CreateObject("EFT.clsMain"), "Process", vb::Variant(forms::DispatchOf(*host)));
        if (!ConsoleOpen()) {
            failure = OpenBoxPrompt(firstBox, "the console did not open");
        } else {
            forms::ThreadQueue::Current().PumpUntil([] { return !ConsoleOpen(); }, "the console's main window");
            if (op->RemainingCount() != 0) failure = "the console closed before: " + op->Remaining();
        }
    } catch (const forms::OperatorError& e) {
        failure = OpenBoxPrompt(firstBox, e.what());
    } catch (const forms::LoopStall& e) {
        failure = OpenBoxPrompt(firstBox, e.what());
    } catch (const vb::VbError& e) {
        failure = e.Description();
    }
    if (!failure.empty()) UnloadAddInForms();
    if (host->IsLoaded()) forms::Unload(*host);
    if (!failure.empty()) vb::Raise(5, kSource, failure);
}

} // namespace

VX_STORE_SETUP_CREATE(RunCreate);

} // namespace vx::eft
