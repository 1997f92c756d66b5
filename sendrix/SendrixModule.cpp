// SendrixModule.cpp - the library module's entries over its class list.
#include "sendrix/SendrixModule.h"

#include "platform/com/ModuleClasses.h"
#include "sendrix/Account.h"
#include "sendrix/Database.h"
#include "sendrix/Error.h"
#include "sendrix/IIN.h"
#include "sendrix/IRecord.h"
#include "sendrix/LRecord.h"
#include "sendrix/SSL.h"
#include "sendrix/Socket.h"
#include "sendrix/Transaction.h"
#include "sendrix/User.h"

namespace vx::sendrix {

namespace {

// The description of one public class: its ProgID, class id and the id of
// its dual interface.
template <typename T>
com::ClassInfo Describe(const char* progId, const char* clsid, const char* iid) {
    // The ProgID doubles as the class's readable description, so one string feeds both fields. T
    // decides which C++ class the entry stands for; the two id strings must belong to that same
    // class.
    com::ClassRegistration registration;
    registration.clsid = com::GuidOf(clsid);
    registration.description = progId;
    registration.progId = progId;
    return com::DescribeClass<T>(std::move(registration), {com::GuidOf(iid)});
}

} // namespace

// The list is a function-local static: it is built on the first call, with C++ guarding concurrent
// first calls, and the returned reference stays valid afterwards. Building it on demand also
// avoids depending on the initialization order of other source files.
const std::vector<com::ClassInfo>& SendrixClasses() {
    // The second string is the class id, the third the dual interface id. COM clients bind to
    // these values, so an existing id must stay as it is and a new class needs fresh ones. The
    // last pair jumps from 52 to 55 because 53 is already taken by Socket's event interface.
    static const std::vector<com::ClassInfo> classes = {
        Describe<Transaction>("Sendrix.Transaction", "{6C1E2A40-3B5D-4F7E-9A12-0D4C8B7E5101}",
                              "{6C1E2A41-3B5D-4F7E-9A12-0D4C8B7E5101}"),
        Describe<User>("Sendrix.User", "{6C1E2A42-3B5D-4F7E-9A12-0D4C8B7E5101}",
                       "{6C1E2A43-3B5D-4F7E-9A12-0D4C8B7E5101}"),
        Describe<Error>("Sendrix.Error", "{6C1E2A44-3B5D-4F7E-9A12-0D4C8B7E5101}",
                        "{6C1E2A45-3B5D-4F7E-9A12-0D4C8B7E5101}"),
        Describe<Account>("Sendrix.Account", "{6C1E2A46-3B5D-4F7E-9A12-0D4C8B7E5101}",
                          "{6C1E2A47-3B5D-4F7E-9A12-0D4C8B7E5101}"),
        Describe<IIN>("Sendrix.IIN", "{6C1E2A48-3B5D-4F7E-9A12-0D4C8B7E5101}",
                      "{6C1E2A49-3B5D-4F7E-9A12-0D4C8B7E5101}"),
        Describe<Database>("Sendrix.Database", "{6C1E2A4A-3B5D-4F7E-9A12-0D4C8B7E5101}",
                           "{6C1E2A4B-3B5D-4F7E-9A12-0D4C8B7E5101}"),
        Describe<IRecord>("Sendrix.IRecord", "{6C1E2A4C-3B5D-4F7E-9A12-0D4C8B7E5101}",
                          "{6C1E2A4D-3B5D-4F7E-9A12-0D4C8B7E5101}"),
        Describe<LRecord>("Sendrix.LRecord", "{6C1E2A4E-3B5D-4F7E-9A12-0D4C8B7E5101}",
                          "{6C1E2A4F-3B5D-4F7E-9A12-0D4C8B7E5101}"),
        Describe<Socket>("Sendrix.Socket", "{6C1E2A50-3B5D-4F7E-9A12-0D4C8B7E5101}",
                         "{6C1E2A51-3B5D-4F7E-9A12-0D4C8B7E5101}"),
        Describe<SSL>("Sendrix.SSL", "{6C1E2A52-3B5D-4F7E-9A12-0D4C8B7E5101}",
                      "{6C1E2A55-3B5D-4F7E-9A12-0D4C8B7E5101}"),
    };
    return classes;
}

} // namespace vx::sendrix

// Stands outside the namespace, hence the fully qualified names.
VX_COM_MODULE(::vx::sendrix::kSendrixModule, ::vx::sendrix::SendrixClasses())
