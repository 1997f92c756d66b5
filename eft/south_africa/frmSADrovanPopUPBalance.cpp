// frmSADrovanPopUPBalance.cpp - the screen's gift-card balance enquiry and
// its preparation; the completion's balance path is EndProcessesing's
// (frmSADrovanPopUPSale.cpp).
#include "eft/south_africa/frmSADrovanPopUP.h"

#include "eft/data/modSessionStartup.h"
#include "eft/session/CardAuth.h"
#include "eft/session/PopupShared.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/south_africa/DrovanShared.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

using drovan::DrovanStep;

} // namespace

// Runs a gift-card balance enquiry on the same modal screen as a sale, but with no amounts, kind
// or reference. It resets the run's flags, prepares the card record and the shared exchange, makes
// a new run exchange and shows the screen. After the display it ends a processed enquiry at the
// agent, and turns a pending manual entry into a cancelled result.
bool frmSADrovanPopUP::ShowBalanceonCard() {
    try {
        DrovanStep("---------------------- Inside ShowBalanceonCard ----------");
        m_blnProcessed = false;
        m_blnManualPending = false;
        InitializeTransactionShwBalance();
        clsSADrovanExch& x = Shared();
        x.Status = clsSADrovanExch::Reset;
        NewRunExchange();
        SetInitParametersShwBalance();
        ShowRun();
        // Kept before the abort and DisplayResult, so the return value is the state in which the
        // display ended.
        const bool result = m_blnProcessed;
        // An enquiry changes nothing at the agent: its transaction is ended
        // by an abort also when the balance was read.
        if (result) m_objDrovanExch->DrvAbortTransaction();
        if (m_blnManualPending) {
            DrovanStep("---------------------- ShowBalanceonCard falied,  gobjDrovanExch.intTenderType =" +
                       std::to_string(x.intTenderType));
            // Both values must be set before DisplayResult, which takes any Status other than
            // Sucess as not approved.
            x.Status = clsSADrovanExch::Cancel;
            x.drvTransStatus = clsSADrovanExch::Aborted;
            DisplayResult();
        }
        return result;
    } catch (const vb::VbError& e) {
        msgError(e, "ShowBalanceonCard", 0);
        return false;
    }
}

// Sets the same start state as a sale but has no amounts to check, so it has no refusing path.
bool frmSADrovanPopUP::InitializeTransactionShwBalance() {
    DrovanStep("---------------------- Inside InitializeTransaction ----------");
    m_objTrackData = vb::MakeObject<clsTrackData>();
    m_State = vb::LCase(vb::Trim(gstrMotsValue)) == "true" ? Manual : Swipe;
    gblnResultReady = false;
    gblnSuccess = false;
    gCardReadState = NotStarted;
    return true;
}

// Fills in only the workplace, till and cashier; amounts and reference on the shared exchange are
// left as they are.
bool frmSADrovanPopUP::SetInitParametersShwBalance() {
    DrovanStep("---------------------- Inside SetInitParametersShwBalance ----------");
    clsSADrovanExch& x = Shared();
    x.m_strSubtenant = gLocalSettings.gstrDrovanSubtenant;
    x.m_strLineofBusiness = gLocalSettings.gstrDrovanLineOfBusiness;
    x.m_strWorkStation = gLocalSettings.gstrDrovanWorkstation;
    x.m_intDepartment = 0;
    x.m_intTill = gCardAuth.TillID;
    x.LetstrCashierName(gCardAuth.CashierName);
    return true;
}

} // namespace vx::eft
