// frmMPSBPopUp.h - the MPSB tender popup: one sale, void or settlement on
// the MPSB card terminal over TCP, with a countdown, the terminal's result,
// and referral entry of the terminal's paper when it hangs up unanswered.
//
// Exports: frmMPSBPopUp, kMPSBPopUpProgId, MaskMPSBCard, SplitMPSBFields,
// MPSBApprovalAnswer.
//
// Model. The window is a form and an automation object ("EFT.frmMPSBPopUp");
// CardAuth and CABridge create one per authorisation (after a new
// gobjMPSBExch) and call Automatic or PreRecorded by name, all arguments by
// reference; the settlement sets the caption and enMPSBTransactionType
// first. An entry connects, sends the one request once connected, starts
// the 2000 ms timer and shows the window modally; the socket's events and
// the timer's ticks carry the exchange on, and the entry resumes when the
// window closes. A sale or void is approved only by an answer the
// acceptance rule takes (see MPSBApprovalAnswer), or by the operator's OK of
// referral entry; a refused answer is shown to the cashier with its code and
// text, and a sale the terminal approved all the same is voided there once. The window's operations share
// the module-wide popup values of PopupShared.h on the host's GUI thread;
// every change of m_State runs Form_Resize, which lays the window out for
// it. The answer reading and request building are in frmMPSBPopUpMessages.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "eft/nz_mpsb/clsMPSBExch.h"
#include "eft/shared/ApprovalRule.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormDispatchable.h"
#include "platform/net/Winsock.h"
#include "platform/vb/Currency.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

inline constexpr const char* kMPSBPopUpProgId = "EFT.frmMPSBPopUp";

// `strCard` with its characters from the fourth on overwritten by eleven
// "X", never lengthened; a blank number, or one of fewer than four
// characters, stays as it is.
std::string MaskMPSBCard(const std::string& strCard);

// The ";"-separated fields of a terminal answer, untrimmed ("" gives one
// empty field).
std::vector<std::string> SplitMPSBFields(const std::string& text);

// The answer read into `x` for a request of `kind` (MPSB_SALE or MPSB_VOID)
// as the acceptance rule reads it: response code "00", the message type
// `messageType` (field 2 as received) of this request's answer, no amount,
// and the invoice number and card the sale and its void need.
ApprovalAnswer MPSBApprovalAnswer(const clsMPSBExch& x, const std::string& messageType, std::int16_t kind);

class frmMPSBPopUp : public forms::Form, public forms::FormDispatchable<frmMPSBPopUp> {
public:
    frmMPSBPopUp();
    ~frmMPSBPopUp() override;

    // Automatic, PreRecorded and enMPSBTransactionType; other names go to
    // the form's own face (Caption, Show, ...).
    static const com::MemberTable& Members();

    // One MPSB operation for `cAmount` (negative: a void of an earlier sale;
    // 0 in settlement); True when it was approved. Fills `OutRecord` (when
    // it is an object and not in settlement) after the window closed.
    bool Automatic(vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash);
    bool PreRecorded(vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash);

    // --- Controls ----------------------------------------------------------------
    forms::Frame fraProgress{this, "fraProgress"};
    forms::ProgressBar prbProgress{this, "prbProgress"};
    forms::Label lblStatus{this, "lblStatus"};
    forms::Label lblTimeLeft{this, "lblTimeLeft"};
    forms::Frame fraReferral{this, "fraReferral"};
    forms::Label lblReferralTitle{this, "lblReferralTitle"};
    forms::Label lblTerminalId{this, "lblTerminalId"};
    forms::TextBox txtTerminalId{this, "txtTerminalId"};
    forms::Label lblCardNumber{this, "lblCardNumber"};
    forms::TextBox txtCardNumber{this, "txtCardNumber"};
    forms::Label lblCardType{this, "lblCardType"};
    forms::TextBox txtCardType{this, "txtCardType"};
    forms::Label lblTraceNumber{this, "lblTraceNumber"};
    forms::TextBox txtTraceNumber{this, "txtTraceNumber"};
    forms::Label lblApprovalCode{this, "lblApprovalCode"};
    forms::TextBox txtApprovalCode{this, "txtApprovalCode"};
    forms::Frame fraResult{this, "fraResult"};
    forms::Label lblTransTypeCaption{this, "lblTransTypeCaption"};
    forms::Label lblTransType{this, "lblTransType"};
    forms::Label lblResultCardCaption{this, "lblResultCardCaption"};
    forms::Label lblResultCard{this, "lblResultCard"};
    forms::Label lblSchemeCaption{this, "lblSchemeCaption"};
    forms::Label lblScheme{this, "lblScheme"};
    forms::Label lblResultCodeCaption{this, "lblResultCodeCaption"};
    forms::Label lblResultCode{this, "lblResultCode"};
    forms::Label lblAmountCaption{this, "lblAmountCaption"};
    forms::Label lblAmount{this, "lblAmount"};
    forms::Label lblDescriptionCaption{this, "lblDescriptionCaption"};
    forms::Label lblDescription{this, "lblDescription"};
    forms::CommandButton cmdOK{this, "cmdOK"};
    forms::CommandButton cmdHelp{this, "cmdHelp"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};
    forms::Timer tmrSend{this, "tmrSend"};
    vb::Ref<net::Winsock> sckClient;

    // --- State of one operation ------------------------------------------------
    std::int16_t enMPSBTransactionType = MPSB_SALE;
    double mdblAmount = 0;
    bool mblnSocketError = false;
    // The text of the latest data arrival (arrivals replace it).
    std::string mstrBuffer;
    bool mblnCountdownStarted = false;
    std::string mstrVoidInvoiceNo;
    std::int32_t mlngVoidRowID = 0;
    std::string mstrMaskedCard;
    bool blnDataReceived = false;

    // --- Steps ------------------------------------------------------------------
    // Each shows the error box with its own source on a run-time error and
    // answers False.
    bool ProcessInformation(vb::Currency cAmount);
    bool InitializeTransaction();
    bool CheckFinancialTransType(vb::Currency cAmount);
    bool Connect_MPSB();
    // Builds the request of the transaction type and sends it once the
    // socket is connected (frmMPSBPopUpMessages.cpp).
    bool GetRequestDataFormat();
    // Reads one answer into gobjMPSBExch and hands over to MPSBFinish or
    // MPSBError (frmMPSBPopUpMessages.cpp).
    bool MPSB_Result(const std::string& strData);
    // The answer for the log with field `intIndex` (zero-based) masked; see
    // frmMPSBPopUpMessages.cpp.
    std::string MaskCCDetail(const std::string& strData, std::int32_t intIndex, std::int32_t varUpper);
    bool ValidateRefralStage();
    // Tells the cashier (and the log) why the answer does not approve, after
    // voiding on the terminal a sale it approved.
    void RefuseAnswer(const ApprovalAnswer& answer, const ApprovalVerdict& verdict);
    void MPSBFinish();
    void MPSBError();
    void DisplayResult();
    bool Save_Result();

    // --- Window events --------------------------------------------------------
    void Form_Load() override;
    void Form_Unload(int& Cancel) override;
    void Form_Resize() override;
    void cmdOK_Click();
    void cmdCancel_Click();
    void tmrSend_Timer();
    void sckClient_Connect();
    void sckClient_DataArrival(std::int32_t bytesTotal);
    void sckClient_SendComplete();
    void sckClient_Close();
    void sckClient_Error(std::int32_t Number, const std::string& Description);

    // The exchange object the operation works on (gobjMPSBExch, made when
    // the add-in holds none).
    static clsMPSBExch& Exch();
    bool Settlement() const { return enMPSBTransactionType == MPSB_SETTLEMENT; }

protected:
    void Design() override;

private:
    bool Entry(bool preRecorded, vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash);
    void ClearState();
    void SetState(std::int32_t state);

    struct SocketRelay : net::WinsockEvents {
        explicit SocketRelay(frmMPSBPopUp* owner) : owner(owner) {}
        void Connect() override { owner->sckClient_Connect(); }
        void DataArrival(std::int32_t bytesTotal) override { owner->sckClient_DataArrival(bytesTotal); }
        void SendComplete() override { owner->sckClient_SendComplete(); }
        void Close() override { owner->sckClient_Close(); }
        void Error(std::int32_t number, const std::string& description) override {
            owner->sckClient_Error(number, description);
        }
        frmMPSBPopUp* owner;
    };
    SocketRelay socketRelay_{this};
};

} // namespace vx::eft
