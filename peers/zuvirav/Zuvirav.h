// Zuvirav.h - the offline library's one class: whether a sale may be
// approved without the host.
//
// Exports: CZuvirav.
//
// This build ships a stand-in of the outside library. It answers from the
// file "zuvirav/script" in the system root, one code per line and one line
// per call (each call takes the first line off); with no script, or once it
// is used up, it answers 500 when the amount does not exceed the
// transaction's local floor and 526 otherwise. Each call is appended to
// "zuvirav/journal.jsonl" as one JSON line: message code, amount, floors,
// the card's last four digits, reading, EPS number and the answer.
#pragma once

namespace vx::vove {
class CDatos;
struct SENDRECVMESSAGE;
struct REG_REENVIOPE;
} // namespace vx::vove

class CZuvirav {
public:
    explicit CZuvirav(vx::vove::CDatos* datos);
    ~CZuvirav();

    // 500: the sale may be approved offline; any other number is the reason
    // of a refusal.
    int ChequearTransaccion(vx::vove::SENDRECVMESSAGE* message, vx::vove::REG_REENVIOPE* request);

private:
    vx::vove::CDatos* datos_;
};
