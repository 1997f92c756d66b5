// clsMain.cpp - the back office's entry.
#include "eft/session/clsMain.h"

#include "eft/EftModule.h"
#include "eft/session/modSessionBackOffice.h"

#include "platform/com/LateBinding.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Form.h"

namespace vx::eft {

// Opens the configuration console on behalf of a form handed in by the host. Both checks on the
// argument come before any shared value is touched, so a refused argument leaves gintEntryPoint
// and gobjDummyForm as they were. Members exposes the call by name to the host.
bool clsMain::Process(vb::Variant& frmDummy) {
    const vb::Variant value = frmDummy.Deref();
    if (!vb::IsObject(value)) return false;
    const auto face = vb::Ref<forms::FormObject>::From(value.GetObject());
    if (!face) return false;

    // Both values are set before the initialisation runs, and nothing here takes them back when it
    // fails.
    gintEntryPoint = 10;
    gobjDummyForm = value.GetObject();
    if (InitialiseObjectBackOffice()) {
        com::Call(ConsoleForm("frmMain"), "Show", forms::vbModeless);
    } else {
        forms::Unload(face->Target());
    }
    return false;
}

const com::MemberTable& clsMain::Members() {
    // The argument is declared by reference, which is why Process dereferences it before testing
    // for an object.
    static const com::MemberTable table =
        com::MemberTableBuilder<clsMain>("clsMain")
            .Method("Process", {com::ByRef(com::ArgType::Variant, "frmDummy")},
                    [](clsMain& self, auto a) { return vb::Variant(self.Process(a[0])); })
            .Build();
    return table;
}

namespace {
com::ClassInfo Describe() {
    return com::DescribeClass<clsMain>(EftRegistration("EFT.clsMain", "{D17ED033-EFBC-4841-AB51-DB69E00E365C}"));
}
} // namespace

VX_EFT_CLASS(Describe);

} // namespace vx::eft
