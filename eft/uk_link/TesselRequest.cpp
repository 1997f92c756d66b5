// TesselRequest.cpp - the transaction-server request record: built from the
// popup, sent by exchange file or on the TCP client, and its merchant copy.
#include "eft/uk_link/UKLinkWindow.h"

#include "eft/data/modSessionRows.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/PopupShared.h"

#include "eft/shared/MessageBoxes.h"
#include "eft/shared/ExchangeFiles.h"
#include "eft/uk_link/UKExchangeModes.h"
#include "eft/uk_link/UKLinkText.h"

#include "platform/files/VbFileStatements.h"
#include "platform/forms/Controls.h"

namespace vx::eft {

namespace {

std::string Trimmed(const std::string& s) {
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const std::size_t last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

// A track typed or read ";<card>=<YYMM>...?" without its first and last
// character, split at "=". A text too short to hold both sentinels gives no
// parts, and a missing part after "=" reads as empty (the original failed on
// both).
std::vector<std::string> TrackParts(const std::string& entry) {
    std::vector<std::string> parts;
    if (entry.size() < 2) return {std::string()};
    const std::string inner = entry.substr(1, entry.size() - 2);
    std::size_t start = 0;
    for (;;) {
        const std::size_t eq = inner.find('=', start);
        parts.push_back(inner.substr(start, eq == std::string::npos ? std::string::npos : eq - start));
        if (eq == std::string::npos) break;
        start = eq + 1;
    }
    return parts;
}

std::string Part(const std::vector<std::string>& parts, std::size_t i) {
    return i < parts.size() ? parts[i] : std::string();
}

std::vector<std::string> SplitFields(const std::string& record) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = record.find(',', start);
        fields.push_back(record.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return fields;
}

std::string JoinFields(const std::vector<std::string>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ',';
        out += fields[i];
    }
    return out;
}

constexpr const char* kConnectError = "Error Connecting Portway... Please Check Configuration";

} // namespace

int UKLinkWindow::RequestKind() {
    int kind = 1;
    if (gcurrAmount < vb::Currency()) {
        kind = 2;
        mblnRefund = true;
    } else {
        mblnRefund = false;
        if (gcurrCash != vb::Currency()) {
            if (gcurrAmount == vb::Currency()) {
                kind = 4;
                gcurrAmount = gcurrCash;
                gcurrCash = vb::Currency();
            } else {
                kind = 5;
            }
        }
    }
    gintTransactionKind = static_cast<std::int16_t>(kind);
    mcurrAskedAmount = gcurrAmount;
    mcurrAskedCashBack = kind == 2 || mblnDRecord ? vb::Currency() : gcurrCash;
    return kind;
}

std::string UKLinkWindow::RequestKindText(int kind) {
    return kind < 10 ? "0" + std::to_string(kind) : std::to_string(kind);
}

bool UKLinkWindow::ReadRequestCard(bool cardRead) {
    const UKBox box = cardRead ? UKBox::txtRaw : UKBox::txtPAN;
    mstrCardEntry = Trimmed(BoxText(box));
    if (mstrCardEntry.empty() || mstrCardEntry[0] != ';') return false;
    marrTrackParts = TrackParts(mstrCardEntry);
    std::string pan = Part(marrTrackParts, 0);
    if (cardRead) {
        const std::size_t digit = pan.find_first_not_of('0');
        pan.erase(0, digit == std::string::npos ? pan.size() : digit);
    }
    mstrTrackPAN = pan;
    SetBoxText(box, pan);
    const std::string yymm = Part(marrTrackParts, 1).substr(0, 4);
    // A read track gives year-month, the request wants month-year.
    mstrExpiryDate = cardRead && yymm.size() == 4 ? yymm.substr(2, 2) + yymm.substr(0, 2) : yymm;
    return true;
}

void UKLinkWindow::ResetOutRecordForRequest(bool cardRead) {
    OutRecord& out = WorkingOutRecord();
    out.Result.clear();
    out.TerminateLoop.clear();
    out.InvoiceErrorLine.clear();
    out.InvoiceErrorField.clear();
    if (!cardRead) {
        out.Pan = BoxText(UKBox::txtPAN);
        out.Expiry = BoxText(UKBox::txtExpiry);
        out.Issue = BoxText(UKBox::txtIssue);
        out.Start = BoxText(UKBox::txtStart);
    } else {
        out.Pan = BoxText(UKBox::txtRaw);
        out.Expiry = mstrExpiryDate;
        out.Issue = mstrIssueNumber;
        out.Start = mstrStartDate;
    }
    mstrRequestCard = out.Pan;
    for (std::string* field : {&out.DateTime, &out.Merchant, &out.TerminalID, &out.Scheme, &out.FloorLimit,
                               &out.EFTSequence, &out.AuthorisationCode, &out.Referral, &out.Message}) {
        field->clear();
    }
}

void UKLinkWindow::Tessel_Request(const vb::ObjectRef& /*orData*/) {
    const int mode = gLocalSettings.gintProgramActivateValue;
    KillAllFiles();

    const bool mots = gstrMotsValue == "True";
    std::string record;
    auto add = [&record](const std::string& field) {
        record += field;
        record += ',';
    };

    // Field 1 and 2: kind and account.
    mblnDRecord = mode == kModeSelvanePortwayfile || mode == kModeSelvanePortwaysocket ||
                  (mode == kModeSelvanePellam && !CustomerPresentSelected());
    add(mblnDRecord ? "D" : "T");
    add(gLocalSettings.gstrAccountNumber);

    // Field 3: the transaction kind from the signs of the amounts.
    const int kind = RequestKind();
    add(RequestKindText(kind));

    // Field 4 and 5: modifier and an empty field.
    if (mots && gblnReferralRequested) add("000A");
    else if (gblnReferralRequested) add("0000");
    else if (mots) add("0008");
    else add("0000");
    add("");

    // Fields 6 to 10: the card.
    const bool cardRead = gCardReadState == DataRead;
    const std::string securityCode =
        (gstrCV2Value == "True" || mots) ? Trimmed(BoxText(UKBox::txtVerify)) : std::string();
    const bool track = ReadRequestCard(cardRead);
    std::string logCard;
    if (!cardRead) {
        logCard = BoxText(UKBox::txtPAN);
        add(logCard);
        add(securityCode);
        add(BoxText(UKBox::txtExpiry));
        add(BoxText(UKBox::txtIssue));
        add(BoxText(UKBox::txtStart));
    } else {
        if (track) {
            logCard = mstrTrackPAN;
        } else {
            // Never the track text: only what stands before its "=".
            const std::string raw = BoxText(UKBox::txtRaw);
            logCard = raw.substr(0, raw.find('='));
        }
        add(gstrTrackData);
        add(securityCode);
        add(mstrExpiryDate);
        add(BoxText(UKBox::txtIssue));
        add(BoxText(UKBox::txtStart));
    }

    // Fields 11 to 22: amounts, address check, authorisation code.
    add(UKAmountText(gcurrAmount, false));
    if (mblnDRecord) add("");
    else if (kind == 5) add(UKAmountText(gcurrCash, false));
    else add(".00");
    for (int i = 13; i <= 17; ++i) add("");
    if (gstrAVSValue == "True" || mots) {
        add(Trimmed(BoxText(UKBox::txtHouseNo)) + ";" + Trimmed(BoxText(UKBox::txtCityPin)) + ";");
    } else {
        add("");
    }
    add("");
    add("");
    add(gblnReferralRequested ? WorkingOutRecord().AuthorisationCode : std::string());
    add("");
    if (mode == kModeSelvanePellam) record += "\r\n";

    // The working result record starts again from the card.
    ResetOutRecordForRequest(cardRead);

    // The log form: the card number alone, no security code, masked.
    std::vector<std::string> logFields = SplitFields(record);
    if (logFields.size() > 6) {
        logFields[5] = logCard;
        logFields[6].clear();
    }
    const std::string logForm = MaskCardFields(JoinFields(logFields), 5, 7, 22);

    switch (mode) {
    case kModeSelvaneFile:
    case kModeSelvanePortwayfile:
        gintFileNumber = static_cast<std::int16_t>(files::FreeFile());
        WriteExchangeFile(mstrTinFile, mstrInFile, record, mstrShareGroup);
        if (mode == kModeSelvaneFile) {
            LinkLog("---------------- In Tessel Request for SelvaneLinkFile / Selvane File  text=" + logForm);
        } else {
            LinkLog("---------------- In tmrWait Timer 2  mstroutRecordData=" +
                    MaskCardFields(mstroutRecordData, 4, 5, 16));
        }
        break;
    case kModeSelvaneSocket:
    case kModeSelvanePortwaysocket:
    case kModeSelvanePellam:
        // A client closed, or left closing or in error by its peer, is
        // opened again: mode 3 towards the server, the others the link.
        if (const int state = TCPClientState(); (state == 0 || state == 8 || state == 9) &&
            !(mode == kModeSelvaneSocket ? Connect_ICCClient() : Connect_Portway())) {
            msgResponse(kConnectError, 0);
            return;
        }
        {
            // The original waited without limit; the wait ends after the
            // countdown's length, and the countdown then ends the popup's wait.
            const std::int64_t limitMs = static_cast<std::int64_t>(gintTimeOut) * 1000;
            if (!AwaitEvents([this] { return TCPClientState() == 7; }, MonotonicMs() + limitMs,
                             "the link's connection for the request")) {
                LinkLog("---------------- In Tessel_Request TCP client not connected in time, request not sent");
                return;
            }
            LinkLog("---------------- In Tessel_Request before Sendig data to TCP Client SendData=" + logForm);
            TCPClientSendData(record);
        }
        break;
    default: break;
    }

    if (m_State != Ready) {
        const int readState = gCardReadState;
        if (readState == DataRead || readState == ICCChipRead) {
            PrintMerchantCopy(BoxText(UKBox::txtPAN), "");
        } else if (gstrMotsValue == "False") {
            PrintMerchantCopy(BoxText(UKBox::txtPAN), BoxText(UKBox::txtExpiry));
        }
    }
}

} // namespace vx::eft
