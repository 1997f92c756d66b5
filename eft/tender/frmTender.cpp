// frmTender.cpp - the tender screen: load, OK with the card authorisations
// and voids, Cancel, Calculator and Help; the tender grid and its
// notifications; the totals and the writing of entered amounts.
#include "eft/tender/frmTender.h"

#include <array>
#include <cmath>

#include "eft/EftModule.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsLog.h"
#include "eft/data/modSessionStartup.h"
#include "eft/tender/TenderState.h"
#include "eft/tender/TrackCard.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Keys.h"
#include "platform/forms/Metrics.h"
#include "platform/forms/StartUpPosition.h"
#include "platform/forms/MsgBox.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

using vb::Currency;
using vb::ObjectRef;
using vb::Variant;

// Grid column kinds and alignments, with the grid's own values.
constexpr int flexDTLong = 3;
constexpr int flexDTCurrency = 6;
constexpr int flexDTString = 8;
constexpr int flexAlignLeftCenter = 1;
constexpr int flexAlignRightCenter = 7;

// Colour values here keep red in the lowest byte and blue in the highest, so 0x0000FF is red and
// 0xFF0000 would be blue.
constexpr std::int32_t kLightGrey = 0xE0E0E0;  // red, green and blue 224
constexpr std::int32_t kPureRed = 0x0000FF;
constexpr std::int32_t kPureGreen = 0x00FF00;
constexpr int kFoodStampTender = 6;
// RunAfterEdit and InvokeEFT end quietly on this number, so a step that has already told the
// cashier can raise it to unwind without a second message.
constexpr int kErrorAlreadyShown = 400;

const char* const kUnreadCardMessage =
    "The card number and expiry date could not be read from the card's track. The tender is refused and its "
    "approval reversed.";
const char* const kVoidQuestion = "Warning : Approved Transaction was not successfully voided.  Do you wish to try again?";

// Asks the session again on each call instead of holding the transaction, so a caller works on the
// one the session has at that moment.
ObjectRef Sale() { return com::Get(gobjSession, "Transaction").GetObject(); }

// A grid row number doubles as the host's 1-based tender index: row 0 is the heading, row 1 is
// item 1. FillTenderGrid lays the rows out in that order, so sorting or moving rows would send
// amounts to the wrong tender.
ObjectRef TenderAt(std::int32_t row) {
    return com::Get(com::Get(Sale(), "Tenders").GetObject(), "Item", row).GetObject();
}

Currency Money(const ObjectRef& object, const char* member) { return vb::CCur(com::Get(object, member)); }

std::int32_t TenderType(const ObjectRef& tender) { return vb::CLng(com::GetPath(tender, "Descriptor.TenderType")); }

// Units of the tender's currency for one unit of the sale's currency. ShowTotals and the amount
// setters multiply by it: 100.00 due at a rate of 1.5 is 150.00 in the tender's currency.
double RateOf(const ObjectRef& tender) {
    return vb::CDbl(com::GetPath(tender, "Descriptor.CurrencyDescriptor.ExchangeRate"));
}

// The result is in the sale's currency and keeps its sign: a refund of 20.00 with nothing tendered
// gives -20.00, which is why the refund branches take its absolute value before writing AmountOut.
Currency RemainingDue() {
    const ObjectRef sale = Sale();
    return Money(sale, "totaldue") - Money(sale, "TotalTendered");
}

bool IsNumber(const std::string& text) { return vb::IsNumeric(Variant(text)); }

// The host keeps every amount of a sale as a double, exact to the currency's
// ten-thousandths up to 2^53 of them; a larger tender (or one beyond what a
// Currency holds) would be stored wrong and give an absurd change.
constexpr double kLargestStoredAmount = 900719925474.0991;
// Cut to two decimals, not rounded up, so the limit quoted to the cashier does not exceed the one
// tested.
constexpr const char* kLargestStoredAmountText = "900,719,925,474.09";

// Text with no leading number reads as 0 and passes, so callers test IsNumber first. The absolute
// value applies the same bound to negative amounts.
bool HostCanStore(const std::string& text) {
    const double value = vb::Val(text);
    return std::isfinite(value) && std::fabs(value) <= kLargestStoredAmount;
}

// The amount the tender carries for this sale: AmountIn, or AmountOut for a
// refund.
Currency OwnAmount(const ObjectRef& tender) { return Money(tender, gblnRefund ? "AmountOut" : "AmountIn"); }

// A card tender already approved by this screen (the void candidates).
bool Approved(const ObjectRef& tender) {
    const std::int32_t type = TenderType(tender);
    return (type == 3 || type == 0) && vb::CBool(com::GetPath(tender, "Descriptor.VerifyViaEDC")) &&
           vb::CBool(com::Get(tender, "EDCProcessed")) && OwnAmount(tender) != Currency();
}

// A card tender still waiting for its electronic authorisation.
bool NeedsAuthorisation(const ObjectRef& tender) {
    const std::int32_t type = TenderType(tender);
    // Type 9 goes out for authorisation only while gintEDCSoftware is 5; with another value RunOK
    // passes over such a line.
    const bool card = type == 3 || type == 0 || (type == 9 && gintEDCSoftware == 5);
    // The EDCProcessed test keeps an approved card from being charged again when OK is pressed a
    // second time after another line was refused. A line without an amount is skipped.
    return card && vb::CBool(com::GetPath(tender, "Descriptor.VerifyViaEDC")) &&
           !vb::CBool(com::Get(tender, "EDCProcessed")) && OwnAmount(tender) != Currency();
}

// The argument 1 asks for a modal show, so the call comes back when the dialog is done and the
// next statement can read what it left behind.
void ShowModally(const ObjectRef& form) { com::Call(form, "Show", 1); }

com::ClassInfo DescribeScreen() {
    return DescribeForm<frmTender>(kTenderScreenProgId, "{9E445BF0-CE01-4308-854E-12C8F8158A46}");
}

VX_EFT_CLASS(DescribeScreen);

} // namespace

frmTender::frmTender() : forms::Form("frmTender") {}

const com::MemberTable& frmTender::Members() {
    static const com::MemberTable table = com::MemberTableBuilder<frmTender>("frmTender").Build();
    return table;
}

void frmTender::Design() {
    // Centred on the till's screen: the heading over the grid, the totals
    // frame and the food-stamp line beneath it, the buttons in a row.
    constexpr int kWidth = 6960;
    constexpr int kHeight = 6480;
    Caption("Tender");
    forms::SetStartUpPosition(*this, forms::vbStartUpScreen);
    Move((forms::metrics::PixelsToTwips(forms::metrics::kScreenWidthPixels) - kWidth) / 2,
         (forms::metrics::PixelsToTwips(forms::metrics::kScreenHeightPixels) - kHeight) / 2, kWidth, kHeight);
    Label1.Caption("&Tender Information:");
    Label1.Move(120, 120, 3000, 255);
    grdTenderType.Move(120, 420, 6600, 3000);
    fraTenderBottom.Move(120, 3540, 6600, 1440);
    lblDueHeading.Caption("Total Due:");
    lblTenderedHeading.Caption("Total Tendered:");
    lblBalanceHeading.Caption("Balance :");
    const std::array<std::array<forms::Label*, 2>, 3> totals{{
        {&lblDueHeading, &lblTotalDue},
        {&lblTenderedHeading, &lblTotalTendered},
        {&lblBalanceHeading, &lblBalance},
    }};
    // The frame becomes the container before the move because the positions count from its corner.
    // The rows start at 300, 660 and 1020 twips, and the last ends at 1275 within the frame's
    // 1440.
    for (std::size_t i = 0; i < totals.size(); ++i) {
        const int top = 300 + static_cast<int>(i) * 360;
        totals[i][0]->Container(&fraTenderBottom);
        totals[i][0]->Move(240, top, 2400, 255);
        totals[i][1]->Container(&fraTenderBottom);
        totals[i][1]->Move(2760, top, 3600, 255);
    }
    lblMaxFoodStamp.Caption("&Maximum FoodStamp Allowed:");
    lblMaxFoodStamp.Move(120, 5070, 6600, 255);
    lblMaxFoodStamp.Visible(false);
    cmdCalculator.Caption("&Calculator");
    cmdCalculator.Move(120, 5520, 1215, 375);
    cmdOK.Caption("OK");
    cmdOK.Move(2835, 5520, 1215, 375);
    cmdCancel.Caption("Cancel");
    cmdCancel.Move(4170, 5520, 1215, 375);
    cmdHelp.Caption("&Help");
    cmdHelp.Move(5505, 5520, 1215, 375);
    // Editing is switched on for the whole grid; grdTenderType_BeforeEdit then narrows it to the
    // amount column.
    grdTenderType.Editable(forms::flexEDKbdMouse);

    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    cmdCalculator.Click = [this] { cmdCalculator_Click(); };
    cmdHelp.Click = [this] { cmdHelp_Click(); };
    grdTenderType.BeforeEdit = [this](int Row, int Col, int& Cancel) { grdTenderType_BeforeEdit(Row, Col, Cancel); };
    grdTenderType.ChangeEdit = [this] { grdTenderType_ChangeEdit(); };
    grdTenderType.KeyPressEdit = [this](int Row, int Col, int& KeyAscii) {
        grdTenderType_KeyPressEdit(Row, Col, KeyAscii);
    };
    grdTenderType.AfterEdit = [this](int Row, int Col) { grdTenderType_AfterEdit(Row, Col); };
    grdTenderType.KeyDown = [this](int& KeyCode, int Shift) { grdTenderType_KeyDown(KeyCode, Shift); };
    grdTenderType.RowColChange = [this] { grdTenderType_RowColChange(); };
}

// --- Load ------------------------------------------------------------------------

void frmTender::Form_Load() {
    try {
        const ObjectRef sale = Sale();
        mcurMaxFoodStamps = Money(sale, "MaximumFoodStampsAllowed");
        // The default tender stands in until a row is chosen, because ShowTotals needs a tender to
        // take the exchange rate from.
        gobjTender = com::Get(sale, "TenderDefault").GetObject();
        // The sign of the total due decides sale or refund for the whole screen. It has to be
        // known before FillTenderGrid, which reads AmountOut for a refund and AmountIn for a sale.
        gblnRefund = Money(sale, "totaldue") < Currency();
        if (mcurMaxFoodStamps > Currency()) {
            lblMaxFoodStamp.Visible(true);
            lblMaxFoodStamp.Caption(lblMaxFoodStamp.Caption() + vb::FormatCurrency(Variant(mcurMaxFoodStamps)));
        }
        lblTotalDue.Caption(vb::CStr(com::Get(sale, "totaldue")));
        lblTotalTendered.Caption(vb::CStr(com::Get(sale, "TotalTendered")));
        lblBalance.Caption(vb::CStr(com::Get(sale, "Balance")));
        lblBalance.Caption(vb::CStr(vb::Abs(com::Get(sale, "Balance"))));
        // Replaces the raw figures just set with formatted ones at the default tender's rate, and
        // enables or disables OK to match. Zero means that no amount is being typed.
        ShowTotals(Currency());
        Caption(vb::CStr(com::GetPath(gobjSession, "Configuration.StoreName")) + " - " + kTitleProduct);
        mblnFinishTender = false;
        FormatTenderGrid();
        FillTenderGrid();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// --- OK ------------------------------------------------------------------------------

void frmTender::cmdOK_Click() { RunOK(); }

// Walks the tenders from the top and sends out each card line that still needs authorisation. The
// first refusal ends the walk and, if the cashier agrees, the approvals above it are voided;
// posting is reached when no line is refused. Approved lines keep their flag, so a later OK takes
// up the work at the first line still open.
void frmTender::RunOK() {
    try {
        const std::int32_t rows = grdTenderType.Rows();
        for (std::int32_t r = 1; r <= rows - 1; ++r) {
            gobjTender = TenderAt(r);
            if (!NeedsAuthorisation(gobjTender)) continue;

            if (CashBackOn() && !gblnRefund) {
                const ObjectRef dialog = com::CreateObject(kCashBackForm);
                Variant amount{Currency()};
                com::Call(dialog, "SetData", Variant::ByRef(amount));
                ShowModally(dialog);
            }
            com::Let(gobjTender, "EDCProcessed", false);
            MarkValidated(gobjTender);
            if (NewerHost()) com::Let(gobjTender, "CashBackAmount", Variant(Currency()));

            // The figure sent comes from the tender's entry, not from the variable handed to the
            // dialog. When the dialog was not shown, it is whatever the entry already holds.
            const Currency cashBack = TenderEntryOf(gobjTender)->curCashBack;
            // The sign tells a refund from a sale: a refund of 20.00 is sent as -20.00, a sale of
            // 20.00 as 20.00. Both kinds of void below turn it round.
            const Currency amount = gblnRefund ? -Money(gobjTender, "AmountOut") : Money(gobjTender, "AmountIn");
            bool approved = InvokeEFT(amount, cashBack);
            const HostCard card = approved ? CardForHostLine(gobjTenderOutRecord->Pan, gobjTenderOutRecord->Expiry)
                                           : HostCard{};
            if (approved && !card.read) {
                // The line cannot carry this card: the tender is refused
                // before posting and its approval reversed.
                gobjTender = TenderAt(r);
                ReverseUnreadCard(amount, cashBack);
                // From here the line is handled like a declined one: it is emptied and the earlier
                // approvals can be voided. Its own approval has already been dealt with.
                approved = false;
            }
            if (approved) {
                // gobjTender is shared, and code run during the authorisation can point it
                // elsewhere, so the line is fetched again by its row before anything is written to
                // it.
                gobjTender = TenderAt(r);
                const auto entry = TenderEntryOf(gobjTender);
                // The cash-back went to the authorisation as a separate figure and joins the
                // tender only now: a card line of 50.00 with 20.00 cash-back becomes 70.00, and
                // the extra 20.00 counts as tendered.
                if (entry->curCashBack > Currency()) {
                    const char* member = gblnRefund ? "AmountOut" : "AmountIn";
                    com::Let(gobjTender, member, Variant(Money(gobjTender, member) + entry->curCashBack));
                }
                com::Let(gobjTender, "AccountNumber", card.number);
                com::Let(gobjTender, "AccountExpiration", card.expiry);
                entry->strApprovalCode = gobjTenderOutRecord->AuthorisationCode;
                // The host line carries the code too: the host stores it with
                // the posted tender and the sales receipt prints it from there.
                com::Let(gobjTender, "ApprovalCode", entry->strApprovalCode);
                MarkValidated(gobjTender);
                // With this flag set NeedsAuthorisation skips the line, and Approved counts a type
                // 0 or 3 line among those to void if a later one is refused.
                com::Let(gobjTender, "EDCProcessed", true);
                continue;
            }

            // Refused: the line goes back to the cashier and the approvals
            // above it may be voided.
            gobjTender = TenderAt(r);
            CancelTenderLine(gobjTender, true);
            ClearAmount(r);
            grdTenderType.Row(r);
            grdTenderType.Col(2);
            FocusGrid();
            ShowTotals(Currency());
            // Otherwise the next edit would still act as a "+" entry, ignoring the typed amount
            // and filling in the whole remainder.
            mblnFinishTender = false;

            bool anyApproved = false;
            // The walk goes downwards and stopped at row r, so the approvals to look for are in
            // the rows above it.
            for (std::int32_t j = 1; j <= r - 1 && !anyApproved; ++j) anyApproved = Approved(TenderAt(j));
            if (!anyApproved) return;
            // Cancel keeps the earlier approvals and leaves the screen open, so the cashier can
            // cover the refused part with another tender and press OK again.
            if (forms::MsgBox(kVoidQuestion, forms::vbRetryCancel, "Vx Tender") != forms::vbRetry) return;

            for (std::int32_t j = 1; j <= r - 1; ++j) {
                if (!Approved(TenderAt(j))) continue;
                // Repeats the void of one line until it succeeds or the cashier gives up. Each
                // attempt builds a new record from the host line, because InvokeEFT may replace
                // the shared record with what the call left there.
                for (;;) {
                    const ObjectRef tender = TenderAt(j);
                    gobjTenderOutRecord = vb::MakeObject<OutRecord>();
                    gobjTenderOutRecord->Pan = vb::CStr(com::Get(tender, "AccountNumber"));
                    gobjTenderOutRecord->Expiry = vb::CStr(com::Get(tender, "AccountExpiration"));
                    // Makes InvokeEFT call PreRecorded and keep the record prepared here; without
                    // it an empty record would take its place and the card details would be lost.
                    gflagPreRecorded = true;
                    // Every void passes the refused tender's cash-back, as the
                    // original did.
                    const Currency voidAmount = gblnRefund ? Money(tender, "AmountOut") : -Money(tender, "AmountIn");
                    // The void carries the opposite sign of the authorisation: a sale line of
                    // 50.00 goes out as -50.00, while a refund of 50.00, authorised as -50.00,
                    // goes out as 50.00.
                    const bool voided = InvokeEFT(voidAmount, cashBack);
                    // Cleared straight after the call, so that the next authorisation starts with
                    // an empty record. InvokeEFT turns host errors into False, so this line is
                    // reached after those too.
                    gflagPreRecorded = false;
                    if (voided) {
                        gobjTender = TenderAt(j);
                        com::Let(gobjTender, "EDCProcessed", false);
                        CancelTenderLine(gobjTender);
                        ShowTotals(Currency());
                        const auto entry = TenderEntryOf(gobjTender);
                        // The entry outlives the void. The posting screen writes approval codes
                        // from these entries, and a later approval of this line would add a
                        // leftover cash-back to its amount.
                        entry->curCashBack = Currency();
                        entry->strApprovalCode.clear();
                        ClearAmount(j);
                        com::Let(gobjTender, "EDCProcessed", false);
                        break;
                    }
                    // Giving up here also leaves the approved lines further down, above row r, as
                    // they are; the lines voided so far stay voided.
                    if (forms::MsgBox(kVoidQuestion, forms::vbRetryCancel, "Vx Tender") != forms::vbRetry) return;
                }
            }
            // Even when all voids succeed the sale is not posted: the emptied lines go back to the
            // cashier.
            return;
        }

        const ObjectRef posting = com::CreateObject(kPostingForm);
        ShowModally(posting);
        // The posting screen's Close has by now released gobjSession and the tender globals, so no
        // step that calls Sale() may be added after the modal show.
        forms::Unload(*this);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// Takes the amount with the sign it was authorised with and sends it back negated: 50.00 is
// reversed as -50.00, a refund's -50.00 as 50.00. If the cashier stops retrying it simply returns,
// and RunOK refuses the line all the same.
void frmTender::ReverseUnreadCard(Currency amount, Currency cashBack) {
    msgResponse(kUnreadCardMessage, 0);
    if (gobjLog) gobjLog->AppendNL("Tender refused: the card number and expiry could not be read from its track");
    // The void is given the card as the authorisation left it in its record.
    const std::string pan = gobjTenderOutRecord->Pan;
    const std::string expiry = gobjTenderOutRecord->Expiry;
    for (;;) {
        // A failed attempt may leave other values in the shared record, so each try starts from a
        // new one filled from the two copies taken before the loop.
        gobjTenderOutRecord = vb::MakeObject<OutRecord>();
        gobjTenderOutRecord->Pan = pan;
        gobjTenderOutRecord->Expiry = expiry;
        gflagPreRecorded = true;
        const bool voided = InvokeEFT(-amount, cashBack);
        gflagPreRecorded = false;
        if (voided) return;
        if (forms::MsgBox(kVoidQuestion, forms::vbRetryCancel, "Vx Tender") != forms::vbRetry) return;
    }
}

// False stands for a decline as well as for an error, which is reported here, so callers need a
// single refusal path. gflagPreRecorded selects the method and whether the caller's record is
// used.
bool frmTender::InvokeEFT(Currency amount, Currency cashBack) {
    bool approved = false;
    try {
        gobjCardAuth = com::CreateObject(kCardAuthProgId);
        if (!gflagPreRecorded) gobjTenderOutRecord = vb::MakeObject<OutRecord>();
        // The arguments are references into these locals, which must live until the call returns.
        // Changes to the amount, the cash-back or the flag are dropped; the record alone is taken
        // back.
        Variant cAmount(amount), cCash(cashBack), flag(true);
        Variant record{ObjectRef(gobjTenderOutRecord)};
        std::array<Variant, 4> args{Variant::ByRef(cAmount), Variant::ByRef(record), Variant::ByRef(cCash),
                                    Variant::ByRef(flag)};
        approved = vb::CBool(com::InvokeByName(gobjCardAuth, gflagPreRecorded ? "PreRecorded" : "Automatic",
                                               vb::InvokeKind::Method, args));
        // The record is passed by reference: keep what the call left there.
        if (auto kept = vb::Ref<OutRecord>::From(record.GetObject())) gobjTenderOutRecord = kept;
    } catch (const vb::VbError& e) {
        if (e.Number() != kErrorAlreadyShown) msgError(e, "", 0);
        approved = false;
    }
    // Reached after success and after a host error alike, so each authorisation or void works with
    // a newly created object.
    gobjCardAuth.Reset();
    return approved;
}

// --- Cancel, Calculator, Help ------------------------------------------------------

void frmTender::cmdCancel_Click() {
    try {
        if (gcolTenderEntries) {
            // The collection is released inside the walk, so one without
            // entries stays in place, as the original did.
            const std::vector<Variant> items = gcolTenderEntries->NewEnum();
            // The list is held separately from the collection, so releasing the collection on the
            // first pass does not disturb the walk. gobjTenderEntry ends up on the last entry.
            for (const Variant& item : items) {
                gobjTenderEntry = vb::Ref<clsRMSTenderReadOnlyData>::From(item.GetObject());
                gcolTenderEntries.Reset();
            }
        }
        forms::Unload(*this);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmTender::cmdCalculator_Click() {
    try {
        const std::int32_t row = grdTenderType.Row();
        // Makes the selected row the current tender before the calculator opens; after it closes,
        // the cell is refilled from that tender's AmountIn.
        gobjTender = TenderAt(row);
        const ObjectRef calculator = com::CreateObject(kCalculatorForm);
        ShowModally(calculator);
        grdTenderType.TextMatrix(row, 2, vb::CStr(com::Get(gobjTender, "AmountIn")));
        ShowTotals(Currency());
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmTender::cmdHelp_Click() {
    try {
        forms::SendKeys("{F1}");
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// --- The grid ----------------------------------------------------------------------

void frmTender::FormatTenderGrid() {
    try {
        forms::Grid& g = grdTenderType;
        // Leaves just the heading row; FillTenderGrid adds the tender rows afterwards. Column 0 is
        // hidden and holds the tender's key.
        g.Rows(1);
        g.Cols(3);
        g.FixedRows(1);
        g.FixedCols(0);
        g.ColDataType(0, flexDTLong);
        g.ColDataType(1, flexDTString);
        g.ColDataType(2, flexDTCurrency);
        g.ColHidden(0, true);
        g.ColFormat(2, "Currency");
        // The description takes 65 percent of the width: 4290 of the 6600 twips given in Design.
        g.ColWidth(1, static_cast<int>(std::lround(g.Width() * 0.65)));
        g.TextMatrix(0, 1, "Description");
        g.TextMatrix(0, 2, "Amount");
        g.ColAlignment(1, flexAlignLeftCenter);
        g.ColAlignment(2, flexAlignRightCenter);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmTender::FillTenderGrid() {
    // Each step that fails is skipped and the fill goes on, silently.
    auto step = [](auto&& body) {
        try {
            body();
        } catch (const vb::VbError&) {
        }
    };
    // Stays 0 if the host's count cannot be read, and then the row loop below does nothing.
    std::int32_t count = 0;
    step([&] {
        // An existing collection is kept, with the cash-back and approval codes its entries
        // already hold; building it again would lose them.
        if (gcolTenderEntries) return;
        gcolTenderEntries = vb::MakeObject<vb::Collection>();
        const ObjectRef tenders = com::Get(Sale(), "Tenders").GetObject();
        const std::int32_t n = vb::CLng(com::Get(tenders, "Count"));
        for (std::int32_t i = 1; i <= n; ++i) {
            AddTenderEntry(vb::CStr(com::Get(com::Get(tenders, "Item", i).GetObject(), "Key")));
        }
    });
    step([&] {
        count = vb::CLng(com::GetPath(Sale(), "Tenders.Count"));
        // One row more than there are tenders, for the heading: three tenders need four rows.
        grdTenderType.Rows(count + 1);
    });
    step([&] {
        if (count < 1) return;
        grdTenderType.Col(2);
        grdTenderType.Row(1);
        grdTenderType.CellBackColor(1, 1, count, 1, kLightGrey);
    });
    for (std::int32_t r = 1; r <= count; ++r) {
        step([&] { gobjTender = TenderAt(r); });
        step([&] { grdTenderType.TextMatrix(r, 0, vb::CStr(Variant(vb::CInt(com::Get(gobjTender, "Key"))))); });
        step([&] { grdTenderType.TextMatrix(r, 1, vb::CStr(com::GetPath(gobjTender, "Descriptor.Description"))); });
        step([&] {
            const Variant amount = com::Get(gobjTender, gblnRefund ? "AmountOut" : "AmountIn");
            // A zero amount leaves the cell blank instead of showing 0, so unused tenders stand
            // out from used ones.
            if (vb::CCur(amount) != Currency()) grdTenderType.TextMatrix(r, 2, vb::CStr(amount));
        });
    }
    step([&] { ShowTotals(Currency()); });
}

void frmTender::grdTenderType_BeforeEdit(int Row, int Col, int& Cancel) {
    try {
        // The typing handlers work on gobjTender without looking it up, so it must be set to the
        // edited row before the first key arrives.
        gobjTender = TenderAt(Row);
        cmdCalculator.Enabled(vb::CLng(com::GetPath(gobjTender, "Descriptor.Denominations.Count")) > 0);
        if (Col != 2) Cancel = 1;
        ShowTotals(Currency());
    } catch (const vb::VbError& e) {
        // The edit is refused on an error, since the typed amount could otherwise be applied to a
        // tender left over from another row.
        Cancel = 1;
        msgError(e, "", 0);
    }
}

void frmTender::grdTenderType_ChangeEdit() {
    try {
        const std::string text = grdTenderType.EditText();
        // With 15 characters or more the preview stops and the totals stay as last shown; the
        // limit on the amount itself is tested when the edit is committed.
        if (text.size() >= 15) return;
        if (TenderType(gobjTender) == kFoodStampTender) {
            if (Money(Sale(), "TotalTendered") > Currency()) {
                msgResponse("Food Stamp Tenders must be entered first", 0);
                grdTenderType.EditText("");
                DropEdit();
                grdTenderType.Text("");
                DropEdit();
                ShowTotals(Currency());
                return;
            }
            if (IsNumber(text)) {
                Currency pending = vb::CCur(Variant(text));
                // The preview is capped as the commit will be: with 30.00 allowed, typing 45 shows
                // the totals for 30.00.
                if (pending > mcurMaxFoodStamps) pending = mcurMaxFoodStamps;
                // A refund has a negative total due, so the typed amount counts negatively: 20
                // typed against -20.00 brings the balance to zero.
                ShowTotals(gblnRefund ? -pending : pending);
            } else if (text.empty()) {
                ShowTotals(Currency());
            }
            return;
        }
        // The size test comes before the conversion to Currency, which would overflow on a huge
        // number. Text that is neither a number nor empty, such as a lone minus sign, leaves the
        // totals unchanged.
        if (IsNumber(text) && HostCanStore(text)) {
            const Currency pending = vb::CCur(Variant(text));
            ShowTotals(gblnRefund ? -pending : pending);
        } else if (text.empty()) {
            ShowTotals(Currency());
        }
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmTender::grdTenderType_KeyPressEdit(int Row, int Col, int& KeyAscii) {
    try {
        // Typing over an amount takes the tender's earlier amount off at once.
        if (!grdTenderType.Text().empty() && Money(gobjTender, "AmountIn") != Currency()) {
            com::Let(gobjTender, "AmountOut", com::Get(gobjTender, "AmountIn"));
            com::Call(gobjTender, "Reset");
        }
        // Plus is the shortcut for paying all that remains with this tender and completing the
        // sale. The key is swallowed so that the sign does not land in the cell.
        if (KeyAscii != '+') return;
        KeyAscii = 0;
        // Food stamps cannot finish the sale if more remains than is allowed: with 50.00 left and
        // 30.00 allowed the cell is emptied and nothing is completed.
        if (TenderType(gobjTender) == kFoodStampTender && RemainingDue() > mcurMaxFoodStamps) {
            grdTenderType.TextMatrix(Row, 2, "");
            DropEdit();
            return;
        }
        // Must be set before RunAfterEdit, which then skips its checks of the cell text, fills in
        // the remainder and goes on to RunOK. The open edit is dropped, so half-typed text plays
        // no part.
        mblnFinishTender = true;
        DropEdit();
        RunAfterEdit(Row, Col);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmTender::grdTenderType_AfterEdit(int Row, int Col) { RunAfterEdit(Row, Col); }

// Writes the amount to the host first, then checks it for over-tendering and by tender type,
// because the checks look at a line that already carries it. An ordinary entry ends with
// CreateNewEntry, a "+" entry with RunOK.
void frmTender::RunAfterEdit(std::int32_t row, std::int32_t col) {
    try {
        if (!mblnFinishTender && col == 2 && !IsNumber(grdTenderType.TextMatrix(row, 2))) {
            ClearAmount(row);
            return;
        }
        if (!mblnFinishTender && col == 2 && !HostCanStore(grdTenderType.TextMatrix(row, 2))) {
            msgResponse("The tender amount " + vb::Trim(grdTenderType.TextMatrix(row, 2)) +
                            " is more than the host can store (at most " + kLargestStoredAmountText + ").",
                        0);
            ClearAmount(row);
            ShowTotals(Currency());
            return;
        }
        gobjTender = TenderAt(row);
        const double rate = RateOf(gobjTender);
        mstrTenderDescription = vb::CStr(com::GetPath(gobjTender, "Descriptor.Description"));
        const std::int32_t type = TenderType(gobjTender);
        if (type == kFoodStampTender) {
            // False means the remainder was above the food stamp allowance; the cell, the totals
            // and the finish flag have been put back by then.
            if (!SetFoodStampTenderAmount(row, col, rate)) return;
        } else {
            SetTenderAmount(row, col, rate);
        }
        // The amount is already on the host line here, so a refusal has to take it off the line as
        // well as out of the cell and redraw the totals.
        if (!CheckOverTendering(row)) {
            CancelTenderLine(gobjTender);
            ClearAmount(row);
            ShowTotals(Currency());
            mblnFinishTender = false;
            return;
        }
        bool accepted = true;
        // Types 1 and 6 are accepted without a check of their own, and a type not listed passes as
        // it is; the others can refuse the entry.
        switch (type) {
            case 0: accepted = VerifyOther(row); break;
            case 1: MarkValidated(gobjTender); break;
            case 2: accepted = VerifyCheck(row); break;
            case 3: accepted = VerifyCreditCard(row); break;
            case 4: accepted = VerifyAccount(Currency(), row); break;
            case kFoodStampTender: MarkValidated(gobjTender); break;
            case 7: accepted = VerifyECCashCard(row); break;
            case 8: accepted = VerifyVoucher(row); break;
            case 9: accepted = VerifyDebitCard(row); break;
            default: break;
        }
        if (!accepted) {
            mblnFinishTender = false;
            return;
        }
        ShowTotals(Currency());
        if (!mblnFinishTender) CreateNewEntry(row);
        // Ends the row's turn as current tender, so the next ShowTotals falls back on the default
        // tender's rate. It comes before RunOK, which chooses its own tender row by row.
        gobjTender.Reset();
        // Stays the last step because RunOK can post the sale and unload this screen.
        if (mblnFinishTender) RunOK();
    } catch (const vb::VbError& e) {
        if (e.Number() != kErrorAlreadyShown) msgError(e, "", 0);
    }
}

void frmTender::grdTenderType_KeyDown(int& KeyCode, int Shift) {
    (void)Shift;
    if (grdTenderType.Editing()) {
        // Keys in the cell editor belong to it: Enter commits the edit,
        // Esc drops it.
        if (KeyCode == forms::vbKeyReturn) grdTenderType.FinishEditing();
        if (KeyCode == forms::vbKeyEscape) DropEdit();
        return;
    }
    if (KeyCode != forms::vbKeyDelete) return;
    try {
        const std::int32_t row = grdTenderType.Row();
        gobjTender = TenderAt(row);
        // Delete outside the cell editor takes the amount off the host's tender before the cell is
        // emptied, because ShowTotals computes from the host and not from the grid.
        com::Let(gobjTender, "AmountOut", com::Get(gobjTender, "AmountIn"));
        com::Call(gobjTender, "Reset");
        ClearAmount(row);
        ShowTotals(Currency());
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmTender::grdTenderType_RowColChange() {
    try {
        // Moving onto the description sends the cursor on to the amount. If setting the column
        // raises this event again, the column is then 2 and the handler ends.
        if (grdTenderType.Col() == 1) {
            grdTenderType.Col(2);
            FocusGrid();
        }
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// Empties the grid cell alone. The host's tender keeps its amount unless the caller also cancels
// or resets it.
void frmTender::ClearAmount(std::int32_t row) { grdTenderType.TextMatrix(row, 2, ""); }

void frmTender::DropEdit() {
    // Escape closes the grid's editor without committing what was typed.
    if (grdTenderType.Editing()) grdTenderType.HandleKey(forms::vbKeyEscape, 0);
}

void frmTender::FocusGrid() {
    // Setting the focus on a control that cannot take it is an error, which would break off the
    // caller's work, such as the refusal handling in RunOK.
    if (grdTenderType.CanTakeFocus()) grdTenderType.SetFocus();
}

// --- Amounts -----------------------------------------------------------------------

void frmTender::ShowTotals(Currency pending) {
    try {
        const ObjectRef sale = Sale();
        // RunAfterEdit releases the current tender when it is done, so the default one supplies
        // the rate until another row is chosen.
        if (!gobjTender) gobjTender = com::Get(sale, "TenderDefault").GetObject();
        const double rate = RateOf(gobjTender);
        lblTotalDue.Caption(vb::FormatCurrency(Variant(Money(sale, "totaldue").ToDouble() * rate)));
        // Division of doubles by zero would give infinity instead of an error, so the
        // division-by-zero error is raised by hand and reported below.
        if (rate == 0) vb::Raise(11);
        // The host's total is in the sale's currency and the pending amount in the tender's. With
        // 40.00 tendered, 30.00 typed and a rate of 1.5 this is (40 + 20) * 1.5 = 90.00; against
        // 100.00 due, shown as 150.00, the balance is 60.00.
        const double tendered = (Money(sale, "TotalTendered").ToDouble() + pending.ToDouble() / rate) * rate;
        lblTotalTendered.Caption(vb::FormatCurrency(Variant(tendered)));
        // The balance is the difference of the two amounts as shown.
        const Currency balance =
            vb::CCur(Variant(lblTotalDue.Caption())) - vb::CCur(Variant(lblTotalTendered.Caption()));
        lblBalance.Caption(vb::FormatCurrency(Variant(balance)));
        // A balance of exactly zero counts as paid: the heading reads "Change:" and OK is enabled.
        if (vb::CCur(Variant(lblBalance.Caption())) <= Currency()) {
            lblBalanceHeading.Caption("Change:");
            lblBalance.ForeColor(kPureGreen);
            cmdOK.Enabled(true);
        } else {
            lblBalanceHeading.Caption("Balance:");
            lblBalance.ForeColor(kPureRed);
            cmdOK.Enabled(false);
        }
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmTender::SetTenderAmount(std::int32_t row, std::int32_t col, double rate) {
    (void)col;
    if (mblnFinishTender) {
        // The product goes to the host unrounded; the host keeps a currency.
        const double remaining = RemainingDue().ToDouble();
        // A refund's remainder is negative but AmountOut is written as a positive figure: -20.00
        // left at a rate of 1.5 is stored as 30.00.
        const char* member = gblnRefund ? "AmountOut" : "AmountIn";
        com::Let(gobjTender, member, Variant(rate * (gblnRefund ? std::fabs(remaining) : remaining)));
        // The cell is filled from the host's line and not from the product, so it shows what the
        // host kept.
        grdTenderType.TextMatrix(row, 2, vb::CStr(com::Get(gobjTender, member)));
    } else {
        const std::string text = grdTenderType.TextMatrix(row, 2);
        if (IsNumber(text)) com::Let(gobjTender, gblnRefund ? "AmountOut" : "AmountIn", text);
    }
    ShowTotals(Currency());
}

// Returns False in one case, a "+" entry whose remainder is above the allowance, and then writes
// nothing to the host. A typed amount above it is lowered instead of refused.
bool frmTender::SetFoodStampTenderAmount(std::int32_t row, std::int32_t col, double rate) {
    const char* member = gblnRefund ? "AmountOut" : "AmountIn";
    if (mblnFinishTender) {
        const Currency remaining = RemainingDue();
        if (remaining > mcurMaxFoodStamps) {
            grdTenderType.TextMatrix(row, col, "");
            // Turns the entry back into an ordinary one, so that the next amount typed is taken as
            // it stands.
            mblnFinishTender = false;
            ShowTotals(Currency());
            return false;
        }
        const double due = remaining.ToDouble();
        com::Let(gobjTender, member, Variant(rate * (gblnRefund ? std::fabs(due) : due)));
        grdTenderType.TextMatrix(row, 2, vb::CStr(com::Get(gobjTender, member)));
        ShowTotals(Currency());
        return true;
    }
    const std::string text = grdTenderType.TextMatrix(row, 2);
    if (!IsNumber(text)) return true;
    // With 30.00 allowed, 45 typed puts 30.00 in both the cell and the host's line, so the two
    // agree.
    if (vb::CCur(Variant(text)) > mcurMaxFoodStamps) {
        grdTenderType.TextMatrix(row, 2, vb::CStr(Variant(mcurMaxFoodStamps)));
        com::Let(gobjTender, member, Variant(mcurMaxFoodStamps));
    } else {
        com::Let(gobjTender, member, text);
    }
    ShowTotals(Currency());
    return true;
}

} // namespace vx::eft
