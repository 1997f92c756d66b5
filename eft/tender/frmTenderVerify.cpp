// frmTenderVerify.cpp - the tender screen's checks of an entered amount:
// the over-tendering rule, the host's verification kind of a tender, one
// check per tender kind with its dialog, and the extra grid row for tenders
// that allow several entries.
#include "eft/tender/frmTender.h"

#include "eft/data/PreparedCommands.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/data/modSessionStartup.h"
#include "eft/tender/TenderState.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Format.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

using vb::Currency;
using vb::ObjectRef;
using vb::Variant;

// All three colour bytes are equal, so the value means the same grey whether red or blue is stored
// first.
constexpr std::int32_t kLightGrey = 0xE0E0E0;

// Goes through the session on each call, so a check works on the session's current transaction and
// keeps the reference no longer than its own run.
ObjectRef Sale() { return com::Get(gobjSession, "Transaction").GetObject(); }

// CCur gives a fixed-point value with four decimals, so the comparisons with zero and between
// totals below are exact. A value it cannot convert raises, and the calling check's catch reports
// it.
Currency Money(const ObjectRef& object, const char* member) { return vb::CCur(com::Get(object, member)); }

bool Flag(const ObjectRef& object, const char* path) { return vb::CBool(com::GetPath(object, path)); }

// Reads the host tender anew on each call, so a test made after a dialog sees what the dialog
// stored there.
bool NoAccountNumber() { return vb::CStr(com::Get(gobjTender, "AccountNumber")).empty(); }

// Opens a verification dialog: SetData with the three values by reference,
// then a modal show.
void ShowDialog(const char* form, Variant first, Variant second, Variant third) {
    // The by-reference arguments point at this function's own copies of the values, so anything a
    // dialog writes into them is gone on return. Callers therefore read the outcome from
    // gobjTender or the session's Status.
    const ObjectRef dialog = com::CreateObject(form);
    com::Call(dialog, "SetData", Variant::ByRef(first), Variant::ByRef(second), Variant::ByRef(third));
    // Control comes back only when the dialog is closed, which is what lets callers test the
    // tender on their next line.
    com::Call(dialog, "Show", 1);
}

void ShowCardDialog(const std::string& tenderText, const std::string& caption) {
    ShowDialog(kCardVerificationForm, Variant(tenderText), Variant(Money(gobjTender, "AmountIn")), Variant(caption));
}

// Puts `amount` into the amount cell in the currency format and writes the
// cell back as the tender's AmountIn: the text for a sale, minus its value
// for a refund (a refund's cut amount goes to AmountIn, as the original did).
void CutAmount(forms::Grid& grid, std::int32_t row, Currency amount) {
    // The cell is formatted first and then read back, so the host receives the amount as
    // displayed. With a two-decimal format, 12.346 is shown and passed on as 12.35.
    grid.TextMatrix(row, 2, vb::FormatCurrency(Variant(amount)));
    const std::string cell = grid.TextMatrix(row, 2);
    if (gblnRefund) {
        // The formatted text has to become a number before its sign can change: a cell showing
        // 25.00 gives an AmountIn of -25.00.
        com::Let(gobjTender, "AmountIn", Variant(-vb::CCur(Variant(cell))));
    } else {
        com::Let(gobjTender, "AmountIn", cell);
    }
}

// The entry's cash-back forced to 0 for a tender authorised later without
// cash-back, and the tender made ready for that authorisation.
void NoCashBack() {
    // The add-in's entry is zeroed first and then used as the source for the host's
    // CashBackAmount, so both hold the same figure.
    const auto entry = TenderEntryOf(gobjTender);
    entry->curCashBack = Currency();
    com::Let(gobjTender, "EDCProcessed", false);
    MarkValidated(gobjTender);
    if (NewerHost()) com::Let(gobjTender, "CashBackAmount", Variant(entry->curCashBack));
}

// A card entry the dialog gave an account number: validated, no cash-back
// on the newer host, and processed.
void AcceptCardEntry() {
    MarkValidated(gobjTender);
    if (NewerHost()) com::Let(gobjTender, "CashBackAmount", Variant(Currency()));
    com::Let(gobjTender, "EDCProcessed", true);
}

} // namespace

void frmTender::WithdrawCardEntry(std::int32_t row) {
    // AmountIn is copied before Reset runs, so the copy does not depend on what Reset does to the
    // amounts. Totals are not refreshed here because VerifyECCashCard still has its own entry to
    // clear first.
    com::Let(gobjTender, "AmountOut", com::Get(gobjTender, "AmountIn"));
    com::Let(gobjTender, "EDCProcessed", false);
    com::Call(gobjTender, "Reset");
    ClearAmount(row);
}

void frmTender::RejectEntry(std::int32_t row) {
    com::Let(gobjTender, "AmountOut", com::Get(gobjTender, "AmountIn"));
    com::Call(gobjTender, "Reset");
    ClearAmount(row);
    // Nothing is being typed any more, so the pending amount is zero. This comes last so that the
    // labels are worked out from the tender after its reset.
    ShowTotals(Currency());
}

std::int16_t frmTender::VerificationId() {
    // CInt raises an overflow for a key outside -32768 to 32767. VerifyCheck and VerifyOther call
    // this inside their try blocks, so such a key ends as a reported error and a refused entry.
    return vb::CInt(NewerHost() ? com::GetPath(gobjTender, "Descriptor.Key") : com::Get(gobjTender, "Key"));
}

bool frmTender::CheckOverTendering(std::int32_t row) {
    (void)row;
    try {
        const ObjectRef sale = Sale();
        // The sale's totals are compared, not the row's amount, so the entry must already be on
        // the host tender. Reaching the due exactly is allowed: with 50.00 due, 50.00 tendered
        // passes and 50.01 does not.
        if (!Flag(gobjTender, "Descriptor.PreventOverTendering") ||
            Money(sale, "TotalTendered") <= Money(sale, "totaldue")) {
            return true;
        }
        // The tender type only selects the wording. A type not listed is refused without a
        // message, and the tender and its grid row are left as they are for the caller to deal
        // with.
        switch (vb::CLng(com::GetPath(gobjTender, "Descriptor.TenderType"))) {
            case 0:
            case 1:
            case 2:
            case 6:
            case 8: msgResponse("This tender type cannot exceed amount due.", 0); break;
            case 3:
            case 7: msgResponse("Over tendering on credit cards is not allowed.", 0); break;
            case 4: msgResponse("Over tendering on Store Account is not allowed.", 0); break;
            case 9: msgResponse("Over tendering on debit cards is not allowed.", 0); break;
            default: break;
        }
        return false;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return false;
    }
}

std::int16_t frmTender::FindVerificationType(std::int16_t id) {
    try {
        const ObjectRef command(gcmdGetVerificationType);
        // The command is shared and prepared once, so the parameter must be set before every
        // Execute or the previous tender's identifier would be looked up again.
        com::Let(com::Get(command, "Parameters", "currID").GetObject(), "Value", Variant(id));
        const ObjectRef rows = com::Call(command, "Execute").GetObject();
        // A tender without a row yields 0, which VerifyCheck and VerifyOther take to mean that no
        // account number is needed.
        if (vb::CBool(com::Get(rows, "EOF"))) return 0;
        return vb::CInt(com::ValueOf(com::Get(rows, "Fields", "VerificationType")));
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return 0;
    }
}

bool frmTender::VerifyCheck(std::int32_t row) {
    try {
        const std::int16_t kind = FindVerificationType(VerificationId());
        if (kind == 1 || kind == 2) {
            ShowDialog(kCheckVerificationForm, Variant(kind), Variant(mstrTenderDescription),
                       Variant(Money(gobjTender, "AmountIn")));
        }
        // Any kind but 0 needs an account number, including kinds for which no dialog was opened
        // above. In a refund the entry stands without one, but it returns before MarkValidated.
        if (kind != 0 && NoAccountNumber()) {
            if (gblnRefund) return true;
            RejectEntry(row);
            return false;
        }
        MarkValidated(gobjTender);
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return false;
    }
}

bool frmTender::VerifyCreditCard(std::int32_t row) {
    try {
        // Without VerifyViaEDC the card is verified here through the dialog. With it, no dialog
        // opens and only the cash-back is settled at this point.
        if (!Flag(gobjTender, "Descriptor.VerifyViaEDC")) {
            mstrTenderDescription = "Credit Card Verification";
            ShowCardDialog(mstrTenderDescription, "");
            if (NoAccountNumber()) {
                WithdrawCardEntry(row);
                ShowTotals(Currency());
                return false;
            }
            AcceptCardEntry();
            return true;
        }
        // A negative AmountIn never carries cash-back: -20.00 goes through NoCashBack even when
        // cash-back is on. With cash-back on and an amount of zero or more, the tender is left
        // untouched here.
        if (!CashBackOn() || Money(gobjTender, "AmountIn") < Currency()) NoCashBack();
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return false;
    }
}

bool frmTender::VerifyAccount(Currency amount, std::int32_t row) {
    try {
        const ObjectRef customer = com::Get(Sale(), "Customer").GetObject();
        if (!vb::CBool(com::Get(customer, "Loaded"))) {
            // The entry is withdrawn before the message appears, so the grid and totals already
            // show the rejected state while the cashier reads it.
            RejectEntry(row);
            msgResponse("An account tender requires that a customer be selected.", 0);
            return false;
        }
        if (!vb::CBool(com::Get(customer, "HasChargeAccount"))) {
            RejectEntry(row);
            msgResponse("An Account tender is Invalid because customer does not have an Account", 0);
            return false;
        }
        // From here on the parameter holds the credit still available: a limit of 500.00 with a
        // previous balance of 420.00 leaves 80.00.
        amount = Money(customer, "CreditLimit") - Money(customer, "PreviousAccountBalance");
        if (Money(gobjTender, "AmountIn") > amount) {
            msgResponse("An account tender will be modified because the customer's credit limit has been exceeded", 0);
            com::Let(gobjTender, "AmountOut", com::Get(gobjTender, "AmountIn"));
            com::Call(gobjTender, "Reset");
            // Answers False although a reduced amount stays on the tender, so False does not mean
            // an empty row here. With 80.00 available, an entry of 100.00 leaves 80.00 in both the
            // cell and AmountIn, not yet marked validated.
            CutAmount(grdTenderType, row, amount);
            ShowTotals(Currency());
            return false;
        }
        MarkValidated(gobjTender);
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return false;
    }
}

bool frmTender::VerifyECCashCard(std::int32_t row) {
    try {
        ShowCardDialog(mstrTenderDescription, "");
        if (NoAccountNumber()) {
            WithdrawCardEntry(row);
            // WithdrawCardEntry touches only the host tender and the grid, so the add-in's own
            // cash-back and approval code are cleared here, before the totals are refreshed.
            const auto entry = TenderEntryOf(gobjTender);
            entry->curCashBack = Currency();
            entry->strApprovalCode.clear();
            ShowTotals(Currency());
            return false;
        }
        AcceptCardEntry();
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return false;
    }
}

bool frmTender::VerifyDebitCard(std::int32_t row) {
    try {
        if (gintEDCSoftware != 5) {
            msgResponse(
                "Dozez Ezezezedud has not been configured to process debit cards.\r\n"
                "See the Dozez Ezezezedud Getting Started Guide or Dozez Ezezezedud Administrator Online Help for "
                "information about processing debit card transactions.",
                0);
            RejectEntry(row);
            return false;
        }
        // Accepted whatever the dialog did: the OK handling authorises the card.
        ShowCardDialog(mstrTenderDescription, "Debit Card Verification");
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return false;
    }
}

bool frmTender::VerifyOther(std::int32_t row) {
    try {
        const std::int16_t kind = FindVerificationType(VerificationId());
        if (kind == 1) msgResponse("Check verification failed.", 0);
        // No dialog is opened in this check, so the account number must already be on the tender.
        // Kinds 0 and 2 pass without one; a kind of 3, for example, is rejected.
        if (kind != 0 && kind != 2 && NoAccountNumber()) {
            RejectEntry(row);
            return false;
        }
        MarkValidated(gobjTender);
        if (Flag(gobjTender, "Descriptor.VerifyViaEDC") && (!CashBackOn() || Money(gobjTender, "AmountIn") < Currency())) {
            NoCashBack();
        }
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return false;
    }
}

bool frmTender::VerifyVoucher(std::int32_t row) {
    try {
        // The host's status code for a voucher that does not cover the amount depends on the host
        // generation. It decides below both whether the amount is cut and whether the dialog is
        // shown again.
        const std::int32_t insufficient = NewerHost() ? 334 : 332;
        const ObjectRef status = com::Get(gobjSession, "Status").GetObject();
        std::string voucherText;
        for (;;) {
            // Clearing before each round keeps a code left from the previous dialog from being
            // taken as the result of this one.
            com::Call(status, "Clear");
            const bool hasNumber = !vb::CStr(com::Get(gobjTender, "VoucherNumber")).empty();
            ShowDialog(kVoucherVerificationForm, Variant(mstrTenderDescription), Variant(Money(gobjTender, "AmountIn")),
                       Variant(hasNumber ? voucherText : std::string()));
            // Both amounts at zero mean the tender holds nothing to take back, so emptying the
            // cell is enough.
            if (Money(gobjTender, "AmountIn") == Currency() && Money(gobjTender, "AmountOut") == Currency()) {
                ClearAmount(row);
                return false;
            }
            if (vb::CStr(com::Get(gobjTender, "VoucherNumber")).empty()) {
                com::Let(gobjTender, "AmountOut", com::Get(gobjTender, "AmountIn"));
                ClearAmount(row);
                com::Call(gobjTender, "Reset");
                com::Call(status, "Clear");
                // The voucher that was to help finish the sale is gone, so finishing is called off
                // before the totals are refreshed.
                mblnFinishTender = false;
                ShowTotals(Currency());
                return false;
            }
            if (vb::CLng(com::Get(status, "Code")) == insufficient) {
                // The number is saved before Reset so that the next round can offer it to the
                // dialog again.
                voucherText = vb::CStr(com::Get(gobjTender, "VoucherNumber"));
                com::Let(gobjTender, "AmountOut", com::Get(gobjTender, "AmountIn"));
                com::Call(gobjTender, "Reset");
                // Parameter1 supplies the amount to cut to. If 50.00 was entered and it holds
                // 30.00, the cell and AmountIn become 30.00 and the next dialog opens with that.
                CutAmount(grdTenderType, row, vb::CCur(com::Get(status, "Parameter1")));
                if (mblnFinishTender && Money(Sale(), "Balance") <= Currency()) mblnFinishTender = false;
                ShowTotals(Currency());
            } else {
                MarkValidated(gobjTender);
                com::Call(status, "Clear");
            }
            // The accepting branch has just cleared the status, so the loop ends there. After a
            // cut the code still stands, and the voucher is verified again with the lower amount.
            if (vb::CLng(com::Get(status, "Code")) != insufficient) return true;
        }
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return false;
    }
}

bool frmTender::CreateNewEntry(std::int32_t row) {
    try {
        // Having nothing to add counts as success; False is answered only after an error.
        if (!NewerHost() || !Flag(gobjTender, "Descriptor.AllowMultipleEntries")) return true;
        const ObjectRef tenders = com::Get(Sale(), "Tenders").GetObject();
        // The host tender is added before the grid is touched, so if the host raises, no row is
        // left without a tender behind it.
        const ObjectRef added =
            com::Call(tenders, "Add", com::Get(gobjTender, "Descriptor"), com::Get(gobjTender, "Key")).GetObject();
        forms::Grid& g = grdTenderType;
        g.AddItem("", row + 1);
        g.CellBackColor(row + 1, 1, row + 1, 2, kLightGrey);
        const std::string key = vb::CStr(com::Get(added, "Key"));
        g.TextMatrix(row + 1, 0, key);
        g.TextMatrix(row + 1, 1, vb::CStr(com::GetPath(added, "Descriptor.Description")));
        // The selection goes back to the amount cell of the row just entered, not to the new grey
        // row.
        g.Row(row);
        g.Col(2);
        FocusGrid();
        // The entry is filed under the key read back from the added tender, the same one stored in
        // the new row's hidden column.
        AddTenderEntry(key);
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return false;
    }
}

} // namespace vx::eft
