// HostRecords.h - the records the translator shares with its callers and
// with the offline library: the transaction record, the host request (also
// the resend table's record) and the places of their fields.
//
// Exports: SENDRECVMESSAGE, REG_REENVIOPE, the request layout (kReq*), the
// reply layout (kReply*), the log places the translator writes (kLogAt*),
// and the translator's answer codes (kTrad*).
//
// Every text field of SENDRECVMESSAGE is zero-terminated; the caller zeroes
// the record before filling it. The request is 396 ASCII bytes without
// terminators: what goes to the host is bytes 0..344 and as many bytes of the
// tagged area as bytes 341..344 say. This header holds layouts only, so the
// offline library can use it without linking the control.
#pragma once

#include <cstdint>

namespace vx::vove {

struct SENDRECVMESSAGE {
    std::int64_t AMO;
    char DAT[64];
    char TIM[64];
    char EMP[64];
    char STO[64];
    char POS[64];
    char OPE[64];
    char TRA[64];
    char CNU[64];
    char TTY[64];
    char APC[64];
    char OPOS[64];
    char OSTO[64];
    char OEPS[7];
    char OAPP[64];
    char ODAT[64];
    char CompletionCode[65];
    char CompletionDescription[257];
    char EPS[7];
    char TVA[65];
    char HostProcessor[257];
    char BIDStore[65];
    char BIDPos[65];
    char BIDTransaction[65];
    char ApprovalType[65];
    char TIC[64];
    std::int64_t LOC;
    std::int64_t TOT;
    char CUR[64];
    char INS[7];
    char REA[64];
    char MG1[256];
    char MG2[256];
    char CEX[64];
    char PIN[64];
    char BIDSession[64];
    std::int64_t TIP;
    std::int64_t AmountCustomer;
    char CNC[65];
    char AlfaCode[65];
    char Desc[65];
    char Symbol[65];
    char RAT[65];
    char ReplyFlag;
};

inline constexpr int kRequestLength = 396;
inline constexpr int kRequestFixed = 345;       // what is always sent
inline constexpr int kTagRoom = 50;

// The host request record.
struct REG_REENVIOPE {
    char bytes[kRequestLength];
};

// Request places (offset, width).
inline constexpr int kReqCode = 4;              // 2
inline constexpr int kReqEnterprise = 6;        // 8
inline constexpr int kReqStore = 14;            // 4
inline constexpr int kReqPos = 18;              // 4
inline constexpr int kReqEps = 22;              // 6
inline constexpr int kReqDate = 28;             // 8
inline constexpr int kReqTime = 36;             // 6
inline constexpr int kReqOperator = 42;         // 8
inline constexpr int kReqCardKind = 50;         // 1
inline constexpr int kReqReading = 51;          // 1
inline constexpr int kReqCard = 52;             // 64
inline constexpr int kReqStripe = 116;          // 128
inline constexpr int kReqExpiry = 244;          // 4
inline constexpr int kReqPin = 248;             // 16
inline constexpr int kReqLetter = 280;          // 1
inline constexpr int kReqAmount = 281;          // 12
inline constexpr int kReqInstalments = 293;     // 3
inline constexpr int kReqCurrency = 296;        // 3
inline constexpr int kReqReference = 299;       // 16
inline constexpr int kReqOriginal = 315;        // 14: store, terminal, EPS number
inline constexpr int kReqTagLength = 341;       // 4
inline constexpr int kReqTags = 345;            // 50
inline constexpr int kReqState = 395;           // 1
inline constexpr int kSecretFrom = 52;          // card, stripe, expiry, PIN block
inline constexpr int kSecretTo = 264;

// Reply places.
inline constexpr int kReplyFixed = 174;
inline constexpr int kReplyCode = 28;           // 3
inline constexpr int kReplyVariety = 31;        // 40
inline constexpr int kReplyProcessor = 71;      // 40
inline constexpr int kReplyReference = 111;     // 16
inline constexpr int kReplyApproval = 121;      // 6
inline constexpr int kReplySession = 127;       // 6
inline constexpr int kReplyTransaction = 133;   // 6
inline constexpr int kReplyStoreCode = 139;     // 15
inline constexpr int kReplyPosCode = 154;       // 15
inline constexpr int kReplyTagLength = 170;     // 4
inline constexpr int kReplyRoom = 4195;         // the most one exchange takes

// Log places the translator writes (see OperationLogPE.h for the rest).
inline constexpr int kLogAtStore = 0;
inline constexpr int kLogAtOperator = 14;
inline constexpr int kLogAtTime = 33;
inline constexpr int kLogAtCardKind = 39;
inline constexpr int kLogAtExpiry = 40;
inline constexpr int kLogAtReading = 44;
inline constexpr int kLogAtCard = 45;           // 19
inline constexpr int kLogAtAmount = 64;         // 12
inline constexpr int kLogAtInstalments = 76;
inline constexpr int kLogAtCurrency = 79;
inline constexpr int kLogAtReference = 165;     // 16
inline constexpr int kLogAtAnswerNumber = 187;  // 6
inline constexpr int kLogAtOriginal = 193;      // 14
inline constexpr int kLogAtOriginalDate = 207;  // 8
inline constexpr int kLogAtEnterprise = 216;    // 8
inline constexpr int kLogAtAnswerCodes = 224;   // 30: store and terminal codes
inline constexpr int kLogAtTicket = 254;        // 20

// The translator's answer codes.
inline constexpr int kTradOk = 500;
inline constexpr int kTradError = 501;
inline constexpr int kTradLocal = 521;          // approved or registered locally
inline constexpr int kTradTender = 525;         // tender kind not allowed
inline constexpr int kTradDenied = 526;
inline constexpr int kTradNoAnswer = 527;       // a resend the host did not answer

} // namespace vx::vove
