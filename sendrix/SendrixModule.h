// SendrixModule.h - the UK communications library's list of public classes
// and its module entries.
//
// Exports: kSendrixModule, SendrixClasses.
//
// Model: the library is an in-process server. Its classes (Transaction,
// User, Error, Account, IIN, Database, IRecord, LRecord and the channels
// Socket and SSL) are listed once,
// each with its ProgID "Sendrix.<Class>", its fixed class id and the id of
// its dual interface "_<Class>"; the module's entries (DllGetClassObject and
// the registration entries) serve that list, so a caller creates them by
// ProgID as it would the library installed on Windows.
#pragma once

#include <string_view>
#include <vector>

#include "platform/com/ClassFactory.h"

namespace vx::sendrix {

// Where the library's module is installed; the loader maps it to
// libsendrix.so in the module folders.
inline constexpr std::string_view kSendrixModule = "C:\\Program Files\\Sendrix\\Sendrix.dll";

// Every class the module serves, in interface order of the type library.
const std::vector<com::ClassInfo>& SendrixClasses();

} // namespace vx::sendrix
