// LinkTestWindow.h - a window for the exchange procedures' tests: a real
// form with the boxes, labels, customer options and wait timer the exchange
// uses, the add-in's values it reads held in the window, slips recorded by
// name, and a TCP client stand-in that records what was sent.
#pragma once

#include <string>
#include <vector>

#include "eft/uk_link/UKLinkWindow.h"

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

    // The add-in's values, as the window finds them.
    int programActivate = 2;
    int state = kUKStateAuthorising;
    int cardReadState = 0;
    int transactionKind = 0;
    int waitTicks = 7;
    int timeOut = 60;
    int fileNumber = 0;
    vb::Currency amount;
    vb::Currency cash;
    bool success = false;
    bool finished = false;
    bool reversed = false;
    bool referralRequested = false;
    std::string trackData;
    std::string outRecordData;
    vb::Ref<OutRecord> outRecord = vb::MakeObject<OutRecord>();
    std::string dataDirectory = "C:\\EDC\\";
    int tillId = 7;
    int printerType = 4;
    bool promptForGratuity = false;

    // What the window was asked to do, in order: slips ("PrintRecordSlip",
    // "PrintMerchantCopy(<pan>,<expiry>)"), "Form_Resize <state>", "Unload".
    std::vector<std::string> calls;
    bool unloaded = false;

    // The TCP client stand-in.
    int tcpState = 0;
    bool connectSucceeds = false;
    int connectState = 7;   // the state a successful connect reaches
    std::vector<std::string> sent;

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
    void Form_Resize() override { calls.push_back("Form_Resize " + std::to_string(state)); }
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
    void ProcessEvents() override {
        forms::DoEvents();
        // Each turn of a wait is one second of the virtual clock, so a wait
        // that never succeeds reaches its bound.
        forms::clock::Advance(1000);
    }
    std::int64_t MonotonicMs() override { return forms::clock::NowMs(); }

    vb::ObjectRef CommsTransaction() override { return {}; }
    vb::ObjectRef CommsChannel() override { return {}; }
    void Display_Error_Sendrix() override { calls.push_back("Display_Error_Sendrix"); }
    void Disconnect_All() override { calls.push_back("Disconnect_All"); }

    int ProgramActivate() override { return programActivate; }
    int GetState() override { return state; }
    void SetState(int s) override { state = s; }
    int GetCardReadState() override { return cardReadState; }
    void SetCardReadState(int s) override { cardReadState = s; }
    void SetTransactionKind(int kind) override { transactionKind = kind; }
    void SetWaitTicks(int ticks) override { waitTicks = ticks; }
    int TimeOutSeconds() override { return timeOut; }
    void SetFileNumber(int n) override { fileNumber = n; }
    vb::Currency& gcurrAmount() override { return amount; }
    vb::Currency& gcurrCash() override { return cash; }
    bool& gblnSuccess() override { return success; }
    bool& m_finished() override { return finished; }
    bool& gblnReversed() override { return reversed; }
    bool& gblnReferralRequested() override { return referralRequested; }
    std::string& gstrTrackData() override { return trackData; }
    std::string& mstroutRecordData() override { return outRecordData; }
    OutRecord& gobjOutRecord() override { return *outRecord; }
    std::string DataDirectory() override { return dataDirectory; }
    int TillID() override { return tillId; }
    int PrinterType() override { return printerType; }
    bool PromptForGratuity() override { return promptForGratuity; }
};

} // namespace vx::eft::testing
