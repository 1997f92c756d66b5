// MSCommObject.h - the serial communications control as an automation
// object: created by ProgID, reached by member name, its OnComm event raised
// through a connection point.
//
// Exports: MSCommObject, CLSID_MSComm, DIID_MSCommEvents, kMSCommProgId,
// RegisterSerialClasses.
//
// It wraps one MSComm (the members are those of CommMembers.h); OnComm(),
// dispatch id 1 of the event interface, reaches every advised sink on the
// UI thread of the port's opener. On a form the control is an MSCommControl,
// which offers the same members.
#pragma once

#include "platform/com/ConnectionPoint.h"
#include "platform/com/Guid.h"
#include "platform/com/MemberTable.h"
#include "platform/serial/MSComm.h"

namespace vx::serial {

inline constexpr com::Guid CLSID_MSComm{0xA8F19D0C, 0x606B, 0x4AEF, {0xA9, 0x06, 0x37, 0xF8, 0x06, 0x1A, 0xF0, 0xC0}};
inline constexpr com::Guid DIID_MSCommEvents{0xD4C9C77E, 0x585C, 0x4BA5, {0xA7, 0x20, 0xE4, 0xBF, 0x0B, 0x1E, 0x78, 0x9B}};

inline constexpr const char* kMSCommProgId = "MSCommLib.MSComm";

class MSCommObject : public com::Dispatchable<MSCommObject>,
                     public com::ConnectionPointContainer,
                     private MSCommEvents {
public:
    static const com::MemberTable& Members();
    static const com::MemberTable& EventMembers();

    MSCommObject();
    MSComm& Comm() { return comm_; }
    std::vector<com::ConnectionPoint*> ConnectionPoints() override { return {&events_}; }

private:
    void OnComm() override;
    MSComm comm_;
    com::SinkList events_;
};

// Makes the control creatable by ProgID in this process (class keys in the
// root's registry, the class object in the process's class table).
// Idempotent per root; throws vb::VbError when the registry refuses.
void RegisterSerialClasses();

} // namespace vx::serial
