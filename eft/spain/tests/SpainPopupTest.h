// SpainPopupTest.h - the fixture of the Spanish popup's tests: the sample
// store's database connected as the start-up leaves it (prepared commands,
// coder, log on), a Spanish till (ProgramActivate 7, es-ES, the plug-in's
// registry settings, the keyboard reader's sentinels, Synchronous on and
// PopupModal off), the recording plug-in control registered under the
// control's ProgID, and the one popup made by ProgID and loaded, as the
// start-up makes it.
#pragma once

#include <string>
#include <vector>

#include "eft/data/tests/ConnectedDatabaseTest.h"
#include "eft/spain/frmSpainPopup.h"
#include "eft/spain/tests/RecordingPlugin.h"
#include "platform/vb/Currency.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft::testing {

class SpainPopupTest : public ConnectedDatabaseTest {
protected:
    void SetUp() override;
    void TearDown() override;

    frmSpainPopup& Popup() { return *popup_; }
    const vb::ObjectRef& PopupRef() const { return popupRef_; }
    RecordingPlugin& Plugin();

    // Calls entry `entry` by name with all three arguments by reference.
    bool CallEntry(const char* entry, vb::Currency amount, vb::ObjectRef& record, vb::Currency cash = {});
    static vb::ObjectRef NewRecord();
    static std::string Field(const vb::ObjectRef& record, const char* name);
    // The log's lines without their time stamps.
    static std::vector<std::string> LogLines();
    // The prompts of the boxes shown so far.
    static std::vector<std::string> Prompts();
    // Stores one row of VxEFT_DCCTable for host transaction `transactionNo`,
    // Field1 and Field2 coded as the receipt hook codes them.
    void InsertDCCRow(const std::string& transactionNo, const std::string& eps, const std::string& amount,
                      const std::string& convRate, const std::string& txnDate, const std::string& field1,
                      const std::string& field2, const std::string& customerCode);
    // The plug-in settings of the till ("All Users" subkey unless `family`).
    static void SetPluginSetting(const char* name, const std::string& value, bool family = false);
    // Types `keys` one by one as a keyboard wedge would into cmdok.
    void SwipeKeys(const std::string& keys);

    static vb::Currency Money(double value) { return vb::Currency::FromDouble(value); }

    // Registers the plug-in control the popup hosts: the recording one.
    virtual void RegisterPlugin();

private:
    std::unique_ptr<ScopedRecordingPlugin> plugin_;
    vb::ObjectRef popupRef_;
    frmSpainPopup* popup_ = nullptr;
};

} // namespace vx::eft::testing
