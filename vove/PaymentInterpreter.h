// PaymentInterpreter.h - the interpreter of the payment family ("PE"): one
// card transaction in three calls (Begin, Perform, End), the checks of its
// attributes, the request it hands to the translator, and the steps that
// look up an earlier operation in the operation log (the original of a
// void, refund or reject report; the operation in flight when the point of
// sale ends; a logged operation selected again).
//
// Exports: PaymentInterpreter.
//
// The worker thread owns the object from PerformTransaction until the
// completion event; nothing else touches it in that time.
#pragma once

#include "vove/HostRecords.h"
#include "vove/InterpreterBase.h"

#include <cstdint>

namespace vx::vove {

class PaymentInterpreter : public InterpreterBase {
public:
    PaymentInterpreter(CDatos* datos, Translator* translator, const char* state, const char* result, bool selection,
                       const char* defaultPosId, const char* defaultStoreId, const char* defaultEnterpriseCode,
                       const char* defaultOperatorId);
    ~PaymentInterpreter() override;

    void BeginTransaction();
    void PerformTransaction();
    void EndTransaction();
    // Ends a finished operation (STATE_BUSY) that the point of sale refuses
    // although it may hold an approval: voids it as an operation abandoned
    // in flight is voided (CheckOperationOnTheFly, AutomaticVoid), then ends
    // it as EndTransaction in STATE_WORKING does (completion code 502).
    // True when the void was answered or registered for sending; false when
    // there was nothing to void, the void was refused or the operation is
    // not finished (then nothing changes).
    bool CancelTransaction();

    bool FillRequest(SENDRECVMESSAGE& request);
    bool CheckSale();
    bool CheckRefund();
    bool CheckReport();
    bool CheckVoid();
    bool CheckReject();

    // Original operations.
    bool SelectOriginalOperation();
    bool CheckVoidCompatibility(const char* code, char state, char type, const char* amount, const char* date);
    bool CheckRejectCompatibility();
    bool FinishOperationOnTheFly();
    bool CheckOperationOnTheFly();
    // True when the void was approved by the host or registered locally.
    bool AutomaticVoid();
    int SelectOperation(const char* number);

    char familyCode[3] = "PE";
    std::int64_t AmountCashBack = 0;
    char Currency[64] = {};
    char Installment[6] = {};
    char ReadingType[64] = {};
    char MagStrip1[256] = {};
    char MagStrip2[256] = {};
    char CardExpiration[64] = {};
    char BIDSession[64] = {};
    char PINBlock[64] = {};
    char TotalSalesNumber[6] = {};
    char TotalRefundsNumber[6] = {};
    char TotalVoidsNumber[6] = {};
    char TotalVoidsRefundNumber[6] = {};
    char TotalSalesAmount[12] = {};
    char TotalRefundsAmount[12] = {};
    char TotalVoidsAmount[12] = {};
    char TotalVoidsRefundAmount[12] = {};
    char TotalAmount[12] = {};
    std::int64_t AmountCustomer = 0;
    char CustomerCurrencyNumeCode[64] = {};
    char CustomerCurrencyAlfaCode[64] = {};
    char CustomerCurrencyDesc[64] = {};
    char CustomerCurrencySymbol[64] = {};
    char ConversionRate[64] = {};
    std::int64_t AmountTip = 0;

private:
    bool PinPadOn();
    // Sets CompletionCode and its configured text, then traces `text`.
    void Refuse(const char* code, const char* text);
    void SetDescriptionOf(const char* code);
    // Reads the log record of an operation number into `record` (275 bytes).
    int ReadRecord(const char* number, char* record);
    bool OfThisTill() const;
    // The original's record, traced; refusal 531 when it cannot be read.
    bool ReadOriginal(char* record);
    // This operation's record, traced; `notFound` is traced when there is none.
    bool ReadOnTheFly(char* record, const char* notFound);
};

} // namespace vx::vove
