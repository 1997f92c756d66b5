// AdoClasses.cpp - registration of the creatable ADO classes (see
// AdoClasses.h).
#include "platform/ado/AdoClasses.h"

#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/com/ClassFactory.h"

namespace vx::ado {

const com::Guid CLSID_Connection = com::GuidOf("{00000514-0000-0010-8000-00AA006D2EA4}");
const com::Guid CLSID_Command = com::GuidOf("{00000507-0000-0010-8000-00AA006D2EA4}");
const com::Guid CLSID_Recordset = com::GuidOf("{00000535-0000-0010-8000-00AA006D2EA4}");

namespace {

template <class T>
std::uint32_t Register(const com::Guid& clsid, const char* description) {
    com::ClassRegistration registration;
    registration.clsid = clsid;
    registration.description = description;
    registration.threadingModel = "Apartment";
    return com::ClassTable::RegisterBuiltIn(com::DescribeClass<T>(registration));
}

// Creatable by class identifier in every process that loads the library.
const std::uint32_t kRegistered[] = {
    Register<Connection>(CLSID_Connection, "Connection"),
    Register<Command>(CLSID_Command, "Command"),
    Register<Recordset>(CLSID_Recordset, "Recordset"),
};

} // namespace

} // namespace vx::ado
