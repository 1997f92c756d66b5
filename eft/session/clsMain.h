// clsMain.h - the back office's entry into the add-in (public class
// "EFT.clsMain"): the host's manager program creates it and calls Process
// with a form of its own to open the add-in's configuration console.
//
// Exports: clsMain.
//
// Model. Process keeps the host's form in gobjDummyForm, sets
// gintEntryPoint to 10 and runs InitialiseObjectBackOffice
// (modSessionBackOffice.h); on success it shows the console's main window
// "frmMain" modelessly without an owner, otherwise it unloads the host's
// form. The console's main window later unloads the host's form when it
// closes. Any object that is not a form is ignored.
#pragma once

#include "platform/com/MemberTable.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

class clsMain : public com::Dispatchable<clsMain> {
public:
    // Opens the console for the host's form `frmDummy` (see the file
    // comment). Always answers False: the host does nothing further. A
    // failure of showing the main window raises to the host.
    bool Process(vb::Variant& frmDummy);

    static const com::MemberTable& Members();
};

} // namespace vx::eft
