// PopupShared.cpp - the provider popups' shared transaction state.
#include "eft/uk_screen/PopupShared.h"

#include "eft/EftModule.h"

namespace vx::eft {

// Holds the storage behind the popups' shared state. Each variable starts at its type's zero,
// empty or first enumeration value, and ResetPopupShared assigns the same values again, so a
// variable added here needs a line there too. The result record alone is created on demand,
// through WorkingOutRecord.
enmState m_State = PreConnect;
vb::Currency gcurrAmount;
vb::Currency gcurrCash;
std::int16_t gintTransactionKind = 0;
bool gblnSuccess = false;
bool m_finished = false;
enmCardReadState gCardReadState = NotStarted;
bool gblnCardSwiped = false;
bool gblnReversed = false;
bool gflagPreRecorded = false;
bool gblnReadTenderEntry = false;
bool gflagUKPopupUsed = false;
std::string mstroutRecordData;
std::int16_t gintMSRInitCount = 0;
std::int16_t gintWaitTicks = 0;
std::int16_t gintTimeOut = 0;
std::int16_t gintFileNumber = 0;
std::string gstrPEDInfo;
bool gflagPEDConnected = false;
vb::Ref<OutRecord> gobjOutRecord;

bool m_Popup = false;
bool m_PopupModal = false;
bool m_Synchronous = false;
enmMSRTypes m_MSRType = Serial;
std::string m_MSRInitString;
std::string gstrStartSentinel;
std::string gstrEndSentinel;
std::int16_t gintTillID = 0;
bool gblnPromptForGratuity = false;

OutRecord& WorkingOutRecord() {
    // After a reset the next call makes a new record, so a reference obtained earlier must not be
    // kept across ResetPopupShared.
    if (!gobjOutRecord) gobjOutRecord = vb::MakeObject<OutRecord>();
    return *gobjOutRecord;
}

void ResetPopupShared() {
    m_State = PreConnect;
    gcurrAmount = {};
    gcurrCash = {};
    gintTransactionKind = 0;
    gblnSuccess = false;
    m_finished = false;
    gCardReadState = NotStarted;
    gblnCardSwiped = false;
    gblnReversed = false;
    gflagPreRecorded = false;
    gblnReadTenderEntry = false;
    gflagUKPopupUsed = false;
    mstroutRecordData.clear();
    gintMSRInitCount = 0;
    gintWaitTicks = 0;
    gintTimeOut = 0;
    gintFileNumber = 0;
    gstrPEDInfo.clear();
    gflagPEDConnected = false;
    // Drops this module's hold on the record rather than clearing its fields, so no value of an
    // earlier transaction can reach the next one.
    gobjOutRecord = nullptr;
    m_Popup = false;
    m_PopupModal = false;
    m_Synchronous = false;
    m_MSRType = Serial;
    m_MSRInitString.clear();
    gstrStartSentinel.clear();
    gstrEndSentinel.clear();
    gintTillID = 0;
    gblnPromptForGratuity = false;
}

VX_EFT_STATE(ResetPopupShared);

} // namespace vx::eft
