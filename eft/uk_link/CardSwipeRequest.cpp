// CardSwipeRequest.cpp - the card step of the exchange modes: the card
// prompt "9," of the transaction-interface server, and the card request of
// the link service and the card terminal, which read the card themselves.
#include "eft/uk_link/UKLinkWindow.h"

#include "eft/data/modSessionRows.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/PopupShared.h"

#include "eft/shared/ExchangeFiles.h"
#include "eft/uk_link/UKExchangeModes.h"
#include "eft/uk_link/UKLinkText.h"

#include "platform/files/VbFileStatements.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

namespace {

constexpr const char* kCardPrompt = "9,";
constexpr int kSocketConnected = 7;

// The 22 comma-terminated fields of the link request (no card data), and for
// the terminal its six fields more and CR LF.
std::string CardRequestRecord(int kind, bool terminal) {
    std::string record;
    auto add = [&record](const std::string& field) {
        record += field;
        record += ',';
    };
    add("T");
    add(gLocalSettings.gstrAccountNumber);
    add("0" + std::to_string(kind));  // 1, 2, 4 or 5
    add(gstrMotsValue == "True" ? "0008" : "0000");
    for (int field = 5; field <= 10; ++field) add("");
    add(UKAmountText(gcurrAmount, true));
    const bool cashBack = kind == 5 || (terminal && kind == 1);
    add(cashBack ? UKAmountText(gcurrCash, true) : "0.00");
    for (int field = 13; field <= 22; ++field) add("");
    if (terminal) {
        add("1234");
        add(gLocalSettings.gstrPellamAccountID);
        add("0");
        add("");
        add("0");
        add("19");
        record += "\r\n";
    }
    return record;
}

} // namespace

bool UKLinkWindow::RequestCardSwipe() {
    const int mode = gLocalSettings.gintProgramActivateValue;
    // The kind of the amounts, the cash-only rewrite included; the terminal
    // takes a sale with cash-back as a sale (its cash-back in field 12).
    const auto kindFor = [this](bool terminal) {
        int kind = RequestKind();
        if (terminal && kind == 5) {
            kind = 1;
            gintTransactionKind = 1;
        }
        return kind;
    };
    switch (mode) {
    case kModeSelvaneFile:
        LinkLog("------------ cActivateSelvaneFile     -------------");
        KillAllFiles();
        gintFileNumber = static_cast<std::int16_t>(files::FreeFile());
        WriteExchangeFile(mstrTouFile, mstrCcvFile, kCardPrompt, mstrShareGroup);
        break;
    case kModeSelvaneSocket:
        LinkLog("------------   cActivateSelvaneSocket   -------------");
        if (TCPClientState() == kSocketConnected) {
            TCPClientSendData(kCardPrompt);
            LinkLog("------------  TCPClient.SendData (text)    -------------");
        }
        break;
    case kModeSelvanePortwayfile: {
        LinkLog("------------ cActivateSelvanePortwayfile     -------------");
        KillAllFiles();
        const std::string record = CardRequestRecord(kindFor(false), false);
        gintFileNumber = static_cast<std::int16_t>(files::FreeFile());
        WriteExchangeFile(mstrTinFile, mstrInFile, record, mstrShareGroup);
        LinkLog("In RequestCardSwipe for SelvaneLinkFile text=" + MaskCardFields(record, 6, 7));
        break;
    }
    case kModeSelvanePortwaysocket: {
        LinkLog("---------------- cActivateSelvanePortwaysocket - In RequestCardSwipe m_state=" +
                std::to_string(static_cast<int>(m_State)));
        const std::string record = CardRequestRecord(kindFor(false), false);
        if (TCPClientState() == kSocketConnected) TCPClientSendData(record);
        LinkLog("In RequestCardSwipe for SelvaneLinkSocket text=" + record +
                " and  TCPClient.State= " + std::to_string(TCPClientState()));
        break;
    }
    case kModeSelvanePellam: {
        const std::string record = CardRequestRecord(kindFor(true), true);
        if (TCPClientState() == kSocketConnected) TCPClientSendData(record);
        if (gstrPCRValue == "True") {
            const std::string interval = vb::Trim(gLocalSettings.gstrPellamRctTimerValue);
            StartReceiptTimer(interval.empty() ? 700 : vb::CLng(vb::Variant(interval)));
        }
        LinkLog("In RequestCardSwipe for SelvanePellam text=" + record);
        LinkLog("In RequestCardSwipe for SelvanePellam  TCPClient.State= " + std::to_string(TCPClientState()));
        break;
    }
    default: break;
    }
    return true;
}

} // namespace vx::eft
