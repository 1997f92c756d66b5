// clsShowTender.cpp - the tender hook (see clsShowTender.h).
#include "eft/session/clsShowTender.h"
#include "eft/data/SettingNumbers.h"

#include "eft/EftModule.h"
#include "eft/data/clsDatabase.h"
#include "eft/data/clsSQL.h"
#include "eft/data/PreparedCommands.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/session/modSessionChecks.h"
#include "eft/session/modSessionHooks.h"
#include "eft/data/modSessionStartup.h"
#include "platform/ado/Command.h"
#include "platform/ado/Parameters.h"
#include "platform/ado/Recordset.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/files/Versions.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"

#include <vector>

namespace vx::eft {
namespace {

using com::ArgType;

constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";
constexpr const char* kDash = "---------------------- ";

// The screens' instances, kept once made as the forms' default instances.
vb::ObjectRef gfrmTender;
vb::ObjectRef gfrmSADrovanPopUP;

com::ClassInfo Describe() {
    return com::DescribeClass<clsShowTender>(EftRegistration(kShowTenderProgId, "{BA084C5E-76B9-4B48-BE60-8A8BB84FD630}"));
}

// Does nothing while there is no log object, so the gift card methods can write lines without
// testing for one.
void Log(const std::string& line) {
    if (gobjLog) gobjLog->AppendNL(line);
}

std::string TrueFalse(bool value) { return value ? "True" : "False"; }

// Creates the shared registry object when it is missing, because the destructor of clsSettlement
// sets it to Nothing. Go through this function rather than through gobjRegistry directly.
clsRegistry& Registry() {
    if (!gobjRegistry) gobjRegistry = vb::MakeObject<clsRegistry>();
    return *gobjRegistry;
}

// Every entry of the sale whose item is the South-African gift card.
std::vector<vb::ObjectRef> GiftCardEntries() {
    // The sale is read afresh on each call, so GCValidation and CheckDrovanGCItem each see its
    // current entries. The host's collection counts from 1. A sale without a matching item gives
    // an empty vector, which both callers treat as success.
    const vb::ObjectRef entries = com::GetPath(gobjSession, "Transaction.Entries").GetObject();
    const std::int32_t count = vb::CLng(com::Get(entries, "Count"));
    std::vector<vb::ObjectRef> out;
    for (std::int32_t i = 1; i <= count; ++i) {
        const vb::ObjectRef entry = com::Get(entries, "Item", i).GetObject();
        if (vb::CStr(com::GetPath(entry, "Item.ID")) == gLocalSettings.gstrDrovanGCItem) out.push_back(entry);
    }
    return out;
}

} // namespace

VX_EFT_CLASS(Describe);

const com::MemberTable& clsShowTender::Members() {
    static const com::MemberTable table =
        com::MemberTableBuilder<clsShowTender>("clsShowTender")
            .Method("Process", {com::ByVal(ArgType::Object, "objSession")},
                    [](clsShowTender& self, auto a) {
                        const vb::ObjectRef session = vb::IsObject(a[0]) ? a[0].GetObject() : vb::ObjectRef();
                        return vb::Variant(self.Process(session));
                    })
            .Method("ConfirmUnLoadedGC", {}, [](clsShowTender& self, auto) { return vb::Variant(self.ConfirmUnLoadedGC()); })
            .Build();
    return table;
}

// True comes from two places only: a register that is offline, and gintUseVeRovuda being 0. Every
// other path answers False, including the normal one that has shown the tender screen.
bool clsShowTender::Process(const vb::ObjectRef& objSession) {
    // Holds the number of the step being worked on, which the error box shows. It must be raised
    // before the work it stands for: an error inside InitialiseObject, for example, is reported as
    // 7.
    std::int32_t step = 0;
    try {
        step = 1;
        // Cleared before anything can return, so gift card results of an earlier sale do not carry
        // over, even when this call ends early.
        gflagGiftCardLoad = false;
        gflagGiftCardBalance = false;
        gdblGiftCardBalance = 0;
        gflagFromPOSHook = true;
        step = 2;
        gobjSession = objSession;
        step = 3;
        if (gobjSession) {
            GetSessionVariables();
            gflagAuthorisedInSale = false;
            gflagUKPopupUsed = false;
            // Empties three session variables whose numbers are held in slots 2, 1 and 4 of
            // gintSessionVariables, so texts from an earlier tender are gone before this one
            // starts.
            for (int slot : {2, 1, 4})
                com::Let(gobjSession, "Variable", vb::Variant(gintSessionVariables[slot]), vb::Variant(std::string()));
        }
        step = 4;
        gflagInvokeByVeRovuda = true;
        step = 5;
        // Tested ahead of InitialiseObject and the log, so an offline register leaves with only
        // the flags and session values above changed.
        if (IsTerminalOffline()) return true;
        step = 6;
        if (vb::CLng(com::GetPath(objSession, "Transaction.PreTenderValidate")) != 0) return false;
        step = 7;
        if (!InitialiseObject()) return false;
        step = 8;
        // Trimming makes a text of blanks count as empty, and the test for empty text then keeps
        // it away from the number conversion. So "" and "  " leave the log off, " 1 " turns it on,
        // and "0" or "2" leave it off.
        const std::string prepareLog = vb::Trim(gLocalSettings.gstrPrepareLog);
        // A text that is no number fails here, into the error box, as the
        // original's conversion did.
        const bool logOn = !prepareLog.empty() && vb::CInt(vb::Variant(prepareLog)) == 1;
        // Error 91 is Visual Basic's "object variable not set". It is raised by hand because a
        // call through a null reference in C++ would not arrive as an error the catch below can
        // handle. Unlike in Log, a missing log object ends the hook here.
        if (!gobjLog) vb::Raise(91);
        gobjLog->Enabled(logOn);
        gobjLog->CreateLogFile(std::string(), std::string());
        step = 9;
        // The order of the three calls matters: left-over transactions are settled first, then
        // every gift card line is checked, and only then are cards loaded. A bad second line
        // therefore stops the sale before the first line's card has been loaded.
        if (gobjSession && gLocalSettings.gintProgramActivateValue == 11) {
            const files::BuildVersion version = files::AddInVersion();
            Log(std::string(88, ' '));
            Log("!!!!!!!!!!!!!Started logging date at time:" + vb::CStr(vb::Variant(vb::Now())) + "!!!!!!!!!!!!!");
            Log("---------------------- Vx Tender Version : " + std::to_string(version.major) + "." +
                std::to_string(version.minor) + "." + std::to_string(version.revision) + " ---------------");
            if (!ConfirmUnLoadedGC()) return false;
            if (!GCValidation()) return false;
            if (!CheckDrovanGCItem()) {
                msgResponse("Amount loading on a Gift Card is failed....", 0);
                return false;
            }
            // CheckDrovanGCItem raises gflagGiftCardLoad when it finds a line to load. The flags
            // are lowered again so that the tender screen does not start with them set.
            gflagGiftCardLoad = false;
            gflagGiftCardBalance = false;
            gdblGiftCardBalance = 0;
        }
        step = 10;
        // Comes after the gift card block, so provider 11 loads its cards even when the answer
        // here is True.
        if (gintUseVeRovuda == 0) return true;
        step = 11;
        // Stored before the tender screen opens, so the recall details of the current sale are in
        // the registry while it is showing.
        if (gLocalSettings.gintProgramActivateValue == 7) {
            const vb::ObjectRef sale = com::Get(objSession, "Transaction").GetObject();
            Registry().SetValueAndData(2, kAddInKey, "RecallType", vb::CStr(com::Get(sale, "RecallType")));
            Registry().SetValueAndData(2, kAddInKey, "RecallID", vb::CStr(com::Get(sale, "RecallID")));
        }
        step = 12;
        // The receipt text exists both in memory and in the registry. Both copies are emptied, so
        // a receipt of an earlier tender cannot be taken for this one's.
        gLocalSettings.gstrAUSEFTReceipt.clear();
        Registry().SetValueAndData(2, kAddInKey, "AUSEFTReceipt", "");
        step = 13;
        ShowFormModal(gfrmTender, "EFT.frmTender");
        step = 14;
        return false;
    } catch (const vb::VbError& e) {
        msgError(e, "ShowTender", step);
    }
    return false;
}

// Goes through the pending gift card transactions and deletes those it can settle. Flag 0 is
// aborted; flag 1 has its two receipts printed; a record with another flag is left alone. There is
// no catch here, so an error ends the walk and reaches the caller, which for Process means the
// error box with step 9.
bool clsShowTender::ConfirmUnLoadedGC() {
    Log("---------------------- Inside Confirm UnLoaded GC in PreTender hook---------");
    if (!gcmdGetCorvaneFlag) vb::Raise(91);
    // This till's loads only: another register settles its own.
    gcmdGetCorvaneFlag->Parameters()->Item(vb::Variant("RegisterID"))->SetValue(CorvaneRegisterID());
    vb::Ref<ado::Recordset> rs = gcmdGetCorvaneFlag->Execute();
    // No recordset counts as nothing to settle.
    if (!rs) return true;
    while (!rs->EOF()) {
        // Kept in the shared variable before the exchange object is called, and used again below
        // to pick the record to delete.
        glngDrovanTransNo = vb::CLng(rs->Field(vb::Variant("CorvaneTransNo")));
        const std::int32_t flag = vb::CLng(rs->Field(vb::Variant("ProFlag")));
        bool settled = false;
        if (flag == 0) {
            // Deleted whatever the abort answered, as the original did.
            com::Call(gobjDrovanExch, "DrvAbortTransaction");
            Log(std::string(kDash) + "Unloaded Card Drovan Transaction No. : " + std::to_string(glngDrovanTransNo));
            settled = true;
        } else if (flag == 1) {
            // Each receipt number is set just before its own print call. The two answers are kept
            // in separate variables so that the second receipt is tried even when the first
            // succeeded; joining the calls with || would skip it. One success is enough: False
            // then True still settles the record.
            com::Let(gobjDrovanExch, "intRctNo", vb::Variant(std::int16_t{1}));
            const bool first = vb::CBool(com::Call(gobjDrovanExch, "DrvPrintData"));
            com::Let(gobjDrovanExch, "intRctNo", vb::Variant(std::int16_t{2}));
            const bool second = vb::CBool(com::Call(gobjDrovanExch, "DrvPrintData"));
            settled = first || second;
        }
        if (settled) {
            if (!gcmdDeleteCorvaneTrans) vb::Raise(91);
            gcmdDeleteCorvaneTrans->Parameters()->Item(vb::Variant("CorvaneTransNo"))->SetValue(vb::Variant(glngDrovanTransNo));
            // The delete is narrowed by register as well as by transaction number, so another
            // register's record with the same number stays.
            gcmdDeleteCorvaneTrans->Parameters()->Item(vb::Variant("RegisterID"))->SetValue(CorvaneRegisterID());
            gcmdDeleteCorvaneTrans->Execute();
        }
        // Moves on whether or not the record was settled. One whose receipts both failed stays in
        // the table and can be picked up by a later run.
        rs->MoveNext();
    }
    rs->Close();
    return true;
}

// Stops with a message at the first gift card line that breaks a rule. No session, or a sale
// without gift cards, passes. An error is logged and shown, and counts as a failed check.
bool clsShowTender::GCValidation() {
    try {
        Log("---------------------- INside GCValidation ----");
        if (!gobjSession) return true;
        for (const vb::ObjectRef& entry : GiftCardEntries()) {
            if (vb::CDbl(com::Get(entry, "quantity")) <= 0) {
                msgResponse("Please enter Gift Card item quantity greater than zero", 0);
                return false;
            }
            if (vb::CCur(com::Get(entry, "price")) <= vb::Currency()) {
                msgResponse("Please enter Gift Card price greater than zero", 0);
                return false;
            }
            // Read inside the loop, so these transaction types are refused only when the sale
            // really holds a gift card.
            const std::int32_t type = vb::CLng(com::GetPath(gobjSession, "Transaction.TransactionType"));
            if (type == 3 || type == 5 || type == 2) {
                msgResponse("Gift Card item is not allowed with Work order,Layaway and Quotation", 0);
                return false;
            }
        }
        return true;
    } catch (const vb::VbError& e) {
        Log("---- Error HAndling of the GCValidation ----Err.desc=" + e.Description());
        msgError(e, "", 0);
    }
    return false;
}

// Turns the gift card lines into a list of amounts, one per card, and loads them one after the
// other. A sale with nothing to load answers True without calling LoadGC.
bool clsShowTender::CheckDrovanGCItem() {
    try {
        Log("---------------------- INside CheckDrovanGCItem ----");
        std::string amounts;
        for (const vb::ObjectRef& entry : GiftCardEntries()) {
            const double quantity = vb::CDbl(com::Get(entry, "quantity"));
            // The discount is added back to the price, so a line with price 45 and discount 5
            // loads 50.
            const vb::Currency value = vb::CCur(com::Get(entry, "price")) + vb::CCur(com::Get(entry, "discount"));
            if (quantity <= 0 || value <= vb::Currency()) continue;
            // One card per unit, the quantity rounded half to even; at least
            // one card per line, as the original's loop did.
            const std::int32_t cards = vb::CLng(vb::Variant(quantity));
            // Quantity 2 at 50 adds "50,50,". Quantity 2.5 rounds to 2 cards and 3.5 to 4, while
            // 0.4 rounds to 0 and still gives one card through the n == 1 test.
            for (std::int32_t n = 1; n == 1 || n <= cards; ++n) amounts += vb::CStr(vb::Variant(value)) + ",";
            gflagGiftCardLoad = true;
        }
        Log(std::string(kDash) + "GCAmount=" + amounts + " blnGC=" + TrueFalse(gflagGiftCardLoad));
        if (!amounts.empty()) {
            // Without this, the trailing comma would make the split below produce one more, empty,
            // amount.
            amounts.pop_back();
            std::vector<std::string> texts;
            // For "50,50" the first round finds the comma at position 2 and restarts at 3; the
            // second finds none, takes the rest and leaves the loop.
            for (std::size_t from = 0;;) {
                const std::size_t comma = amounts.find(',', from);
                texts.push_back(amounts.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
                if (comma == std::string::npos) break;
                from = comma + 1;
            }
            for (const std::string& text : texts) {
                // A fresh local for each card, because LoadGC writes the amount back through its
                // reference. The first card that fails ends the loop, and the ones after it are
                // not tried.
                vb::Currency amount = vb::CCur(vb::Variant(text));
                if (!LoadGC(amount)) {
                    Log("CheckDrovanGCItem = False");
                    return false;
                }
            }
        }
        return true;
    } catch (const vb::VbError& e) {
        Log("Inside error handler part of the CheckDrovanGCItem Err.desc=" + e.Description());
        msgError(e, "CheckDrovanGCItem", 0);
    }
    return false;
}

// Runs the popup for one card and leaves in curAmount whatever amount the popup handed back.
bool clsShowTender::LoadGC(vb::Currency& curAmount) {
    try {
        Log("---------------------- Inside LoadGC ---------");
        vb::Variant cash(vb::Currency{});
        gobjPopup = com::CreateObject("EFT.frmSADrovanPopUP");
        // Fills gCardAuth before the popup is run. It handles its own errors, so loading goes on
        // after a failure in it.
        setParameters();
        if (!gfrmSADrovanPopUP) gfrmSADrovanPopUP = com::CreateObject("EFT.frmSADrovanPopUP");
        // Asks the exchange object each time it is called, so the log lines before and after the
        // popup show the status of that moment.
        auto status = [] { return vb::CStr(com::Get(gobjDrovanExch, "Status")); };
        bool result = false;
        // The popup runs at least once and again for as long as Status is 1. An amount changed in
        // one round is the input of the next.
        do {
            Log("----------------------gobjDrovanExch.Status=" + status() + " lngAmount=" + vb::CStr(vb::Variant(curAmount)));
            vb::Variant amount(curAmount);
            result = vb::CBool(com::Call(gfrmSADrovanPopUP, "ProcessInformation", vb::Variant::ByRef(amount),
                                         vb::Variant::ByRef(cash)));
            curAmount = vb::CCur(amount);
            Log("----------------------gobjDrovanExch.Status=" + status());
        } while (vb::CLng(com::Get(gobjDrovanExch, "Status")) == 1);
        Log("----------------------gobjDrovanExch.Status=" + status());
        // Success needs both a True from the popup's last round and Status 3; a True with Status
        // 2, for example, answers False.
        if (vb::CLng(com::Get(gobjDrovanExch, "Status")) != 3) result = false;
        return result;
    } catch (const vb::VbError& e) {
        Log("------- Inside Error handling part of the LoadGC --------- err.desc=" + e.Description());
        msgError(e, "LoadGC", 0);
    }
    return false;
}

void clsShowTender::setParameters() {
    try {
        Log("---------------------- Inside setParameters ---------");
        // These two lines record the values found on entry, so they must stay ahead of the
        // assignments.
        Log(" m_Popup=" + TrueFalse(gCardAuth.Popup));
        Log(" m_PopupModal=" + TrueFalse(gCardAuth.PopupModal));
        gCardAuth.Popup = true;
        gCardAuth.PopupModal = true;
        gCardAuth.TimeOut = IntegerSetting("DeviceTimeOut", gLocalSettings.gstrDeviceTimeOut);
        gCardAuth.TillID = vb::CInt(com::GetPath(gobjSession, "Register.Number"));
        // A cashier name already present is kept and only a blank one is filled from the session,
        // whereas the till number is taken anew on every call.
        if (vb::Trim(gCardAuth.CashierName).empty()) gCardAuth.CashierName = vb::CStr(com::GetPath(gobjSession, "Cashier.Name"));
        // On magnetic cards, ";" opens track 2, "%" opens track 1 and "?" closes either. Track 3
        // is given the same pair as track 1 here.
        gCardAuth.StartSentinel = ";";
        gCardAuth.EndSentinel = "?";
        gCardAuth.StartSentinelTrack1 = "%";
        gCardAuth.EndSentinelTrack1 = "?";
        gCardAuth.StartSentinelTrack3 = "%";
        gCardAuth.EndSentinelTrack3 = "?";
    } catch (const vb::VbError& e) {
        Log("---------------------- Inside Error handling part of the setParameters ---------");
        msgError(e, "setParameters", 0);
    }
}

// Lets go of both kept screens; LoadGC creates its popup again when it finds the reference empty.
void ResetShowTenderState() {
    gfrmTender = vb::ObjectRef();
    gfrmSADrovanPopUP = vb::ObjectRef();
}

VX_EFT_STATE(ResetShowTenderState);

} // namespace vx::eft
