// MSCommObject.cpp - member table, event and registration of the serial control.
#include "platform/serial/MSCommObject.h"

#include "platform/com/ClassFactory.h"
#include "platform/com/ClassTable.h"
#include "platform/com/Registration.h"
#include "platform/serial/CommMembers.h"

#include <mutex>

namespace vx::serial {

// Exposes one MSComm as an automation object, with a member table for calls and an event table for
// sinks. The object is the MSComm's own event receiver, so each OnComm from the control is passed
// to the sinks in events_. Both tables are built once, on first use, and shared by all instances.
MSCommObject::MSCommObject() : events_(DIID_MSCommEvents, &EventMembers()) { comm_.SetEvents(this); }

// The 1 must match the Id given to OnComm in EventMembers.
void MSCommObject::OnComm() { events_.Fire(1, {}); }

const com::MemberTable& MSCommObject::EventMembers() {
    static const com::MemberTable table =
        com::MemberTableBuilder<MSCommObject>("DMSCommEvents").Sub("OnComm", {}, {}).Id(1).Build();
    return table;
}

const com::MemberTable& MSCommObject::Members() {
    static const com::MemberTable table = [] {
        com::MemberTableBuilder<MSCommObject> b("MSComm");
        AddCommMembers(b, [](MSCommObject& o) -> MSComm& { return o.comm_; });
        return b.Build();
    }();
    return table;
}

void RegisterSerialClasses() {
    static std::mutex mutex;
    static bool inTable = false;
    std::lock_guard lock(mutex);
    com::ClassRegistration registration;
    registration.clsid = CLSID_MSComm;
    registration.description = "Serial Communications Control";
    registration.progId = kMSCommProgId;
    registration.control = true;
    // The keys are written on each call, as the registry root may differ, while the class table
    // entry is added once per process.
    com::RegisterClassKeys(registration, "C:\\Windows\\System32\\vx_serial.dll");
    if (!inTable) {
        com::ClassTable::Register(com::ClassInfo{registration, {}, [] { return vb::ObjectRef(new MSCommObject()); }});
    }
    // Set only after Register has returned, so a call that throws leaves the next one free to try
    // again.
    inTable = true;
}

} // namespace vx::serial
