// clsSADrovanExchCompletion.cpp - the exchange's completion steps: keyed
// card details, expiry, budget period, cash-back and gratuity, the
// pre-authorisation code, the commit with the agent's override dialogue, the
// gift card's balance, the confirmation, the status by key, the abort and
// the reconcile request.
//
// Ask-again answers (reader busy, retry) and re-commits after a granted
// override are repeated at most kAskAgainLimit times, with a short pause
// between them; after that the last code is translated and the step fails.
//
// The commit of a payment is taken only when the acceptance rule
// (eft/shared/ApprovalRule.h) holds: the proxy's code is exactly 0 (a code
// the agent wrote as no number reaches here as a communications error),
// and the answer carries the authorisation code and the transaction key
// that the sale, its receipt and a later status check or abort name.
#include "eft/south_africa/clsSADrovanExch.h"

#include <chrono>
#include <thread>

#include "eft/data/modSessionStartup.h"
#include "eft/session/modSessionHooks.h"
#include "eft/shared/ApprovalRule.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/south_africa/DrovanApi.h"
#include "eft/south_africa/DrovanShared.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

using namespace drovan;
const auto Step = DrovanStep;


constexpr int kAskAgainLimit = 10;
constexpr auto kAskAgainPause = std::chrono::milliseconds(50);

// The reconcile request's fixed line of business and operator.
constexpr const char* kReconcileLineOfBusiness = "POS";
constexpr const char* kReconcileOperator = "VxEFT";


// The proxy's codes of an answer lost on the way: the link broken, the
// agent not reached, and FT_COMMS_* (an answer whose code was no number).
constexpr std::int32_t kLinkFailure = 32051;
constexpr std::int32_t kAgentUnreachable = 32072;
constexpr std::int32_t kCommsFirst = 32073;
constexpr std::int32_t kCommsLast = 32084;

bool AskAgain(std::int32_t rc) { return rc == FT_READER_BUSY || rc == FT_RETRY; }

// Repeats `call` while it answers busy or retry, at most kAskAgainLimit
// times more; its last code.
template <typename F>
std::int32_t Asking(F call) {
    std::int32_t rc = call();
    for (int repeat = 0; AskAgain(rc) && repeat < kAskAgainLimit; ++repeat) {
        std::this_thread::sleep_for(kAskAgainPause);
        rc = call();
    }
    return rc;
}

// A text fitted into a field of `width` characters, trailing blanks off.
std::string Fitted(const std::string& text, std::int32_t width) { return vb::RTrim(vb::Left(text, width)); }

bool BudgetPeriodOn(std::int32_t tenderType) {
    return vb::CInt(com::Get(gobjDrovanConfig, "EnableBudgetPeriod")) == 1 && tenderType == FT_CREDITCARD;
}

// A balance run's outcome on the shared object.
void BalanceCompleted() {
    LetShared("Status", std::int32_t{clsSADrovanExch::Sucess});
    LetShared("ErrorDescription", std::string(kCompleted));
    LetShared("drvTransStatus", std::int32_t{clsSADrovanExch::Completed});
}

} // namespace

bool clsSADrovanExch::DrvManualTokenDetail() {
    try {
        Step(" 22   ------- Inside DrvManualTokenDetail");
        const std::string holder = Fitted(vb::CStr(Shared("CustomerName")), 51);
        const std::string card = vb::CStr(Shared("AccountNumber"));
        const std::string cvv = Fitted(vb::CStr(Shared("CVV")), 5);
        const std::int32_t rc =
            DrovanApi::gf4_manual_token_details(lngDrvTransHandle, 0, holder, card, udtDrvExpiry, cvv);
        if (!Finish(rc)) return false;
        blnDrvManualTokenDtl = true;
        return true;
    } catch (const vb::VbError& e) {
        Step("------- Inside Error handling part of the DrvManualTokenDetail ----err.desc=" + e.Description());
        msgError(e, "DrvManualTokenDetail", 0);
        return false;
    }
}

bool clsSADrovanExch::DrvGetTokenExpDate() {
    Step(" 25   ------- Inside DrvGetTokenExpDate");
    if (!Finish(DrovanApi::gf_get_token_expiry_date(lngDrvTransHandle, udtDrvExpiry))) return false;
    LetShared("ExpiryMonth", std::to_string(udtDrvExpiry.Month));
    LetShared("ExpiryDate", std::to_string(udtDrvExpiry.Year));
    return true;
}

bool clsSADrovanExch::DrvGetBudgetPeriod() {
    if (!BudgetPeriodOn(enTenderType_)) return true;
    Step(" ------- Inside DrvGetBudgetPeriod");
    std::int16_t period = vb::CInt(Shared("intBudgetPeriod"));
    const std::int32_t rc = Asking([&] { return DrovanApi::ft_get_budget_period(lngDrvTransHandle, period); });
    lngTransRC_ = rc;
    if (rc == FT_NO_READER_PRESENT) return DrvSetBudgetPeriod();
    return Finish(rc);
}

bool clsSADrovanExch::DrvSetBudgetPeriod() {
    if (!BudgetPeriodOn(enTenderType_)) return true;
    const std::int16_t period = vb::CInt(Shared("intBudgetPeriod"));
    if (period == 0) return true;
    Step(" 18   ------- Inside DrvSetBudgetPeriod");
    return Finish(DrovanApi::ft_set_budget_period(lngDrvTransHandle, period));
}

bool clsSADrovanExch::DrvSetCashBackAmount() {
    if (enTenderType_ != FT_VOUCHER) {
        Step(" 12   ------- Inside DrvSetCashBackAmount");
        const std::int32_t cents = vb::CLng(Shared("CashBack"));
        if (!Finish(DrovanApi::ft_set_payment_amount(lngDrvTransHandle, cents))) return false;
    }
    Step("---------------------- End DrvSetCashBackAmount ----------");
    return true;
}

bool clsSADrovanExch::DrvSetGratuityAmount() {
    Step(" 13   ------- Inside DrvSetGratuityAmount");
    const std::int32_t cents = vb::CLng(Shared("gratuity"));
    if (!Finish(DrovanApi::ft_set_gratuity_amount(lngDrvTransHandle, cents))) return false;
    Step("---------------------- End DrvSetGratuityAmount ----------");
    return true;
}

bool clsSADrovanExch::DrvSetAccountType() {
    Step("------- Inside DrvSetAccountType");
    return Finish(DrovanApi::gf_set_account_type(lngDrvTransHandle, 0));
}

bool clsSADrovanExch::DrvPreAuth() {
    const std::string code = vb::CStr(Shared("strAuthCode"));
    if (!vb::Trim(code).empty()) {
        lngTransRC_ = DrovanApi::ft_set_preauthorisation_code(lngDrvTransHandle, code);
        LetShared("strAuthCode", std::string());
    }
    return Finish(lngTransRC_);
}

bool clsSADrovanExch::AgentAnswerLost(std::int32_t rc) {
    return rc == FT_HOST_TIMEOUT || rc == kLinkFailure || rc == kAgentUnreachable || rc == FT_INVALID_ARGUMENT ||
           (rc >= kCommsFirst && rc <= kCommsLast);
}

bool clsSADrovanExch::CommitMayBeApproved() const {
    if (!commitJudged_ || commitVerdict_.accepted) return false;
    if (commitVerdict_.peerApproved) return true;
    long long code = 0;
    // An agent that was never reached took no commit.
    return ReadWholeNumber(commitAnswer_.result, code) && code != kAgentUnreachable &&
           AgentAnswerLost(static_cast<std::int32_t>(code));
}

bool clsSADrovanExch::JudgeCommit(std::int32_t rc, const std::string& a) {
    commitJudged_ = true;
    commitAnswer_ = ApprovalAnswer();
    commitAnswer_.peer = "payment agent";
    commitAnswer_.result = std::to_string(rc);
    std::string text(512, ' ');
    DrovanApi::gf_translate_rc(rc, text);
    commitAnswer_.text = vb::Trim(text);
    commitAnswer_.form = ResultForm::Number;
    commitAnswer_.approving = {"0"};
    // The proxy takes only the reply that names the commit; the reply names
    // no sale or card of its own.
    commitAnswer_.needed = {{"authorisation code", a}, {"transaction key", strTransKey_}};
    commitVerdict_ = JudgeApproval(commitAnswer_);
    if (commitVerdict_.accepted) return true;
    Step(" 27   ------- DrvCommitTrans refused: " + commitVerdict_.refusal);
    return false;
}

bool clsSADrovanExch::DrvCommitTrans() {
    try {
        Step(" 27   ------- Inside DrvCommitTrans");
        commitJudged_ = false;
        std::string a(33, ' ');
        std::string s(129, ' ');
        for (int commit = 0;; ++commit) {
            a.assign(33, ' ');
            s.assign(129, ' ');
            std::string t4(23, ' '), t5(11, ' '), t6(18, ' '), t7(33, ' '), t8(51, ' '), t9(33, ' ');
            std::int32_t number = 0;
            std::int32_t rc = DrovanApi::ft4_commit_transaction(lngDrvTransHandle, 0, number, a, strTransKey_, s, t4,
                                                                t5, t6, t7, t8, t9);
            if (rc == FT_UNSUPPORTED) {
                rc = DrovanApi::ft3_commit_transaction(lngDrvTransHandle, 0, number, a, strTransKey_, s);
            }
            lngTransRC_ = rc;
            if (rc == FT_OVERRIDE_REQUIRED) {
                if (!DrvGetOverrideReason()) {
                    if (!gflagGiftCardBalance) JudgeCommit(rc, a);
                    return false;
                }
            } else if (rc != 0) {
                if (!gflagGiftCardBalance) JudgeCommit(rc, a);
                return Finish(rc);
            }
            if (gflagGiftCardBalance) {
                if (vb::CInt(Shared("intTenderType")) != FT_VOUCHER) {
                    Step("---------------------- DrvSetcommittransa ,  gobjDrovanExch.intTenderType <> FT_VOUCHER");
                    LetShared("ErrorCode", FT_CARD_DISALLOWED);
                    LetShared("ErrorDescription", std::string(kNotAGiftCard));
                    return false;
                }
                Step("----------------------Before DrvGetBalance -");
                gdblGiftCardBalance = DrvGetBalance();
            }
            if (rc == 0) break;
            // An override was granted: the agent wants the commit again.
            if (commit >= kAskAgainLimit) {
                if (!gflagGiftCardBalance) JudgeCommit(rc, a);
                return Finish(rc);
            }
            std::this_thread::sleep_for(kAskAgainPause);
        }
        if (!gflagGiftCardBalance && !JudgeCommit(0, a)) {
            // Approved at the agent, yet not this sale's approval: the run
            // fails and its abort goes to the agent.
            Finish(FT_INVALID_ARGUMENT);
            LetShared("ErrorDescription", "Approval refused: " + commitVerdict_.refusal);
            return false;
        }
        lngTransRC_ = 0;
        LetShared("strDrvTransKey", strTransKey_);
        LetShared("ResultCode", vb::Trim(a));
        LetShared("AuthorisationCode", vb::RTrim(a));
        LetShared("strDrvSupData", s);
        return true;
    } catch (const vb::VbError& e) {
        Step("------- Inside Error handling part of the DrvSetcommittransa ----- err.desc=" + e.Description());
        msgError(e, "DrvCommitTrans", 0);
        return false;
    }
}

double clsSADrovanExch::DrvGetBalance() {
    double result = 0;
    try {
        if (vb::CBool(Shared("blnDrvPinpad")) && vb::CInt(Shared("intTenderType")) != FT_VOUCHER) return 0;
        Step(" 15   ------- Inside DrvGetBalance");
        std::int32_t first = 0, second = 0;
        const std::int32_t rc = DrovanApi::gf2_get_balance(lngDrvTransHandle, first, second);
        lngTransRC_ = rc;
        if (rc == FT_OVERRIDE_REQUIRED && gflagGiftCardBalance && !blnDrvPinpad) {
            if (DrvGetOverrideReason()) gblnBalanceAgain = true;
            return 0;
        }
        if (!Finish(rc)) return 0;
        result = second / 100.0;
        // Any balance read in a balance run ends it, on the reader too: the
        // screen waits for the shared status to leave Processing.
        if (gflagGiftCardBalance) BalanceCompleted();
        return result;
    } catch (const vb::VbError& e) {
        Step("------- Inside Error handling part of the DrvGetBalance ---------err.des=" + e.Description());
        msgError(e, "DrvGetBalance", 0);
        return result;
    }
}

bool clsSADrovanExch::DrvGetOverrideReason() {
    Step("---- Inside DrvGetOverrideReason --- ");
    std::int32_t second = 0;
    std::int32_t rc =
        Asking([&] { return DrovanApi::gf_get_override_reason(lngDrvTransHandle, lngOverrideReason_, second); });
    lngTransRC_ = rc;
    if (rc != 0) return Finish(rc);
    if (lngOverrideReason_ != 0) {
        const std::string reason = std::to_string(lngOverrideReason_);
        rc = Asking([&] { return DrovanApi::gf_override_granted(lngDrvTransHandle, reason); });
        lngTransRC_ = rc;
        if (rc != 0) return Finish(rc);
    }
    lngTransRC_ = 0;
    Step("---- End DrvGetOverrideReason --- ");
    return true;
}

bool clsSADrovanExch::DrvConfirm() {
    Step(" 31   ------- Inside DrvConfirm");
    const std::int32_t rc = DrovanApi::gf_confirm(lngDrvTransHandle);
    lngTransRC_ = rc;
    if (rc == FT_HOST_TIMEOUT) {
        if (!DrvGetStatusByKey()) return false;
    } else if (rc != 0) {
        return Finish(rc);
    }
    lngTransRC_ = rc;
    LetShared("ErrorDescription", std::string(kCompleted));
    LetShared("drvTransStatus", std::int32_t{Completed});
    return true;
}

bool clsSADrovanExch::DrvGetStatusByKey() {
    try {
        std::string key = strTransKey_;
        std::string text(65, ' ');
        std::uint32_t time = 0;
        std::int32_t status = 0;
        lngTransRC_ = DrovanApi::ft_get_status_by_key(key, text, time, status);
        strTransKey_ = key;
        if (lngTransRC_ != 0) return Finish(lngTransRC_);
        if (status == 0) {
            DrvAbortTransaction();
            return false;
        }
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return false;
    }
}

bool clsSADrovanExch::DrvAbortTransaction() {
    Step(" 34 ------- Inside DrvAbortTransaction");
    const std::int32_t rc = DrovanApi::ft_abort_transaction(lngDrvTransHandle);
    lngTransRC_ = rc;
    if (rc != 0) {
        vb::Variant code(rc);
        TranslateDrovanError(code);
        // An agent that let the abort's time-out pass has no slip to give
        // either: asking for one would keep the cashier waiting another
        // time-out for nothing.
        if (rc == FT_HOST_TIMEOUT) {
            Step(" 34 ------- DrvAbortTransaction not answered: no abort slip is asked for");
            return false;
        }
        ++intRctNo;
        DrvPrintData();
        return false;
    }
    ++intRctNo;
    const bool result = DrvPrintData();
    Step("---------------------- End DrvAbortTransaction");
    return result;
}

bool clsSADrovanExch::DrvReconcile() {
    const std::string cashier = vb::Trim(vb::Left(GetstrCashierName(), 10));
    const std::string prefix = vb::Trim(vb::Left(strPANNo_, 10));
    // A quote would end the filter's text early.
    if (cashier.find('\'') != std::string::npos || prefix.find('\'') != std::string::npos) return false;
    const std::string filter = std::string("LINE_OF_BUSINESS = '") + kReconcileLineOfBusiness +
                               "' And TILL=1  and CASHIER='" + cashier + "' and PAN_PREFIX ='" + prefix + "'";
    std::int32_t outputs[9] = {};
    const std::int32_t rc = DrovanApi::ft_reconcile(filter, kReconcileOperator, outputs);
    lngTransRC_ = rc;
    if (rc != 0) {
        vb::Variant code(rc);
        TranslateDrovanError(code);
        DrvPrintData();
        return false;
    }
    return true;
}

bool clsSADrovanExch::DrvGetTokenbalance() {
    Step(" 15 ------- Inside DrvGetTokenbalance");
    std::int32_t balance = 0;
    return Finish(DrovanApi::gf_get_balance(lngDrvTransHandle, balance));
}

} // namespace vx::eft
