// AdoClasses.h - the creatable ADO classes, registered with the automation
// layer by class identifier when the library loads.
//
// Exports: CLSID_Connection, CLSID_Command, CLSID_Recordset.
//
// Every process that links platform/ado can create a Connection
// ({00000514-0000-0010-8000-00AA006D2EA4}), a Command
// ({00000507-0000-0010-8000-00AA006D2EA4}) and a Recordset
// ({00000535-0000-0010-8000-00AA006D2EA4}) with vx::com::CreateObject(clsid);
// members are then reached by name through each object's own dispatch.
#pragma once

#include "platform/com/Guid.h"

namespace vx::ado {

extern const com::Guid CLSID_Connection;
extern const com::Guid CLSID_Command;
extern const com::Guid CLSID_Recordset;

} // namespace vx::ado
