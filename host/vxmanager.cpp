// vxmanager.cpp - the host's manager program: opens the add-in's
// configuration console as the host's back office does.
//
//   vxmanager [--root DIR] [--help]
//
// The root is DIR, else VX_ROOT, else ./vxroot. The program makes the back
// office's own form (frmManager, loaded, not shown), hands it to the
// add-in's "EFT.clsMain" Process by late binding, and runs the message loop
// until the add-in unloads that form again: the console's main window does
// when it closes, and Process does at once when the console cannot open.
// With VX_OPERATOR unset and a display the console shows in real windows
// (when the build has the window back end); otherwise the operator of
// VX_OPERATOR acts, as in the other programs (AttachOperatorFromEnvironment).
// The exit status is 0 once the console closed, 1 when it did not open or an
// error ended the run (printed on standard error), 2 for bad arguments.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/ProgramRoot.h"
#include "platform/args/ArgumentReader.h"
#include "platform/com/StartedBus.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/files/SystemRoot.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Form.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/Operator.h"
#include "platform/forms/RealWindows.h"
#include "platform/opos/OposControls.h"
#include "platform/vb/VbError.h"

namespace {

using namespace vx;

constexpr const char* kUsage = "usage: vxmanager [--root DIR] [--help]\n";

// The back office's form that the add-in keeps while its console is open.
class frmManager : public forms::Form {
public:
    frmManager() : forms::Form("frmManager") {}

protected:
    void Design() override { Caption("Manager"); }
};

// Shows the console in real windows when wanted and possible; otherwise
// attaches the environment's operator.
void AttachPerson() {
    if (forms::StartRealWindowsIfWanted()) return;
    forms::AttachOperatorFromEnvironment(false);
}

} // namespace

int main(int argc, char** argv) {
    std::string root;
    args::ArgumentReader reader("vxmanager", kUsage);
    reader.NoEmptyValues().Text("--root", &root);
    if (const auto end = reader.Read(argc, argv)) return *end;
    try {
        host::OpenProgramRoot(root);
        // A bus this run starts ends with it.
        const com::StartedBus bus(files::SystemRoot::Path());
        AttachPerson();
        // The OPOS controls installed on the machine, which the console's
        // windows make (the journal viewer's printer), as the till has them.
        opos::RegisterOposClasses();

        const std::shared_ptr<frmManager> manager = forms::NewInstance<frmManager>();
        manager->Load();
        vb::ObjectRef console;
        try {
            console = com::CreateObject("EFT.clsMain");
        } catch (const vb::VbError& e) {
            std::fprintf(stderr, "vxmanager: the add-in's EFT.clsMain cannot be created on %s (error %d: %s)\n",
                         files::SystemRoot::Path().string().c_str(), e.Number(), e.Description().c_str());
            return 1;
        }
        com::Call(console, "Process", vb::Variant(forms::DispatchOf(*manager)));
        if (!manager->IsLoaded()) {
            std::fprintf(stderr, "vxmanager: the console did not open\n");
            forms::AttachOperator(nullptr);
            return 1;
        }
        std::printf("vxmanager: the console is open\n");
        std::fflush(stdout);
        forms::ThreadQueue::Current().PumpUntil([&] { return !manager->IsLoaded(); }, "the console");
        std::printf("vxmanager: the console closed\n");
        forms::AttachOperator(nullptr);
        return 0;
    } catch (const vb::VbError& e) {
        std::fprintf(stderr, "vxmanager: error %d: %s\n", e.Number(), e.Description().c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vxmanager: %s\n", e.what());
        return 1;
    }
}
