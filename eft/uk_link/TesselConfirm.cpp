// TesselConfirm.cpp - confirmation and reversal of a transaction-server
// result in each UK mode, and the log file "tessel.log" of mode 2.
#include "eft/uk_link/UKLinkWindow.h"

#include "eft/data/modSessionRows.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/PopupShared.h"

#include "eft/data/clsEncrypt.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/ExchangeFiles.h"
#include "eft/uk_link/UKExchangeModes.h"
#include "eft/uk_link/UKLinkText.h"

#include "platform/com/LateBinding.h"
#include "platform/files/VbFileStatements.h"
#include "platform/forms/Controls.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

#include <cmath>

namespace vx::eft {

namespace {

// Settles a sale the server has answered: Tessel_Confirm builds a "1," record that accepts it,
// Tessel_Reversal a "2," record that undoes it, both from the authorisation code and EFT sequence
// of the working result record, which must be filled first. The mode value then picks the path:
// exchange file, TCP client, or the comms library, which takes method calls instead of the record.
// Both set their sent flag before any transport runs, and a reversal drops the kept approval only
// after its send step.
constexpr const char* kConnectError = "Error Connecting Portway... Please Check Configuration";
constexpr const char* kTesselLog = "tessel.log";

// Runs one file step of mode 2, whose failures are passed over.
template <typename F>
void Ignoring(F&& step) {
    // Only VbError is passed over; other exceptions still leave. A failure skips the rest of the
    // step, so a flag set as its last statement tells the caller whether it went through.
    try {
        step();
    } catch (const vb::VbError&) {
    }
}

// Before the shared encryptor exists a temporary one does the coding, so the authorisation code in
// the record does not reach the log as plain text.
std::string EncodedForLog(const std::string& text) {
    if (gobjEncrypt) return gobjEncrypt->Code(text);
    clsEncrypt encrypt;
    return encrypt.Code(text);
}

} // namespace

// True means the record was handed to the TCP client. Both false paths have already shown the
// connect error, so callers need not report it again.
bool UKLinkWindow::SendConfirmationOnLink(const std::string& record) {
    // Connect_Portway only starts a connection; the record goes out once the
    // client is connected, waiting at most the countdown's length.
    if (TCPClientState() != 7 && !Connect_Portway()) {
        msgResponse(kConnectError, 0);
        return false;
    }
    // The wait also ends when the connection fails (error) or the client is
    // found closed; then, as at the bound, the record is not sent and the
    // operator is told.
    const std::int64_t limitMs = static_cast<std::int64_t>(gintTimeOut) * 1000;
    // Closed (0), closing by the peer (8) or in error (9): none of these will turn into connected
    // by waiting, so they end the wait before the limit.
    const auto failed = [this] {
        const int state = TCPClientState();
        return state == 0 || state == 8 || state == 9;
    };
    // A true result may also mean the connection failed, and AwaitEvents serves further events
    // after its condition is met, so the state is read once more before sending. A gintTimeOut of
    // 30 gives a limit of 30000 ms.
    if (!AwaitEvents([&] { return TCPClientState() == 7 || failed(); }, MonotonicMs() + limitMs,
                     "the link's connection for the confirmation") ||
        TCPClientState() != 7) {
        LinkLog(failed() ? "---------------- TCP client closed or in error, record not sent, state " +
                               std::to_string(TCPClientState())
                         : std::string("---------------- TCP client not connected in time, record not sent"));
        msgResponse(kConnectError, 0);
        return false;
    }
    TCPClientSendData(record);
    return true;
}

void UKLinkWindow::Tessel_Confirm() {
    const int mode = gLocalSettings.gintProgramActivateValue;
    std::string gratuity;
    if (!gCardAuth.PromptForGratuity) {
        gratuity = (mode == kModeSelvaneFile || mode == kModeSelvaneSocket || mode == kModeSelvaneKittock) ? "0.00"
                                                                                                           : ".00";
    } else {
        // The gratuity is typed in the txtCityPin box. Val reads the leading number, so text
        // without one counts as 0, and the absolute value drops a minus sign: "-2.50" gives 2.5.
        const double typed = std::fabs(vb::Val(BoxText(UKBox::txtCityPin)));
        const bool leadingZero = mode == kModeSelvaneSocket || mode == kModeSelvaneKittock;
        gratuity = UKAmountText(vb::Currency::FromDouble(typed), leadingZero);
        mstrGratuity = PlainNumberText(typed);
    }
    OutRecord& out = WorkingOutRecord();
    // This appends, so the clear at the end of the method keeps the next record from being joined
    // to this one. Code 123456, sequence 42 and no gratuity in mode 5 add "1,123456,42,.00".
    m_strFileData += "1," + out.AuthorisationCode + "," + out.EFTSequence + "," + gratuity;
    // A copy, so event handlers served during the link wait cannot change what is sent.
    const std::string record = m_strFileData;
    // From here the sale may stand at the server: a Cancel reverses it.
    mblnConfirmationSent = true;

    switch (mode) {
    case kModeSelvaneFile:
        // The original wrote this one straight to the watched name.
        Ignoring([&] {
            gintFileNumber = static_cast<std::int16_t>(files::FreeFile());
            WriteExchangeFileDirect(mstrCnfFile, record, mstrShareGroup);
        });
        // A step of its own, so the log line is tried even when writing the confirmation file
        // failed.
        Ignoring([&] {
            gintFileNumber = static_cast<std::int16_t>(files::FreeFile());
            AppendExchangeLine(gstrDataDirectory + kTesselLog, record, mstrShareGroup);
        });
        break;
    case kModeSelvaneSocket:
        Ignoring([&] {
            if (TCPClientState() == 7) TCPClientSendData(record);
        });
        break;
    case kModeSelvaneKittock: {
        const vb::ObjectRef transaction = CommsTransaction();
        // Raised outside the try, so a missing transaction reaches the caller, while errors raised
        // by the library calls below are passed over.
        if (!transaction) vb::Raise(91, "Tessel_Confirm", "The comms library transaction (mobjTransactionSSL) is not set");
        try {
            com::Let(transaction, "Gratuity", vb::Variant(gratuity));
            com::Call(transaction, "Confirm", vb::Variant(CommsChannel()));
            const vb::ObjectRef errors = com::Get(transaction, "Errors").GetObject();
            // The library also reports failure through its Errors object without raising. One
            // error or more shows it, disconnects and unloads the window, and the return keeps the
            // code below from touching the window afterwards.
            if (errors && vb::CLng(com::Get(errors, "NumOfErrors")) >= 1) {
                Display_Error_Sendrix();
                Disconnect_All();
                UnloadWindow();
                return;
            }
        } catch (const vb::VbError&) {
        }
        break;
    }
    case kModeSelvanePortwayfile:
        gintFileNumber = static_cast<std::int16_t>(files::FreeFile());
        // This mode confirms twice, by file and then on the TCP client. The write is not wrapped
        // in Ignoring, so a file error leaves before anything is sent on the link.
        WriteExchangeFile(mstrTcnFile, mstrCnfFile, record, mstrShareGroup);
        if (!SendConfirmationOnLink(record)) return;
        break;
    case kModeSelvanePortwaysocket:
    case kModeSelvanePellam:
        LinkLog("---------------- In Tessel_Confirm  mstrFiledata= ?" + EncodedForLog(record));
        if (!SendConfirmationOnLink(record)) return;
        break;
    default: break;
    }
    m_strFileData.clear();
}

void UKLinkWindow::Tessel_Reversal() {
    const int mode = gLocalSettings.gintProgramActivateValue;
    const OutRecord& out = WorkingOutRecord();
    // The amount field is fixed at .00, whatever gratuity was typed: "2,123456,42,.00".
    const std::string record = "2," + out.AuthorisationCode + "," + out.EFTSequence + ",.00";
    // The server's next final record confirms the reversal, not the sale.
    mblnReversalSent = true;

    switch (mode) {
    case kModeSelvaneFile: {
        bool sent = false;
        Ignoring([&] {
            gintFileNumber = static_cast<std::int16_t>(files::FreeFile());
            WriteExchangeFile(mstrTcnFile, mstrCnfFile, record, mstrShareGroup);
            // Reached only if the write raised nothing. The log step below does not affect it, so
            // a failed log line cannot keep a settled approval pending.
            sent = true;
        });
        Ignoring([&] {
            gintFileNumber = static_cast<std::int16_t>(files::FreeFile());
            AppendExchangeLine(gstrDataDirectory + kTesselLog, record, mstrShareGroup);
        });
        // Sent, the approval is settled; unsent, the next start reverses it.
        if (sent) Ignoring([&] { DropPendingApproval(); });
        break;
    }
    case kModeSelvaneSocket:
        // Not wrapped in Ignoring: an error raised here leaves before the drop, and the approval
        // stays pending.
        TCPClientSendData(record);
        Ignoring([&] { DropPendingApproval(); });
        break;
    case kModeSelvaneKittock: {
        const vb::ObjectRef transaction = CommsTransaction();
        if (!transaction) vb::Raise(91, "Tessel_Reversal", "The comms library transaction (mobjTransactionSSL) is not set");
        com::Call(transaction, "Abort", vb::Variant(CommsChannel()));
        const vb::ObjectRef errors = com::Get(transaction, "Errors").GetObject();
        // A missing Errors object counts as no errors. With one error or more the approval is
        // kept.
        if (!errors || vb::CLng(com::Get(errors, "NumOfErrors")) == 0) Ignoring([&] { DropPendingApproval(); });
        break;
    }
    case kModeSelvanePortwayfile: {
        bool sent = false;
        Ignoring([&] {
            gintFileNumber = static_cast<std::int16_t>(files::FreeFile());
            WriteExchangeFile(mstrTcnFile, mstrCnfFile, record, mstrShareGroup);
            sent = true;
        });
        if (sent) Ignoring([&] { DropPendingApproval(); });
        break;
    }
    case kModeSelvanePortwaysocket:
    case kModeSelvanePellam:
        if (mode == kModeSelvanePortwaysocket) {
            LinkLog("---------------- In Tessel_Reversal text=" + MaskCardFields(record, 5, 6, 17));
        } else {
            LinkLog("---------------- In Tessel_Reversal text=" + MaskCardFields(record, 4, 5, 16));
        }
        // If the link does not connect, the approval stays pending.
        if (SendConfirmationOnLink(record)) Ignoring([&] { DropPendingApproval(); });
        break;
    default: break;
    }
}

} // namespace vx::eft
