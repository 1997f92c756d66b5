// VxAUSSettlement.cpp - the Australian settlement program: started by hand on
// the till, it runs one settlement in its window and ends when the window
// is closed.
//
//   VxAUSSettlement [--help]
//
// The root is VX_ROOT, else ./vxroot; the program never makes one. Exit
// status: 0 the settlement ran, 1 it failed (said on standard error), 2 bad
// usage, 4 no operator for its window.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "platform/args/ArgumentReader.h"
#include "platform/com/StartedBus.h"
#include "platform/files/SystemRoot.h"
#include "platform/forms/Operator.h"
#include "platform/forms/RealWindows.h"
#include "platform/vb/VbError.h"
#include "settlement/SettlementServices.h"
#include "settlement/modAUSSettlement.h"

namespace vx::settlement::aus {
namespace {

// The program's private settlement class: one run, its answer unused.
class clsTenderSettlement {
public:
    bool ProcessBackofficeSettlement() { return AUSProcessBackofficeSettlement(); }
};

} // namespace
} // namespace vx::settlement::aus

constexpr const char* kUsage =
    "usage: VxAUSSettlement [--help]\n"
    "  runs one Australian settlement in its window on the root of VX_ROOT (else ./vxroot)\n";

int main(int argc, char** argv) {
    using namespace vx;
    if (const auto end = args::ArgumentReader("VxAUSSettlement", kUsage).Read(argc, argv)) return *end;
    try {
        files::SystemRoot::OpenExisting(files::SystemRoot::Named({}));
    } catch (const std::exception& e) {
        std::cerr << "VxAUSSettlement: " << e.what() << "\n";
        return 1;
    }
    com::StartedBus bus(files::SystemRoot::Path());
    try {
        forms::AttachOperatorFromEnvironment(false);
        // With a display and no operator its windows are real ones.
        forms::StartRealWindowsIfWanted();
    } catch (const std::exception& e) {
        std::cerr << "VxAUSSettlement: " << e.what() << "\n";
        return 4;
    }
    settlement::MakeProgramLog(settlement::aus::kAUSProgram, "VxAUSSettlement");
    int code = 0;
    try {
        settlement::aus::clsTenderSettlement settlement;
        settlement.ProcessBackofficeSettlement();
    } catch (const vb::VbError& e) {
        // A failure outside the window's handlers: told, logged, and the
        // program ends with a status saying so.
        if (auto* log = settlement::TheProgramLog()) log->Line("Error in VxAUSSettlement : " + e.Description());
        try {
            settlement::msgSettlementNotification(e);
        } catch (const std::exception&) {
            // No one to show the box to; standard error tells it.
        }
        std::cerr << "VxAUSSettlement: " << e.Description() << "\n";
        code = 1;
    } catch (const std::exception& e) {
        // A box no one can answer (no display, no operator) or another
        // failure: told here rather than aborting the program.
        if (auto* log = settlement::TheProgramLog()) log->Line(std::string("Error in VxAUSSettlement : ") + e.what());
        std::cerr << "VxAUSSettlement: " << e.what() << "\n";
        code = 1;
    }
    std::cout.flush();
    bus.End();
    std::_Exit(code);
}
