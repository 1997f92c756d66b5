// frmUKPopupSocket.cpp - the UK popup's TCP client: the two connect
// operations and the client's event handlers.
//
// Model. The client carries the exchange with the transaction-interface
// server (mode 3), the link service (mode 6, and the confirmation of mode
// 5) and the card terminal (mode 12). A connect only starts the connection;
// callers that send wait for state 7 themselves. A client whose peer has
// closed stays in its closing state (8), and one that failed in its error
// state (9), until it is closed here: a connect in either state would raise,
// so both connect operations close such a client first, and the close
// handler closes the client before anything else, so that the reversal it
// may send, and any later request or confirmation, reconnect from state 0.
// In modes 6 and 12 a peer that closes before any result on the connection
// ends the sale at once (EndOnClosedLink): nothing can come back on it, so
// nothing is sent on it or waited for.
//
// An arrival is one message: everything the client holds is read at once.
// In mode 3 it is the card's track while no card read has started, and an
// answer for the result parser after; in modes 6 and 12 a text holding a
// comma is a result record for the next tick of the wait timer, any other
// text the service's own word that ends the transaction; in mode 5 any
// arrival ends it.
#include "eft/data/modSessionStartup.h"
#include "eft/session/modSessionChecks.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/ExchangeFiles.h"
#include "eft/uk_screen/frmUKPopup.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

constexpr int kStatusLabel = 7;  // clblStatus

std::string StateText() { return std::to_string(static_cast<int>(m_State)); }

} // namespace

bool frmUKPopup::OpenTCPClient(const char* procedure, const std::string& host, const std::string* port,
                               const char* status) {
    try {
        const std::int32_t state = TCPClient->State();
        if (state == net::sckClosing || state == net::sckError) {
            TCPClient->Close();
        } else if (state != net::sckClosed) {
            return true;
        }
        TCPClient->SetRemoteHost(host);
        if (port) TCPClient->SetRemotePort(vb::CLng(vb::Variant(*port)));
        TCPClient->Connect();
        lblinfo[kStatusLabel].Caption(Tr(status));
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, procedure, 0);
        return false;
    }
}

bool frmUKPopup::Connect_Portway() {
    if (Mode() != cActivateSelvanePellam) {
        return OpenTCPClient("Connect_Portway in UKPopUp", gLocalSettings.gstrPortwayIPAddress,
                             &gLocalSettings.gstrPortwayPortNo, "Connecting Portway, Please Wait...");
    }
    // The terminal's port for a customer who is not present is never
    // configured: the client keeps the port it had.
    return OpenTCPClient("Connect_Portway in UKPopUp", gLocalSettings.gstrPellamForPCIPAddress,
                         optCustomer[0].Value() ? &gLocalSettings.gstrPellamForPCPortNo : nullptr,
                         "Connecting Portway, Please Wait...");
}

bool frmUKPopup::Connect_ICCClient() {
    return OpenTCPClient("Connect_ICCClient in UKPopUp", gLocalSettings.gstrIPAddress, &gLocalSettings.gstrPortNo,
                         "Connecting ICCClient, Please Wait...");
}

void frmUKPopup::TCPClient_Connect() {
    const std::int32_t mode = Mode();
    if (mode != cActivateSelvanePortwaysocket && mode != cActivateSelvanePellam) return;
    lblinfo[kStatusLabel].Caption(Tr("Connected Portway Successfully"));
    mintLinkConnected = 1;
    mblnLinkDataReceived = false;
    Trace("-------------In TCPClient_Connect for SelvanePortwaysocket lblinfo(clblStatus).Caption=" +
          lblinfo[kStatusLabel].Caption());
}

void frmUKPopup::TCPClient_SendComplete() {
    const std::int32_t mode = Mode();
    if (mode != cActivateSelvanePortwaysocket && mode != cActivateSelvanePellam) return;
    lblinfo[kStatusLabel].Caption(Tr("Request Send Successfully"));
    Trace("-------------In TCPClient_SendComplete for SelvanePortwaysocket lblinfo(clblStatus).Caption=" +
          lblinfo[kStatusLabel].Caption());
}

void frmUKPopup::TCPClient_Close() {
    TCPClient->Close();
    Trace("-------------In TCPClient_Close ------------------------------------------");
    const std::int32_t mode = Mode();
    if (mode != cActivateSelvanePortwaysocket && mode != cActivateSelvanePellam) return;
    if (mblnLinkDataReceived) return;
    if (mode == cActivateSelvanePellam) {
        Trace("------------TCPClient_Close- gLocalSettings.gintProgramActivateValue = cActivateSelvanePellam     "
              "-------------");
    }
    if (!mblnCancelPressed) EndOnClosedLink();
}

void frmUKPopup::EndOnClosedLink() {
    const bool terminal = Mode() == cActivateSelvanePellam;
    const std::string peer = terminal ? "card terminal" : "link service";
    Trace("------------TCPClient_Close- the " + peer + " closed the connection before it answered: the sale ends");
    // Nothing can come back on a closed connection: no CANCELBILL goes and
    // nothing is waited for. A close while this ends (the reversal's own
    // connection) finds the sale cancelled already.
    mblnCancelPressed = true;
    tmrWait.Enabled(false);
    // The reversal goes on a connection of its own.
    ReverseUnsettledConfirmation("the " + peer + " closed");
    OutRecord& record = WorkingOutRecord();
    record.Result = std::to_string(-31);
    record.Message = "Cancelled";
    m_State = Complete;
    Disconnect_All();
    eft::gblnSuccess = false;
    eft::m_finished = true;
    if (IsLoaded()) UnloadWindow();
    msgResponse("The " + peer + " closed the connection before it answered. No card payment is taken.", 0);
}

void frmUKPopup::TCPClient_Error(std::int32_t Number, const std::string& Description) {
    (void)Number;
    GetTenderType_Amt();
    msgResponse(Description, 0);
    if (IsLoaded()) cmdCancel.Enabled(true);
    Trace("-------------In TCPClient_Errir Error Description : " + Description);
    mblnSocketError = true;
    eft::gblnSuccess = false;
    eft::m_finished = true;
    if (IsLoaded()) UnloadWindow();
}

void frmUKPopup::TCPClient_DataArrival(std::int32_t bytesTotal) {
    (void)bytesTotal;
    std::int32_t step = 1;
    try {
        Trace("---------------- In Data Arrival 1 --------------------------------");
        const std::int32_t mode = Mode();
        const auto masked = [this](const std::string& text) {
            return mblnDRecord ? MaskCardFields(text, 4, 5, 16) : MaskCardFields(text, 5, 6, 17);
        };
        switch (mode) {
            case cActivateSelvaneSocket: {
                step = 2;
                const std::string text = TCPClient->GetData();
                Trace("---------------- In Data Arrival m_State=" + StateText() +
                      " text = " + MaskCardFields(text, 4, 5, 16));
                eft::mstroutRecordData = text;
                txtRaw.Text(text);
                if (gCardReadState != NotStarted) {
                    m_strFileData = text;
                    break;
                }
                step = 3;
                const std::string& start = gCardAuth.StartSentinel;
                const std::string& end = gCardAuth.EndSentinel;
                if (!start.empty() && vb::InStr(text, start) > 0) gCardReadState = HadStartSentinel;
                const std::size_t endAt = end.empty() ? std::string::npos : text.find(end);
                if (endAt == std::string::npos) {
                    m_strFileData = text;
                    break;
                }
                gCardReadState = HadEndSentinel;
                const std::string track = text.substr(0, endAt + end.size() + 1);
                txtRaw.Text(track);
                eft::mstroutRecordData = track;
                gstrTrackData = track;
                gCardReadState = DataRead;
                eft::gblnCardSwiped = true;
                mblnSwiped = true;
                break;
            }
            case cActivateSelvanePortwaysocket:
            case cActivateSelvanePellam: {
                step = 4;
                const std::string text = TCPClient->GetData();
                if (mode == cActivateSelvanePortwaysocket) {
                    Trace("---------------- In Data Arrival ActivateSelvanePortwaysocket WinSock-Text=" + masked(text));
                    Trace("---------------- In Data Arrival m_State=" + StateText() + " text =" + masked(text));
                } else {
                    Trace("---------------- In cActivateSelvanePellam Data Arrival m_State=" + StateText() +
                          " text =" + masked(text));
                    // A single character is the terminal keeping the line
                    // alive; its receipts may still be coming.
                    if (vb::Trim(text).size() <= 1) break;
                    tmrRct.Enabled(false);
                }
                step = 5;
                if (text.find(',') != std::string::npos) {
                    m_strFileData = text;
                    mblnLinkDataReceived = true;
                    m_State = Finalising;
                    Form_Resize();
                } else {
                    TCPClient->Close();
                    eft::gblnSuccess = false;
                    lblinfo[kStatusLabel].Caption(text);
                    m_State = Complete;
                    Form_Resize();
                    // The peer's own word ends the sale, and the cashier sees
                    // it as the link's file mode shows it.
                    msgResponse(text, 0);
                    eft::m_finished = true;
                    if (IsLoaded()) UnloadWindow();
                }
                break;
            }
            case cActivateSelvanePortwayfile:
                step = 6;
                KillAllFiles();
                eft::gblnSuccess = false;
                lblinfo[kStatusLabel].Caption("");
                m_State = Complete;
                Trace("---------------- In Data Arrival m_State=" + StateText() +
                      " m_strFileData =" + MaskCardFields(m_strFileData, 5, 6, 17));
                Form_Resize();
                break;
            default:
                break;
        }
    } catch (const vb::VbError& e) {
        msgError(e, "TCPClient_DataArrival in UKPopUp", step);
    }
}

} // namespace vx::eft
