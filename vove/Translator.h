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
#pragma once

#include "vove/HostRecords.h"

#include <string>

namespace vx::vove {

class CDatos;
class Communications;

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
    // 64 characters: Common/EnterpriseCode, or blanks; read once.
    void GetEnterpriseCode(char* out);

    int TimeOnLine() const { return timeOnLine_; }
    int TimeOffLine() const { return timeOffLine_; }

private:
    void TraceReceived(const SENDRECVMESSAGE& m, bool salePath);
    int ReadSeconds(const char* key, int fallback);

    CDatos* datos_ = nullptr;
    Communications* com_ = nullptr;
    int timeOnLine_ = kDefaultTimeOnLine;
    int timeOffLine_ = kDefaultTimeOffLine;
    bool enterpriseUnread_ = true;
    char enterprise_[64] = {};
};

} // namespace vx::vove
