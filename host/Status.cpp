// Status.cpp - the session's Status object.
#include "host/Status.h"

namespace vx::host {

using com::ArgType;
using com::ByVal;
using vb::Variant;

// Maps the names a COM caller uses to small functions that read or write the fields of the Status
// they are given, so nothing is cached between calls.
const com::MemberTable& Status::Members() {
    // Built once, on the first call, and holds no object's state; OK's let turns any nonzero raw
    // Boolean, such as -1, into true.
    static const com::MemberTable table =
        com::MemberTableBuilder<Status>("Status")
            .Get("OK", {}, [](Status& s, auto) { return Variant(s.ok); })
            .Let("OK", {ByVal(ArgType::Boolean)}, [](Status& s, auto a) { s.ok = a[0].GetBooleanRaw() != 0; })
            .Get("Code", {}, [](Status& s, auto) { return Variant(s.code); })
            .Let("Code", {ByVal(ArgType::Long)}, [](Status& s, auto a) { s.code = a[0].GetLong(); })
            .Get("Parameter1", {}, [](Status& s, auto) { return Variant(s.parameter1); })
            .Let("Parameter1", {ByVal(ArgType::String)}, [](Status& s, auto a) { s.parameter1 = a[0].GetString(); })
            .Sub("Clear", {}, [](Status& s, auto) { s.Clear(); })
            .Build();
    // The reference stays valid after return because the table is static.
    return table;
}

} // namespace vx::host
