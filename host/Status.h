// Status.h - the session's Status: the outcome of the last validation or
// printer claim, which the add-in reads right after its call.
//
// Exports: Status.
//
// Members by name: OK (get and let), Code, Parameter1, Clear. Clear makes
// OK True, Code 0 and Parameter1 "".
#pragma once

#include <string>

#include "platform/com/MemberTable.h"

namespace vx::host {

class Status : public com::Dispatchable<Status> {
public:
    void Clear() {
        ok = true;
        code = 0;
        parameter1.clear();
    }
    void Set(bool isOk, std::int32_t statusCode = 0, std::string parameter = {}) {
        ok = isOk;
        code = statusCode;
        parameter1 = std::move(parameter);
    }

    bool ok = true;
    std::int32_t code = 0;
    std::string parameter1;

    static const com::MemberTable& Members();
};

} // namespace vx::host
