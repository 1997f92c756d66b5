// VeRovudaSettlement.cpp - the tender settlement program: a local server of
// clsTenderSettlement, registered with "/RegServer", serving its class when
// started with "-Embedding" and ending once its last object is released.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/com/ClassFactory.h"
#include "platform/com/LocalServerSetup.h"
#include "platform/com/LocalServers.h"
#include "platform/forms/Operator.h"
#include "platform/forms/RealWindows.h"
#include "settlement/SettlementServices.h"
#include "settlement/clsTenderSettlement.h"

int main(int argc, char** argv) {
    using namespace vx;
    using namespace vx::settlement;
    const std::vector<std::string> args(argv + 1, argv + argc);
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
    const int code = com::RunServerLoop();
    std::cout.flush();
    std::_Exit(code);
}
