// LinkRecord.cpp - the link service's result record (see LinkRecord.h).
#include "peers/portway/LinkRecord.h"

namespace vx::peers::portway {

// An empty field still writes its comma, so each later field keeps its position: 18 fields
// normally, 17 with `dLayout`, where the gratuity is left out.
std::string LinkRecord::Line(bool dLayout) const {
    std::string line = code + "," + terminate + "," + amount + "," + cashBack + ",";
    if (!dLayout) line += gratuity + ",";
    for (const std::string* field : {&cardNumber, &expiry, &issue, &start, &dateTime, &merchant, &terminalId, &scheme,
                                     &floorLimit, &sequence, &authCode, &referralPhone}) {
        line += *field + ",";
    }
    return line + message;
}

tessel::Answer FileAnswer(const LinkRecord& record, bool dLayout) {
    tessel::Answer answer = tessel::Answer::Line(record.Line(dLayout));
    answer.final = record.terminate == "1";
    // This takes the character itself, not its numeric value: "6" gives '6', while 0 is kept for
    // an empty code.
    answer.code = record.code.empty() ? 0 : record.code[0];
    return answer;
}

namespace {

// Field `number` (from 1) of a request record, as it writes it.
std::string RequestField(const std::string& request, int number) {
    // Each round steps past one comma, so field 11 starts after the tenth; a record that runs out
    // of commas first gives "".
    std::size_t start = 0;
    for (int field = 1; field < number; ++field) {
        start = request.find(',', start);
        if (start == std::string::npos) return {};
        ++start;
    }
    // The last field may be followed by the line end instead of a comma: "12.00\r\n" as field 11
    // gives "12.00".
    const std::size_t end = request.find_first_of(",\r\n", start);
    return request.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace

std::string RequestAmount(const std::string& request) { return RequestField(request, 11); }

std::string RequestCashBack(const std::string& request) { return RequestField(request, 12); }

} // namespace vx::peers::portway
