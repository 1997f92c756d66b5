// clsStartPOS.cpp - the start-of-POS hook (see clsStartPOS.h).
#include "eft/session/clsStartPOS.h"
#include "eft/data/SettingNumbers.h"

#include "eft/EftModule.h"
#include "eft/data/modSessionRows.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/data/TableChecks.h"
#include "eft/session/modSessionChecks.h"
#include "eft/session/modSessionHooks.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/TillEvents.h"
#include "platform/vb/Variant.h"

namespace vx::eft {
namespace {

using com::ArgType;

// Handles the host's start-of-POS call and leaves what it learns in process-wide globals: the
// session, the activation mode and the PED flag. The member table unpacks the host's argument and
// hands it to Process, which is a chain of early exits. The work that depends on the mode, and the
// till's start event, are reached only after the start-up has succeeded and the tables have been
// found.
constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";

com::ClassInfo Describe() {
    return com::DescribeClass<clsStartPOS>(EftRegistration(kStartPOSProgId, "{D4F72D5E-D6DD-4C34-94DE-7E7A5B1A8665}"));
}

} // namespace

VX_EFT_CLASS(Describe);

clsStartPOS::clsStartPOS() { gobjRegistry = vb::MakeObject<clsRegistry>(); }

// gobjRegistry belongs to the process, not to this instance. Destroying one instance clears it for
// another that is still alive, so Process tests it for null before reading.
clsStartPOS::~clsStartPOS() { gobjRegistry = nullptr; }

const com::MemberTable& clsStartPOS::Members() {
    static const com::MemberTable table =
        com::MemberTableBuilder<clsStartPOS>("clsStartPOS")
            .Method("Process", {com::ByVal(ArgType::Object, "objSession")},
                    [](clsStartPOS& self, auto a) {
                        // An argument that is not an object becomes a null reference and takes the
                        // no-session exit of Process.
                        const vb::ObjectRef session = vb::IsObject(a[0]) ? a[0].GetObject() : vb::ObjectRef();
                        return vb::Variant(self.Process(session));
                    })
            .Build();
    return table;
}

bool clsStartPOS::Process(const vb::ObjectRef& objSession) {
    bool result = true;
    try {
        gflagFromPOSHook = true;
        if (gflagTerminalOffline || !objSession) return true;
        gobjSession = objSession;
        // Must come before InitialiseObject, so that a pass seen further down was earned by this
        // start-up and not by an earlier one.
        ForgetTablesPassed();
        if (!InitialiseObject()) return true;
        // A start-up that has just found every table and column in place
        // answers for this check too; a later start checks again.
        if (!TablesPassed() && !CheckTables()) {
            msgRequest("Please Run Administrator To Create Tables", 0);
            return false;
        }
        if (!gobjRegistry) gobjRegistry = vb::MakeObject<clsRegistry>();
        std::string text;
        gobjRegistry->GetData(2, kAddInKey, "ProgramActivate", text);
        // An empty text skips the conversion and keeps the mode already held.
        if (!text.empty()) gLocalSettings.gintProgramActivateValue = LongSetting("ProgramActivate", text);
        if (gLocalSettings.gintProgramActivateValue == 10) PrintPendingCorvaneReceipts();
        if (gLocalSettings.gintProgramActivateValue == 12) {
            gflagPEDConnected = true;
            CheckPedConnection();
        }
        // What a till stopped in the middle of a card sale left behind.
        RunTillEvent(TillEvent::Start);
    } catch (const vb::VbError& e) {
        // An error in any step above skips the steps after it, the till's start event included.
        // The answer is still True, since nothing changes result.
        msgError(e, "", 0);
    }
    return result;
}

} // namespace vx::eft
