// ICVerifyKeptApprovals.cpp - the ICVerify approvals kept until their sale
// is posted, and what the till tells the cashier of one it cannot complete
// (see ICVerifyKeptApprovals.h).
#include "eft/us/ICVerifyKeptApprovals.h"

#include "eft/data/KeptApprovals.h"
#include "eft/data/PreparedCommands.h"
#include "eft/data/clsDatabase.h"
#include "eft/data/modSessionSettings.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/PopupShared.h"
#include "eft/session/TillEvents.h"
#include "eft/session/TillNumbers.h"
#include "eft/shared/ApprovalRule.h"
#include "eft/shared/ExchangeFiles.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/ProviderPopup.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsLog.h"
#include "eft/us/USExchangeShared.h"
#include "eft/us/clsICVerifyConfig.h"
#include "eft/us/clsICVerifyExch.h"
#include "platform/com/Creation.h"
#include "platform/ado/Command.h"
#include "platform/ado/Fields.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MessageQueue.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";
constexpr std::int32_t kLocalMachine = 2;

// How often the void of a refused approval looks for ICVerify's answer.
constexpr std::uint32_t kAnswerPollMs = 250;

// The entry points below that act on approvals or exchange files test this first and leave both
// alone when another provider is active.
bool ICVerifyMode() { return gLocalSettings.gintProgramActivateValue == cActivateUSICVerify; }

// A line is dropped silently when there is no log object, so it can be called at any stage of the
// start.
void Trace(const std::string& line) {
    if (gobjLog) gobjLog->AppendNL(line);
}

// Sales and credit returns are the requests whose approval must be followed by a posted sale. The
// answer to a void is neither, so it is not kept in its turn.
bool IsPayment(std::int16_t type) { return type == SubmitSaleTx || type == SubmitCreditReturnTx; }

// A comma or a line end inside a field would break up the kept record, so such a text must be
// refused before it is written.
bool FitsRecord(const std::string& text) { return text.find_first_of(",\r\n") == std::string::npos; }

// Kept amounts carry a minus for a credit return. The cashier is shown the bare figure: "-12.00"
// becomes "12.00", and an empty text stays empty.
std::string Unsigned(const std::string& amount) {
    return !amount.empty() && amount.front() == '-' ? amount.substr(1) : amount;
}

// A transaction of 0 marks an approval that belongs to no sale, and the sale number is then left
// out of the text.
std::string SaleText(const PendingApproval& a) {
    std::string text = "The card payment of " + Unsigned(a.amount) + " on card " + a.maskedCard;
    if (a.transaction != 0) text += " (sale " + std::to_string(a.transaction) + ")";
    return text;
}

// The reason is placed in the middle of both sentences, so it must read on from "The card payment
// of ...". The log line is written before the message box, so it is there even if the till stops
// while the box is open.
void TellToVoid(const PendingApproval& a, const std::string& why) {
    Trace("----------------- The approval " + a.authCode + " of sale " + std::to_string(a.transaction) + " amount " +
          a.amount + " card " + a.maskedCard + " " + why + ": the cashier is told to void it in ICVerify");
    msgResponse(SaleText(a) + " " + why + ". The till cannot void it without the card: void authorisation " +
                    a.authCode + " in ICVerify.",
                0);
}

// An exchange of the start, held in `holder`: the till's number and its
// request folder (the registry's, else the configuration's), before any card
// transaction has set them.
clsICVerifyExch& StartExchange(vb::ObjectRef& holder) {
    // A TillID of 0 counts as not yet set; a number already set is left as it is.
    if (gCardAuth.TillID == 0) gCardAuth.TillID = static_cast<std::int16_t>(TillRegisterNumber());
    if (!gobjICVerifyConfig) {
        gobjICVerifyConfig = com::CreateObject(kICVerifyConfigProgId);
        com::Call(gobjICVerifyConfig, "Load");
    }
    holder = com::CreateObject(kICVerifyExchProgId);
    // The returned reference points into the object that the caller's holder keeps alive, so the
    // holder must outlive every use of it.
    auto& x = static_cast<clsICVerifyExch&>(*holder.Get());
    if (x.Path.empty()) {
        if (!gobjRegistry) gobjRegistry = vb::MakeObject<clsRegistry>();
        std::string folder;
        gobjRegistry->GetData(kLocalMachine, kAddInKey, kICVerifyRequestDirValue, folder);
        // An empty folder stays empty and gets no backslash, because the caller takes an empty
        // path to mean that there is no folder to clear.
        x.Path = folder.empty() ? folder : WithBackslash(folder);
    }
    // Starts on the common request folder; the caller switches to a scheme's own directory when it
    // needs one.
    x.IndividualDirectory = false;
    x.CardScheme("");
    return x;
}

// The card schemes that have a merchant directory of their own; none when
// the table cannot be read (the failure goes to the log).
std::vector<std::string> MerchantSchemes() {
    // Declared outside the try, so that the schemes read before a failure are still returned and
    // their directories cleared.
    std::vector<std::string> schemes;
    try {
        if (!gobjDatabase || !gobjDatabase->Connection()) return schemes;
        vb::Ref<ado::Command> command = vb::MakeObject<ado::Command>();
        command->SetActiveConnection(gobjDatabase->Connection());
        command->SetCommandType(ado::adCmdText);
        command->SetCommandText("SELECT MerchantCode FROM VxEFT_MerchantDirectories");
        vb::Ref<ado::Recordset> rs = command->Execute();
        for (; rs && !rs->EOF(); rs->MoveNext()) {
            const vb::Variant code = rs->Field(vb::Variant(0));
            if (!vb::IsNull(code)) schemes.push_back(vb::CStr(code));
        }
        if (rs) rs->Close();
    } catch (const vb::VbError& e) {
        Trace("----------------- At the POS start the merchant directories cannot be read: " + e.Description());
    }
    return schemes;
}

} // namespace

// The register number is padded to four digits, so till 7 uses a name starting "ICVerify0007" in
// the data directory and tills sharing that directory keep separate files.
std::string ICVerifyKeptApprovalsName() {
    return gstrDataDirectory + "ICVerify" + vb::Format(vb::Variant(TillRegisterNumber()), "0000") +
           kPendingApprovalExtension;
}

// Writes down an approval as soon as its answer is in, so that a till stopping before the sale is
// posted can find it at the next start. Requests without an answer, and those that are not
// payments, leave no record.
void KeepICVerifyApproval(const clsICVerifyExch& x) {
    if (!ICVerifyMode() || !x.GotAnswer() || !IsPayment(x.TransactionType())) return;
    // An approval the till refuses is kept too, for no sale, until its void
    // is answered (VoidRefusedICVerifyApproval).
    const bool accepted = x.Status == kStatusSucess;
    // Neither the till nor ICVerify approved, so nothing was charged and there is nothing to keep.
    if (!accepted && !x.Verdict().peerApproved) return;
    PendingApproval a;
    // The 0 is what VoidRefusedICVerifyApproval later looks for when it removes the record of a
    // refused approval.
    a.transaction = accepted ? HostSaleNumber() : 0;
    // The sign is taken off first and then set by the type of request, so it does not depend on
    // how the amount was entered: 12.00 is kept as 12.00 for a sale and as -12.00 for a credit
    // return.
    vb::Currency amount = x.Amount();
    if (amount < vb::Currency()) amount = vb::Currency() - amount;
    a.amount = ApprovalAmountText(x.TransactionType() == SubmitCreditReturnTx ? vb::Currency() - amount : amount);
    a.maskedCard = MaskedCardText(vb::Trim(x.AccountNumber));
    a.authCode = x.ResultCode();
    a.sequence = x.TransactionCode();
    // Without a record the next start could not report this approval, so the cashier is told at
    // once.
    if (!FitsRecord(a.authCode) || !FitsRecord(a.maskedCard)) {
        Trace("----------------- The approval of sale " + std::to_string(a.transaction) +
              " cannot be kept: ICVerify's result code holds a comma or a line end");
        msgResponse("ICVerify's approval \"" + a.authCode +
                        "\" cannot be kept. If this sale is not completed, void it in ICVerify.",
                    0);
        return;
    }
    AddPendingApproval(ICVerifyKeptApprovalsName(), a, ExchangeShareGroup());
    Trace("----------------- Approval " + a.authCode + " of sale " + std::to_string(a.transaction) +
          " kept until the sale is posted");
}

// Tries to reverse an approval that the till itself refuses, and returns the sentence that tells
// the cashier how it ended. It waits in the message loop, so the window stays alive meanwhile.
// Whatever ends without a confirmed void returns the instruction to void by hand.
std::string VoidRefusedICVerifyApproval(const clsICVerifyExch& x) {
    const std::string byHand = "void authorisation \"" + x.ResultCode() + "\" in ICVerify.";
    const std::string name = ICVerifyKeptApprovalsName();
    // Removes the record that KeepICVerifyApproval made for no sale. Code and sequence must match
    // as well as the 0, so the approval of a real sale is left in place.
    const auto drop = [&] {
        for (const PendingApproval& a : ReadPendingApprovals(name)) {
            if (a.transaction == 0 && a.authCode == x.ResultCode() && a.sequence == x.TransactionCode()) {
                RemovePendingApproval(name, a.authCode, a.sequence, ExchangeShareGroup());
            }
        }
    };
    try {
        if (!ICVerifyMode()) return kRefusedNotCharged;
        // The void gets an exchange of its own, because the result code of the refused one is
        // still needed for the texts below.
        vb::ObjectRef holder = com::CreateObject(kICVerifyExchProgId);
        auto& side = static_cast<clsICVerifyExch&>(*holder.Get());
        if (!side.TakeVoidOf(x)) {
            // No void can be sent and the cashier is told so now, so the record goes; otherwise
            // the next start would report the approval a second time.
            drop();
            Trace("----------------- ICVerify's refused approval " + x.ResultCode() + " (" + x.TransactionCode() +
                  ") has no void the till can send");
            return "The till cannot void it: " + byHand;
        }
        // The void is sent once; ICVerify's answer is awaited at most
        // "DeviceTimeOut" seconds.
        side.CreateRequestFile();
        Trace("----------------- Sent ICVerify the void (" + side.TransactionCode() + ") of its refused approval " +
              x.ResultCode());
        forms::ThreadQueue& queue = forms::ThreadQueue::Current();
        bool timedOut = false;
        std::string failure;
        // The timer takes milliseconds: a "DeviceTimeOut" of 30 gives 30000.
        const std::uintptr_t limit = queue.SetTimer(0, 0, static_cast<std::uint32_t>(DeviceTimeOutSeconds()) * 1000u,
                                                    [&timedOut] { timedOut = true; });
        const std::uintptr_t poll = queue.SetTimer(0, 0, kAnswerPollMs, [&side, &failure] {
            // Once there is an answer or a failure, further ticks do nothing, so the first outcome
            // stands.
            if (!failure.empty() || side.GotAnswer()) return;
            try {
                side.ReadAnswerFile();
            } catch (const vb::VbError& e) {
                // The error is kept as text instead of leaving the timer's callback; it also ends
                // the wait below and becomes the reason given to the cashier.
                failure = e.Description();
            }
        });
        queue.PumpUntil([&] { return side.GotAnswer() || timedOut || !failure.empty(); }, "ICVerify's answer to a void");
        // Both timers write to local variables of this function, so they must be stopped before it
        // returns.
        queue.KillTimer(0, poll);
        queue.KillTimer(0, limit);
        // Dropped only after the wait. If the till stops while waiting, the record is still there
        // and the next start tells the cashier.
        drop();
        if (!side.GotAnswer()) {
            // Never taken up after the cashier was told to void it by hand.
            RemoveExchangeFiles({side.RequestFileName(), side.TemporaryFileName()});
            const std::string why = failure.empty() ? "ICVerify did not answer its void" : failure;
            Trace("----------------- The void of ICVerify's refused approval " + x.ResultCode() + ": " + why);
            return "It could not be voided (" + why + "): " + byHand;
        }
        Trace("----------------- ICVerify answered the void of its refused approval " + x.ResultCode() + ": \"" +
              side.JudgedAnswer().text + "\"");
        // An answer alone is not enough: only a successful status counts as reversed, and a
        // refused void goes back to the cashier with ICVerify's own text.
        if (side.Status == kStatusSucess) return kRefusedReversed;
        return "ICVerify refused its void (\"" + side.JudgedAnswer().text + "\"): " + byHand;
    } catch (const vb::VbError& e) {
        Trace("----------------- ICVerify's refused approval not voided: " + e.Description());
        try {
            drop();
        } catch (const vb::VbError&) {
            // The start tells the cashier of it again.
        }
        return "It could not be voided (" + e.Description() + "): " + byHand;
    }
}

// Deals with an answer file that was left behind after the till had given up waiting. It is judged
// by the same rule as a current answer, and the cashier is told only if it is an approval. Errors
// are logged and not passed on, so the caller can go on clearing.
void SettleLateICVerifyAnswer(const clsICVerifyExch& x) {
    try {
        if (!ICVerifyMode() || !ExchangeFileExists(x.AnswerFileName())) return;
        std::string text;
        const vb::ObjectRef fso = com::CreateObject("Scripting.FileSystemObject");
        const bool read = ReadWholeExchangeFile(fso, x.AnswerFileName(), text);
        // Removed whether or not it could be read, so that the next request cannot take it for its
        // own answer.
        RemoveExchangeFiles({x.AnswerFileName()});
        if (!read) return;
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
        const vb::ObjectRef holder = com::CreateObject(kICVerifyExchProgId);
        auto& side = static_cast<clsICVerifyExch&>(*holder.Get());
        side.AnalyzeApprovalCode(text);
        // An approval the rule refuses was charged all the same.
        if (side.Status != kStatusSucess && !side.Verdict().peerApproved) {
            Trace("----------------- ICVerify's answer to an earlier request is removed: " + side.ResultDescription());
            return;
        }
        Trace("----------------- ICVerify approved an earlier request (" + side.ResultCode() +
              ") after the till had stopped waiting for it");
        msgResponse("ICVerify approved an earlier card payment after the till had stopped waiting for it "
                    "(authorisation " + side.ResultCode() +
                        "). The till has no sale for it and cannot void it without the card: void it in ICVerify.",
                    0);
    } catch (const vb::VbError& e) {
        Trace("----------------- ICVerify's late answer not settled: " + e.Description());
        // The file is removed on this path too, since the failure may have come before the removal
        // above.
        RemoveExchangeFiles({x.AnswerFileName()});
    }
}

// Clears up after a till that stopped in the middle of a sale: first the exchange files in the
// common folder, then those in the merchant directories, and last the kept approvals, each checked
// against the posted sales.
void RecoverICVerifyTillStart() {
    try {
        if (!ICVerifyMode()) return;
        vb::ObjectRef holder;
        clsICVerifyExch& x = StartExchange(holder);
        if (!x.Path.empty()) {
            // A waiting answer is settled before the request files are removed, because it may
            // hold an approval that the cashier must hear of.
            SettleLateICVerifyAnswer(x);
            // A request ICVerify has not taken must not be charged now.
            RemoveExchangeFiles({x.RequestFileName(), x.TemporaryFileName()});
        }
        // A stopped sale's request may lie in its scheme's merchant
        // directory instead, holding the card number.
        for (const std::string& scheme : gcmdCheckCardDirectory ? MerchantSchemes() : std::vector<std::string>{}) {
            // Each scheme has its own try, so one directory that cannot be reached does not keep
            // the others from being cleared.
            try {
                x.IndividualDirectory = true;
                x.CardScheme(scheme);
                // A request name without a backslash has no directory in it, so there is no folder
                // of this scheme to clear.
                if (x.RequestFileName().find('\\') == std::string::npos) continue;
                SettleLateICVerifyAnswer(x);
                RemoveExchangeFiles({x.RequestFileName(), x.TemporaryFileName()});
            } catch (const vb::VbError& e) {
                Trace("----------------- At the POS start the merchant directory of " + scheme +
                      " cannot be cleared: " + e.Description());
            }
        }
        const std::string name = ICVerifyKeptApprovalsName();
        const std::string group = ExchangeShareGroup();
        for (const PendingApproval& a : ReadPendingApprovals(name)) {
            const int posted = ApprovalPosted(a, Trace);
            // A negative result means that it could not be established whether the sale was
            // posted. The record stays for a later start, as removing it could lose an approval
            // that still needs a void.
            if (posted < 0) continue;
            if (posted == 0) TellToVoid(a, "was not completed when the till stopped");
            else Trace("----------------- At the POS start the approval " + a.authCode + " is posted");
            // Removed after the message, so if the till stops while the box is open, the next
            // start reports the approval again.
            RemovePendingApproval(name, a.authCode, a.sequence, group);
        }
    } catch (const vb::VbError& e) {
        msgError(e, "RecoverICVerifyTillStart", 0);
    }
}

// Runs after a sale is posted and removes the records that are no longer needed, so the next start
// does not ask about them. A failure is shown here and not passed back to the posting.
void SettlePostedICVerifyApprovals() {
    try {
        if (!ICVerifyMode()) return;
        const std::string name = ICVerifyKeptApprovalsName();
        DropPostedApprovals(name, Trace);
    } catch (const vb::VbError& e) {
        msgError(e, "SettlePostedICVerifyApprovals", 0);
    }
}

// These registrations connect the two functions to the till's events, so recovery runs at the
// start and the clean-up after a posting.
VX_TILL_EVENT(TillEvent::Start, RecoverICVerifyTillStart);
VX_TILL_EVENT(TillEvent::Posted, SettlePostedICVerifyApprovals);

} // namespace vx::eft
