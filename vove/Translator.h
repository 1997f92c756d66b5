// Translator.h - the translator as the interpreter sees it: started and
// ended with the host link, one transaction per Solve, one pending
// operation per TradReSolve.
//
// Exports: Translator.
//
// TradInit reads Translator/TimeOnLine (20 s, the budget of a transaction's
// exchange) and Translator/TimeOffLine (60 s, a resend's), opens the host
// link and, after a session that did not close cleanly, voids what was left
// in flight. Solve picks the path by the transaction type; the answer is
// written into the record. Traces go to "traduPE.tra".
//
// The accounting period: one 25-character request, "AD" + "12" (open) or
// "13" (close) + "0017" + "1" + the enterprise code (8) + Common/Store_ID (4)
// + Common/POS_ID (4), sent within the TimeOnLine budget; the reply's code is
// at bytes 4..6, and a close answered "030" carries the nine totals at bytes
// 11..94. A reply too short to hold the code matches no code.
#pragma once

#include "vove/HostRecords.h"

#include <string>

namespace vx::vove {

class CDatos;
class Communications;

// The totals of a closed accounting period, as text in the reply's order
// (counts 6 characters, amounts 12, no terminators).
struct AccountingTotals {
    char sales[6];
    char refunds[6];
    char voids[6];
    char voidedRefunds[6];
    char salesAmount[12];
    char refundsAmount[12];
    char voidsAmount[12];
    char voidedRefundsAmount[12];
    char total[12];
};
static_assert(sizeof(AccountingTotals) == 84, "the totals are the reply's 84 bytes");

class Translator {
public:
    static constexpr int kDefaultTimeOnLine = 20;
    static constexpr int kDefaultTimeOffLine = 60;

    Translator();
    ~Translator();
    Translator(const Translator&) = delete;
    Translator& operator=(const Translator&) = delete;

    // 500; 501 when the start-up voiding failed; ComInit's code when it fails.
    int TradInit(bool cleanClose, CDatos* datos, Communications* com);
    // 500, or ComEnd's code.
    int EndTraductor();
    // Runs one transaction; the code is for the caller's trace.
    int Solve(SENDRECVMESSAGE& m);
    // 521, 527 or 501.
    int TradReSolve();
    // Opens the host's accounting period: 300, 314, 399, or 501 when there
    // is no reply or the identifiers cannot be read.
    int OpenAccPeriod();
    // Closes it: 30, 315, 316, 399 or 501; `totals` holds the period's
    // totals after 30, '0' in every position otherwise.
    int CloseAccPeriod(AccountingTotals& totals);
    // 64 characters: Common/EnterpriseCode, or blanks; read once.
    void GetEnterpriseCode(char* out);

    int TimeOnLine() const { return timeOnLine_; }
    int TimeOffLine() const { return timeOffLine_; }

private:
    void TraceReceived(const SENDRECVMESSAGE& m, bool salePath);
    int ReadSeconds(const char* key, int fallback);
    int AccountingPeriod(bool close, AccountingTotals* totals);

    CDatos* datos_ = nullptr;
    Communications* com_ = nullptr;
    int timeOnLine_ = kDefaultTimeOnLine;
    int timeOffLine_ = kDefaultTimeOffLine;
    bool enterpriseUnread_ = true;
    char enterprise_[64] = {};
};

} // namespace vx::vove
