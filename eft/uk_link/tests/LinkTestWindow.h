// LinkTestWindow.h - a window for the exchange procedures' tests: a real
// form with the boxes, labels, customer options and wait timer the exchange
// uses, slips recorded by name, and a TCP client stand-in that records what
// was sent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "eft/uk_link/UKLinkWindow.h"
#include "eft/session/PopupShared.h"

#include "platform/forms/Clock.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/MessageQueue.h"

namespace vx::eft::testing {

class LinkTestWindow : public forms::Form, public UKLinkWindow {
public:
    LinkTestWindow() : forms::Form("frmUKPopup") {}

    forms::TextBox txtPAN{this, "txtPAN"};
    forms::TextBox txtVerify{this, "txtVerify"};
    forms::TextBox txtExpiry{this, "txtExpiry"};
    forms::TextBox txtIssue{this, "txtIssue"};
    forms::TextBox txtStart{this, "txtStart"};
    forms::TextBox txtHouseNo{this, "txtHouseNo"};
    forms::TextBox txtCityPin{this, "txtCityPin"};
    forms::TextBox txtRaw{this, "txtRaw"};
    forms::ControlArray<forms::Label> lblinfo{this, "lblinfo", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}};
    forms::ControlArray<forms::OptionButton> optCustomer{this, "optCustomer", {0, 1}};
    forms::Timer tmrWait{this, "tmrWait"};

    // What the window was asked to do, in order: slips ("PrintRecordSlip",
    // "PrintMerchantCopy(<pan>,<expiry>)"), "Form_Resize <state>", "Unload".
    std::vector<std::string> calls;
    bool unloaded = false;

    // The TCP client stand-in.
    int tcpState = 0;
    bool connectSucceeds = false;
    int connectState = 7;   // the state a successful connect reaches
    std::vector<std::string> sent;
    // The receipt timer's interval once started (0: not started), and the
    // window's own amount pair.
    std::int32_t receiptTimerMs = 0;
    vb::Currency windowAmount;
    vb::Currency windowCash;

protected:
    void Design() override {
        for (forms::TextBox* box : {&txtPAN, &txtVerify, &txtExpiry, &txtIssue, &txtStart, &txtHouseNo, &txtCityPin, &txtRaw}) {
            box->Text("");
        }
        for (int i : lblinfo.Indexes()) lblinfo[i].Caption("");
        optCustomer[0].Value(true);
        tmrWait.Interval(1000);
        tmrWait.Enabled(true);
    }

    forms::TextBox& LinkBox(UKBox box) override {
        switch (box) {
        case UKBox::txtPAN: return txtPAN;
        case UKBox::txtVerify: return txtVerify;
        case UKBox::txtExpiry: return txtExpiry;
        case UKBox::txtIssue: return txtIssue;
        case UKBox::txtStart: return txtStart;
        case UKBox::txtHouseNo: return txtHouseNo;
        case UKBox::txtCityPin: return txtCityPin;
        case UKBox::txtRaw: return txtRaw;
        }
        return txtRaw;
    }
    forms::Label& LinkInfoLabel(int index) override { return lblinfo[index]; }
    bool CustomerPresentSelected() override { return optCustomer[0].Value(); }
    void StopWaitTimer() override { tmrWait.Enabled(false); }
    void Form_Resize() override { calls.push_back("Form_Resize " + std::to_string(static_cast<int>(m_State))); }
    void UnloadWindow() override {
        calls.push_back("Unload");
        unloaded = true;
    }

    void PrintMerchantCopy(const std::string& strPAN, const std::string& strExpiry) override {
        calls.push_back("PrintMerchantCopy(" + strPAN + "," + strExpiry + ")");
    }
    void PrintHalfSignatureSlip() override { calls.push_back("PrintHalfSignatureSlip"); }
    void PrintHalfReversalSlip() override { calls.push_back("PrintHalfReversalSlip"); }
    void PrintRecordSlip() override { calls.push_back("PrintRecordSlip"); }

    int TCPClientState() override { return tcpState; }
    void TCPClientSendData(const std::string& text) override { sent.push_back(text); }
    bool Connect_Portway() override {
        calls.push_back("Connect_Portway");
        if (connectSucceeds) tcpState = connectState;
        return connectSucceeds;
    }
    bool Connect_ICCClient() override {
        calls.push_back("Connect_ICCClient");
        if (connectSucceeds) tcpState = connectState;
        return connectSucceeds;
    }
    void StartReceiptTimer(std::int32_t intervalMs) override { receiptTimerMs = intervalMs; }
    void SetWindowAmounts(vb::Currency amount, vb::Currency cash) override {
        windowAmount = amount;
        windowCash = cash;
    }
    void ProcessEvents() override {
        forms::DoEvents();
        // Each turn of a wait is one second of the virtual clock, so a wait
        // that never succeeds reaches its bound.
        forms::clock::Advance(1000);
    }
    std::int64_t MonotonicMs() override { return forms::clock::NowMs(); }
    // The window's waits turn by turn, each turn a second of the virtual
    // clock, so a wait that never succeeds reaches its bound.
    bool AwaitEvents(const std::function<bool()>& done, std::int64_t deadlineMs, const std::string&) override {
        while (!done() && MonotonicMs() < deadlineMs) ProcessEvents();
        return done();
    }

    vb::ObjectRef CommsTransaction() override { return {}; }
    vb::ObjectRef CommsChannel() override { return {}; }
    void Display_Error_Sendrix() override { calls.push_back("Display_Error_Sendrix"); }
    void Disconnect_All() override { calls.push_back("Disconnect_All"); }

};

} // namespace vx::eft::testing
