// LinkRecord.h - the simulated UK link service (and card terminal): the
// result record it answers a card request with.
//
// Exports: LinkRecord, FileAnswer, RequestAmount, RequestCashBack.
//
// Model. The link service works the same exchange folder as the
// transaction server (".in" request, ".out" answers each renamed into
// place once the till deleted the one before, ".cnf" confirmation once it
// holds a whole line), so its file face is tessel::TesselServer scripted
// with link records; its socket face, and the card terminal's, is a
// peers::LoopbackPeer scripted with their lines. After a "T" request the
// record carries the gratuity; after a "D" request (`dLayout`) it does not.
#pragma once

#include <string>

#include "peers/tessel/TesselServer.h"

namespace vx::peers::portway {

struct LinkRecord {
    std::string code = "0";
    std::string terminate = "1";   // "1" final
    std::string amount = "25.40";
    std::string cashBack = "0.00";
    std::string gratuity = "0.00";
    std::string cardNumber = "4111111111111111";
    std::string expiry = "1228";
    std::string issue;
    std::string start;
    std::string dateTime = "20240501140309";
    std::string merchant = "M1";
    std::string terminalId = "T1";
    std::string scheme = "VISA";
    std::string floorLimit = "0";
    std::string sequence = "0007";
    std::string authCode = "A1B2";
    std::string referralPhone;
    std::string message = "Approved";

    // The fields joined by commas, no line end.
    std::string Line(bool dLayout = false) const;
};

// The record as one ".out" answer of the file face.
tessel::Answer FileAnswer(const LinkRecord& record, bool dLayout = false);

// The amount a request record asks, as it writes it: its field 11 in both
// the "T" and the "D" layout ("" when the record has fewer fields).
std::string RequestAmount(const std::string& request);
// The cash-back it asks: its field 12 (empty in the "D" layout).
std::string RequestCashBack(const std::string& request);

} // namespace vx::peers::portway
