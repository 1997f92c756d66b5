// UKPopupTest.h - the fixture of the UK popup's tests: the connected sample
// store (ConnectedDatabaseTest) with the add-in registered, a UK till in file mode (customer present, no address or
// security-code checks, keyboard sentinels ";" and "?", data folder
// "C:\Vx\"), a new popup made by ProgID as the card-authorisation class
// makes it, and helpers that call its entries by name.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "eft/shared/OutRecord.h"
#include "eft/data/tests/ConnectedDatabaseTest.h"
#include "eft/uk_screen/frmUKPopup.h"
#include "platform/vb/Currency.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft::testing {

class UKPopupTest : public ConnectedDatabaseTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The popup's C++ side.
    frmUKPopup& Popup() { return *popup_; }
    const vb::ObjectRef& PopupRef() const { return popupRef_; }
    // Shows the popup modelessly, as a caller does when PopupModal is False.
    void ShowPopup();
    // Calls `entry` ("Automatic" or "PreRecorded") by name with the amounts
    // and `record`, all by reference, as the card-authorisation class does.
    bool CallEntry(const char* entry, vb::Currency amount, const vb::ObjectRef& record, vb::Currency cash);
    // A new result record made by ProgID, its Pan set to "KEEP".
    vb::ObjectRef NewRecord();
    // Writes `text` to the Windows file `path` (folders made as needed).
    void WriteFile(const std::string& path, const std::string& text);
    bool FileExists(const std::string& path);
    std::string ReadFile(const std::string& path);
    // Types `text` into `box` as the operator does and serves the keys.
    void TypeInto(forms::Control& box, const std::string& text);
    // Presses `key` ("Enter") on the active form and serves it.
    void Press(const std::string& key);
    // The prompts of every message box shown so far.
    std::vector<std::string> Prompts();

    static vb::Currency Money(double value) { return vb::Currency::FromDouble(value); }

private:
    vb::ObjectRef popupRef_;
    frmUKPopup* popup_ = nullptr;
};

} // namespace vx::eft::testing
