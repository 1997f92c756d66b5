// frmUKPopupSlips.cpp - the UK popup's card slips: the merchant copy's two
// halves, the customer copy, the void slip, the closing lines of an
// unfinished merchant copy, and the card-name lookup in "IINTable.txt".
//
// Exports (members of frmUKPopup): PrintMerchantCopy, PrintHalfSignatureSlip,
// PrintHalfReversalSlip, PrintRecordSlip, PrintVoidSlip, Print_Error,
// CardNameByRange.
//
// Model. Each slip is a list of building blocks (store header, title, card
// line, entry line, expiry, issue and start, reference block, amounts,
// signature or chip block, account line) written one line at a time through
// the line printer (frmUKPopupLinePrinter.cpp), read from the transaction's
// values at the moment of printing. The merchant copy is one piece of paper:
// its first half goes out with the request and ends without a cut; one of
// the two second halves ends it. The four flagged slips print at most once a
// transaction: the flag is set on entry, before the print switch and the
// printer kind are looked at. A failure of a slip (other than the merchant
// copy's card-name search, and the line printer's own steps) reaches the
// caller.
#include <cstdint>
#include <string>

#include "eft/data/clsDatabase.h"
#include "eft/data/clsSQL.h"
#include "eft/session/CardAuth.h"
#include "eft/shared/SessionObjects.h"
#include "eft/session/modSessionChecks.h"
#include "eft/data/modSessionStartup.h"
#include "eft/uk_screen/frmUKPopup.h"
#include "platform/ado/Recordset.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

constexpr std::int16_t kRefund = 2;

bool IsRefund() { return gintTransactionKind == kRefund; }

// The card was read (swiped or from its chip) rather than keyed.
bool IsReadCard() {
    return gCardReadState == DataRead || gCardReadState == ICCChipRead || gCardReadState == PINVerified;
}

vb::Currency Absolute(vb::Currency value) { return value < vb::Currency() ? -value : value; }

// An amount with thousands separators and two decimals in the till's format.
std::string Amount(vb::Currency value) { return vb::Format(vb::Variant(Absolute(value)), "#,##0.00"); }

// The card number in the reader's card data text: without a leading ";" and
// without everything from the first "=" on.
std::string CardNumberOfData(const std::string& data) {
    std::string number = vb::Left(data, 1) == ";" ? vb::Mid(data, 2) : data;
    const std::int32_t equals = vb::InStr(number, "=");
    return equals > 0 ? vb::Left(number, equals - 1) : number;
}

// The expiry of the track-2 text as month "/" year from the four digits
// after "="; "" when the text has no "=".
std::string TrackExpiry(const std::string& track) {
    const std::int32_t equals = vb::InStr(track, "=");
    if (equals == 0) return {};
    const std::string yymm = vb::Mid(track, equals + 1, 4);
    return vb::Mid(yymm, 3, 2) + "/" + vb::Left(yymm, 2);
}

// An expiry value as its first two characters, "/" and its last two.
std::string SlipExpiry(const std::string& value) { return vb::Left(value, 2) + "/" + vb::Right(value, 2); }

std::string FieldOf(ado::Recordset& rs, const char* column) {
    return vb::CStr(vb::Concat(rs.Field(vb::Variant(column)), vb::Variant("")));
}

// The card line's number and the customer copy's number of a read card:
// the track-2 text after its start sentinel up to the "=" (everything after
// the first character without "=", nothing when "=" comes first).
std::string TrackCardNumber(const std::string& track) {
    const std::int32_t equals = vb::InStr(track, "=");
    if (equals == 0) return vb::Mid(track, 2);
    if (equals <= 2) return {};
    return vb::Mid(track, 2, equals - 2);
}

} // namespace

// --- Building blocks ---------------------------------------------------------------

namespace {

bool SlipGate() { return frmUKPopup::ReadsTrue(gstrPCRValue) && gCardAuth.PrinterType != NoPrinter; }

void DottedLine(frmUKPopup& f) { f.PrintLine(f.FillDots(".")); }

void BlankLine(frmUKPopup& f) { f.PrintLine(" "); }

void StoreHeader(frmUKPopup& f) {
    if (!gobjDatabase || !gobjSQL) return;
    vb::Ref<ado::Recordset> rs = gobjDatabase->GetRecordset(gobjSQL->GetStoreConfigurationInfo());
    if (!rs) return;
    if (!rs->EOF()) {
        auto centred = [&](const std::string& text) {
            if (!text.empty()) f.PrintCentre(text);
        };
        centred(FieldOf(*rs, "StoreName"));
        centred(FieldOf(*rs, "StoreAddress1"));
        centred(FieldOf(*rs, "StoreAddress2"));
        // An empty state between a city and a country leaves two separators
        // in a row, as the original printed it.
        std::string place = FieldOf(*rs, "StoreCity");
        for (const char* column : {"StoreState", "StoreCountry"}) {
            const std::string part = FieldOf(*rs, column);
            place = place.empty() ? part : place + ", " + part;
        }
        centred(place);
        const std::string phone = FieldOf(*rs, "StorePhone");
        if (!phone.empty()) f.PrintCentre("Tel: " + phone);
    }
    rs->Close();
}

void TitleLine(frmUKPopup& f) {
    switch (gintTransactionKind) {
    case 1: f.PrintCentre("PURCHASE"); break;
    case 2: f.PrintCentre("REFUND"); break;
    case 3: f.PrintCentre("CHEQUE GUARANTEE"); break;
    case 4: f.PrintCentre("CASH ADVANCE"); break;
    case 5: f.PrintCentre("PURCHASE WITH CASHBACK"); break;
    default: f.PrintCentre(""); break;
    }
}

void EntryLine(frmUKPopup& f) {
    std::string entry;
    if (frmUKPopup::Mode() == cActivateSelvaneKittock) {
        entry = f.mblnSwiped ? "Swiped" : "Keyed";
    } else if (gCardReadState == ICCChipRead || gCardReadState == PINVerified) {
        entry = "ICC";
    } else if (gCardReadState == DataRead) {
        entry = "Swiped";
    } else {
        entry = "Keyed";
    }
    f.PrintLeftRight(entry, gstrMotsValue == "True" ? "CNP" : "CP");
}

void IssueAndStart(frmUKPopup& f) {
    const OutRecord& r = WorkingOutRecord();
    if (!r.Issue.empty()) f.PrintLeftRight("Issue Number:", r.Issue);
    if (!r.Start.empty()) f.PrintLeftRight("Start Date:", r.Start);
}

void ReferenceBlock(frmUKPopup& f) {
    const OutRecord& r = WorkingOutRecord();
    f.PrintLeftRight("Auth Code:", r.AuthorisationCode);
    f.PrintLeftRight("MID:", r.Merchant);
    f.PrintLeftRight("TID:", r.TerminalID);
    f.PrintLeftRight("EFTSN:", std::to_string(gCardAuth.TillID) + "/" + r.EFTSequence);
    const std::string& t = r.DateTime;
    f.PrintLeftRight(vb::Mid(t, 1, 4) + "/" + vb::Mid(t, 5, 2) + "/" + vb::Mid(t, 7, 2),
                     vb::Mid(t, 9, 2) + ":" + vb::Mid(t, 11, 2) + ":" + vb::Mid(t, 13, 2));
}

void AmountLines(frmUKPopup& f, bool withCashBack) {
    f.PrintLeftRight("Sterling", Amount(eft::gcurrAmount));
    if (withCashBack && eft::gcurrCash != vb::Currency()) {
        f.PrintLeftRight("Cashback", Amount(eft::gcurrCash));
        f.PrintLeftRight("Total", Amount(eft::gcurrAmount + eft::gcurrCash));
    }
}

void SignatureBlock(frmUKPopup& f) {
    DottedLine(f);
    f.PrintLine("Signature Verified");
    f.PrintLine(" ");
    f.PrintLine("Signature:");
    f.PrintLine(" ");
    f.PrintLine(" ");
    f.PrintLine(" ");
    DottedLine(f);
}

// The chip data block for a PIN-verified card, else the signature block.
void Verification(frmUKPopup& f) {
    if (gCardReadState == PINVerified) {
        f.PrintICCData();
    } else {
        SignatureBlock(f);
    }
}

void AccountLine(frmUKPopup& f) {
    f.PrintLine(IsRefund() ? "Your Account will be credited with the above amount."
                           : "Your Account will be debited with the above amount.");
}

// The second halves' common opening: entry, issue and start, reference
// block and a blank line.
void SecondHalfOpening(frmUKPopup& f) {
    EntryLine(f);
    IssueAndStart(f);
    ReferenceBlock(f);
    BlankLine(f);
}

} // namespace

std::string frmUKPopup::CardNameByRange(const std::string& strKey) {
    // The card-number entry reads the same file by the same rule
    // (frmUKPopupCapture.cpp); a file that cannot be opened gives no name.
    const CardRangeMatch found = ReadCardRange(strKey);
    return found.matched ? found.scheme : std::string();
}

void frmUKPopup::PrintMerchantCopy(const std::string& strPAN, const std::string& strExpiry) {
    if (mblnMerchantSlipPrinted) return;
    mblnMerchantSlipPrinted = true;
    if (!SlipGate()) return;

    StoreHeader(*this);
    BlankLine(*this);
    PrintCentre("Merchant Copy");
    BlankLine(*this);
    TitleLine(*this);

    const std::string cardData = txtRaw.Text();
    std::string cardName;
    try {
        const std::string key =
            gCardReadState == DataRead ? vb::Left(CardNumberOfData(cardData), 6) : vb::Left(strPAN, 6);
        cardName = CardNameByRange(key);
    } catch (const vb::VbError&) {
        // A failing search leaves the card name empty; the slip goes on.
    }

    std::string number;
    std::string expiry;
    if (IsReadCard()) {
        number = CardNumberOfData(cardData);
        expiry = TrackExpiry(gstrTrackData);
    } else {
        number = strPAN;
        expiry = SlipExpiry(strExpiry);
    }
    // The original printed the whole number here; the merchant copy is masked
    // like the customer copy and the void slip.
    PrintLeftRight(getMaskedString(number), cardName);
    PrintLeftRight("Expiry:", expiry);
}

void frmUKPopup::PrintHalfSignatureSlip() {
    if (mblnSignatureSlipPrinted) return;
    mblnSignatureSlipPrinted = true;
    if (!SlipGate()) return;

    SecondHalfOpening(*this);
    AmountLines(*this, !IsRefund());
    if (!IsRefund() && gCardAuth.PromptForGratuity) {
        // Dotted fields for the gratuity and the new total, written by hand.
        PrintLine(" ");
        PrintLine(FillDots("Grat.:"));
        PrintLine(" ");
        PrintLine(FillDots("Total:"));
        PrintLine(" ");
    }
    Verification(*this);
    AccountLine(*this);
    FinishPrint();
    Trace("-----------------------------Print Half Signature slip2----------------------------");
}

void frmUKPopup::PrintHalfReversalSlip() {
    if (mblnReversalSlipPrinted) return;
    mblnReversalSlipPrinted = true;
    if (!SlipGate()) return;

    SecondHalfOpening(*this);
    PrintLine("VOID");
    AmountLines(*this, !IsRefund());
    Verification(*this);
    FinishPrint();
    Trace("-----------------------------Print Half Reversal Slip2----------------------------");
}

void frmUKPopup::PrintRecordSlip() {
    if (mblnRecordSlipPrinted) return;
    mblnRecordSlipPrinted = true;
    if (!SlipGate()) return;

    StoreHeader(*this);
    BlankLine(*this);
    PrintCentre("Customer Copy");
    BlankLine(*this);
    TitleLine(*this);

    const bool read = IsReadCard();
    const std::string key = read ? vb::Mid(gstrTrackData, 2, 6) : vb::Left(txtPAN.Text(), 6);
    const std::string cardName = CardNameByRange(key);
    const std::string number = read ? TrackCardNumber(gstrTrackData) : txtPAN.Text();
    PrintLeftRight(getMaskedString(number), cardName);

    EntryLine(*this);
    PrintLeftRight("Expiry:", SlipExpiry(WorkingOutRecord().Expiry));
    IssueAndStart(*this);
    ReferenceBlock(*this);

    BlankLine(*this);
    PrintLine("Confirmed");
    BlankLine(*this);
    AmountLines(*this, !IsRefund());

    if (!IsRefund() && gCardAuth.PromptForGratuity) {
        // The number at the start of the typed gratuity, 0 when there is none.
        const vb::Currency gratuity = Absolute(vb::CCur(vb::Variant(vb::Val(txtCityPin.Text()))));
        if (gratuity != vb::Currency()) {
            PrintLeftRight("Gratuity:", vb::FormatCurrency(vb::Variant(gratuity)));
            vb::Currency total = eft::gcurrAmount;
            if (eft::gcurrCash != vb::Currency()) total += eft::gcurrCash;
            total += gratuity;
            PrintLeftRight("Total:", vb::FormatCurrency(vb::Variant(total)));
        }
    }
    if (gCardReadState == PINVerified) PrintICCData();

    AccountLine(*this);
    BlankLine(*this);
    PrintLine("Please retain for your records");
    FinishPrint();
    Trace("-----------------------------Print Record Slip----------------------------");
}

void frmUKPopup::PrintVoidSlip() {
    if (!SlipGate()) return;

    StoreHeader(*this);
    BlankLine(*this);
    TitleLine(*this);

    const OutRecord& r = WorkingOutRecord();
    const bool read = IsReadCard();
    std::string number = r.Pan;
    std::string expiry = r.Expiry;
    if (number.empty()) {
        number = read ? CardNumberOfData(txtRaw.Text()) : txtPAN.Text();
        if (expiry.empty()) expiry = read ? TrackExpiry(gstrTrackData) : txtExpiry.Text();
    }
    std::string cardName = r.Scheme;
    if (cardName.empty()) cardName = CardNameByRange(number);

    PrintLeftRight(getMaskedString(number), cardName);
    EntryLine(*this);
    PrintLeftRight("Expiry:", SlipExpiry(expiry));
    IssueAndStart(*this);
    ReferenceBlock(*this);

    BlankLine(*this);
    PrintLine("VOID");
    AmountLines(*this, true);
    if (gCardReadState == PINVerified) PrintICCData();
    FinishPrint();
}

void frmUKPopup::Print_Error() {
    // No gate of its own: the line printer prints nothing while PCR is off.
    PrintLine(" ");
    PrintLine(" ");
    PrintLine("Error : Transaction is Incomplete");
    FinishPrint();
}

} // namespace vx::eft
