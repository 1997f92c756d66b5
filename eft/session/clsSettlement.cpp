// clsSettlement.cpp - the settlement command (see clsSettlement.h).
#include "eft/session/clsSettlement.h"
#include "eft/data/SettingNumbers.h"

#include "eft/EftModule.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/session/modSessionHooks.h"
#include "eft/data/modSessionStartup.h"
#include "platform/vb/Variant.h"

namespace vx::eft {
namespace {

using com::ArgType;

constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";

// The Australian settlement screen, kept once made as the form's default
// instance would be.
vb::ObjectRef gfrmSettlementAustralia;

com::ClassInfo Describe() {
    return com::DescribeClass<clsSettlement>(EftRegistration(kSettlementProgId, "{C3EA46C4-B8A7-4226-B41F-3779D9EC2294}"));
}

} // namespace

VX_EFT_CLASS(Describe);

clsSettlement::clsSettlement() { gobjRegistry = vb::MakeObject<clsRegistry>(); }

// The registry object is shared, so destroying one settlement object clears it for the others too.
// That is why Process tests gobjRegistry again before reading from it.
clsSettlement::~clsSettlement() { gobjRegistry = nullptr; }

const com::MemberTable& clsSettlement::Members() {
    static const com::MemberTable table =
        com::MemberTableBuilder<clsSettlement>("clsSettlement")
            .Method("Process", {com::ByRef(ArgType::Object, "objSession")},
                    [](clsSettlement& self, auto a) {
                        // Process takes a non-const reference, so the session needs a named local.
                        // The local is not written back to the argument.
                        vb::ObjectRef session = vb::IsObject(a[0]) ? a[0].GetObject() : vb::ObjectRef();
                        const bool answer = self.Process(session);
                        return vb::Variant(answer);
                    })
            .Build();
    return table;
}

bool clsSettlement::Process(vb::ObjectRef& objSession) {
    bool result = false;
    try {
        gintEntryPoint = 10;
        if (objSession) {
            // Leaving here skips the assignment to gobjSession, which keeps its earlier value,
            // while gintEntryPoint is already 10.
            if (!InitialiseObject()) return false;
            // Set before the registry is read, so an error from here on still answers True after
            // the error box.
            result = true;
            if (!gobjRegistry) gobjRegistry = vb::MakeObject<clsRegistry>();
            std::string text;
            gobjRegistry->GetData(2, kAddInKey, "ProgramActivate", text);
            gLocalSettings.gintProgramActivateValue = text.empty() ? 2 : LongSetting("ProgramActivate", text);
        }
        // This stands outside the session test. Called with Nothing, it clears gobjSession, and
        // the switch works with the provider number left by an earlier read, so a screen or
        // message can still appear although the answer is False.
        gobjSession = objSession;
        switch (gLocalSettings.gintProgramActivateValue) {
        case 1:
            ShowFormModal(gfrmSettlementAustralia, "EFT.frmSettlementAustralia");
            UnloadFormObject(gfrmSettlementAustralia);
            break;
        case 2:
        case 3:
        case 4:
            msgResponse("Please Settle Transactions from Tessel Server", 0);
            break;
        default:
            break;
        }
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
    return result;
}

// Drops the kept screen, so the next settlement for provider 1 starts from an empty reference
// again.
void ResetSettlementState() { gfrmSettlementAustralia = vb::ObjectRef(); }

VX_EFT_STATE(ResetSettlementState);

} // namespace vx::eft
