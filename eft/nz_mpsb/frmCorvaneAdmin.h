// frmCorvaneAdmin.h - the New Zealand admin window: one of the EFTPOS
// engine's administration functions run through the POS interface server,
// and the engine's receipt printed; and the custom button that opens it.
//
// Exports: frmCorvaneAdmin, clsShowNzAdminTasks, kShowNzAdminTasksProgId.
//
// Model. The window is the add-in's single instance (DefaultInstance); each
// opening makes a new POS interface object and selects "Logon". OK runs the
// chosen function in the foreground and reads the engine's receipt as soon
// as the call returns: inside a host session it goes to the host's receipt
// printers through the exchange record (gobjCorvaneExch), without one (the
// back office) to the window's own OPOS printer, called by dispatch
// identifier. The window stays open for the next function. At the till the
// custom button "EFT.clsShowNzAdminTasks" shows it modeless. Host GUI thread
// only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/MemberTable.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

inline constexpr const char* kShowNzAdminTasksProgId = "EFT.clsShowNzAdminTasks";

class frmCorvaneAdmin : public forms::Form {
public:
    frmCorvaneAdmin();

    forms::Frame fraSelect{this, "fraSelect"};
    // Index 0 "Settlement Cutover" to 4 "Logon".
    forms::OptionButton optSelectAdminFunction0{this, "optSelectAdminFunction", 0};
    forms::OptionButton optSelectAdminFunction1{this, "optSelectAdminFunction", 1};
    forms::OptionButton optSelectAdminFunction2{this, "optSelectAdminFunction", 2};
    forms::OptionButton optSelectAdminFunction3{this, "optSelectAdminFunction", 3};
    forms::OptionButton optSelectAdminFunction4{this, "optSelectAdminFunction", 4};
    forms::CommandButton cmdOk{this, "cmdOk"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};
    forms::CommandButton cmdHelp{this, "cmdHelp"};
    forms::Image imgLogo{this, "imgLogo"};
    // The window's OPOS POS printer control (made on first use).
    vb::ObjectRef OPOSPOSPrinter1;
    // The POS interface object (IPOS4); its events are not handled.
    vb::ObjectRef m_objKestrel;

    std::string mstrAdminType;
    std::int32_t mlngUniqueID = 0;
    bool mblnPrinted = false;

    void InitialiseAdmin();
    void StartAdmin();
    void PrintAdminReceipt(const std::string& text, bool flagInvokeByVeRovuda);
    bool OpenPOSPrinter();
    void ReleasePOSPrinter();

    void Form_Load() override;
    void Form_Unload(int& Cancel) override;
    void cmdOk_Click();
    void cmdCancel_Click();

protected:
    void Design() override;

private:
    forms::OptionButton& Option(int index);
    vb::ObjectRef& Printer();
};

class clsShowNzAdminTasks : public com::Dispatchable<clsShowNzAdminTasks> {
public:
    static const com::MemberTable& Members();
    // False without a session; else makes it the add-in's session, shows
    // the admin window modeless and answers True.
    bool Process(const vb::ObjectRef& objSession);
};

} // namespace vx::eft
