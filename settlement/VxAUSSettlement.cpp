// VxAUSSettlement.cpp - the Australian settlement program: started by hand on
// the till, it runs one settlement in its window and ends when the window
// is closed.
#include <cstdlib>
#include <iostream>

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

int main() {
    using namespace vx;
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
        settlement::msgSettlementNotification(e);
        code = 1;
    }
    std::cout.flush();
    std::_Exit(code);
}
