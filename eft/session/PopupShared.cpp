// PopupShared.cpp - the provider popups' shared transaction state.
#include "eft/session/PopupShared.h"

#include "eft/EftModule.h"

namespace vx::eft {

// Defines the values the provider popups share while a card transaction runs, puts them back to
// their start values, and creates the working result record the first time WorkingOutRecord needs
// it.
std::int16_t gintTransactionKind = 0;
bool gblnSuccess = false;
bool m_finished = false;
std::int16_t gintTimerCount = 0;
enmCardReadState gCardReadState = NotStarted;
bool gblnCardSwiped = false;
bool gblnReversed = false;
bool gblnReadTenderEntry = false;
std::string mstroutRecordData;
std::int16_t gintMSRInitCount = 0;
std::int16_t gintWaitTicks = 0;
// Only the address is bound here, nothing is read, so the initialisation order of the two source
// files does not matter.
std::int16_t& gintTimeOut = gCardAuth.TimeOut;
std::int16_t gintFileNumber = 0;
vb::Ref<OutRecord> gobjOutRecord;
bool m_DidItWork = false;
bool gblnTransactionDone = false;
std::int16_t gintTimeElapsed = 0;


// The returned reference is good only while gobjOutRecord holds this record; ResetPopupShared
// drops it.
OutRecord& WorkingOutRecord() {
    if (!gobjOutRecord) gobjOutRecord = vb::MakeObject<OutRecord>();
    return *gobjOutRecord;
}

void ResetPopupShared() {
    gintTransactionKind = 0;
    gblnSuccess = false;
    m_finished = false;
    gintTimerCount = 0;
    gCardReadState = NotStarted;
    gblnCardSwiped = false;
    gblnReversed = false;
    gblnReadTenderEntry = false;
    mstroutRecordData.clear();
    gintMSRInitCount = 0;
    gintWaitTicks = 0;
    // Writes through the reference, so gCardAuth.TimeOut becomes 0 as well.
    gintTimeOut = 0;
    gintFileNumber = 0;
    gobjOutRecord = nullptr;
    m_DidItWork = false;
    gblnTransactionDone = false;
    gintTimeElapsed = 0;
}

VX_EFT_STATE(ResetPopupShared);

} // namespace vx::eft
