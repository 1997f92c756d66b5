// VeRovudaSettlement.cpp - the tender settlement program: a local server of
// clsTenderSettlement, registered with "/RegServer", serving its class when
// started with "-Embedding" and ending once its last object is released.
//
//   VeRovudaSettlement -Embedding     serves the class (as its clients start it)
//   VeRovudaSettlement /RegServer     registers the program and its class
//   VeRovudaSettlement /UnregServer   removes the class's registration
//   VeRovudaSettlement --help         shows this
//
// The root is VX_ROOT, else ./vxroot; the program never makes one. A bus it
// started (none ran) is stopped at its end. Exit status: 0 done, 1 the root
// or the server failed, 2 bad usage, 4 no operator for its windows.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/args/ArgumentReader.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/LocalServerSetup.h"
#include "platform/com/LocalServers.h"
#include "platform/com/StartedBus.h"
#include "platform/files/SystemRoot.h"
#include "platform/forms/Operator.h"
#include "platform/forms/RealWindows.h"
#include "settlement/SettlementServices.h"
#include "settlement/clsTenderSettlement.h"

namespace {

constexpr const char* kUsage =
    "usage: VeRovudaSettlement -Embedding | /RegServer | /UnregServer | --help\n"
    "  a local server of the tender settlement class: its clients start it with -Embedding;\n"
    "  /RegServer and /UnregServer write and remove its registration in the root of VX_ROOT (else ./vxroot)\n";

} // namespace

int main(int argc, char** argv) {
    using namespace vx;
    using namespace vx::settlement;
    com::BlockEndSignals();
    bool embedding = false;
    bool regServer = false;
    bool unregServer = false;
    args::ArgumentReader reader("VeRovudaSettlement", kUsage);
    reader.Switch("Embedding", &embedding).Switch("RegServer", &regServer).Switch("UnregServer", &unregServer);
    if (const auto end = reader.Read(argc, argv)) return *end;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return reader.Refuse("started by hand: the program is started by its clients (-Embedding)");
    if (args.size() > 1) return reader.Refuse("one switch only");
    try {
        files::SystemRoot::OpenExisting(files::SystemRoot::Named({}));
    } catch (const std::exception& e) {
        std::cerr << "VeRovudaSettlement: " << e.what() << "\n";
        return 1;
    }
    com::StartedBus bus(files::SystemRoot::Path());
    const com::LocalServerApp app = TenderSettlementApp();
    if (auto code = com::ServeRegistrationSwitch(args, app)) return *code;
    try {
        forms::AttachOperatorFromEnvironment(false);
        // With a display and no operator its windows are real ones.
        forms::StartRealWindowsIfWanted();
    } catch (const std::exception& e) {
        std::cerr << "VeRovudaSettlement: " << e.what() << "\n";
        return 4;
    }
    if (!com::ClaimAppId(app.appId)) {
        std::cerr << "VeRovudaSettlement: another process serves the program\n";
        return 2;
    }
    UseProgramSettlementServices();
    vb::ObjectRef factory(new com::StandardClassFactory(com::DescribeClass<clsTenderSettlement>(
        app.classes.front(), {kTenderSettlementIid})));
    std::uint32_t cookie = 0;
    if (com::Failed(com::RegisterClassObject(kTenderSettlementClsid, factory, false, &cookie))) {
        std::cerr << "VeRovudaSettlement: the class object could not be registered\n";
        return 3;
    }
    // Stopped by hand (a signal), the bus it started goes with it.
    bus.EndOnSignals();
    const int code = com::RunServerLoop();
    std::cout.flush();
    bus.End();
    if (const int sig = bus.Signal()) std::_Exit(128 + sig);
    std::_Exit(code);
}
