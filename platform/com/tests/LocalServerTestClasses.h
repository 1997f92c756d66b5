// LocalServerTestClasses.h - the identities of the tests' own local server
// (comlocalserver) and its client (comlocalclient): one program, one AppID,
// two classes, as a real server with a pair of classes has.
//
//  VxTest.Echo  apartment-threaded, one object per creation, served on the
//               server's main thread: values, errors, callbacks, events.
//  VxTest.Free  free-threaded singleton, served by the worker pool: calls at
//               the same time, events from threads of its own, the Global
//               Interface Table.
#pragma once

#include "platform/com/Guid.h"
#include "platform/com/InterfaceSlots.h"

namespace vx::com::testing {

inline const Guid kTestAppId = GuidOf("{6E1F0A10-5B2C-4C3D-9E4F-A0B1C2D3E401}");
inline const Guid kEchoClsid = GuidOf("{6E1F0A10-5B2C-4C3D-9E4F-A0B1C2D3E402}");
inline const Guid kFreeClsid = GuidOf("{6E1F0A10-5B2C-4C3D-9E4F-A0B1C2D3E403}");
inline const Guid kEchoEvents = GuidOf("{6E1F0A10-5B2C-4C3D-9E4F-A0B1C2D3E404}");
inline const Guid kFreeEvents = GuidOf("{6E1F0A10-5B2C-4C3D-9E4F-A0B1C2D3E405}");
// A declared interface of Echo, called by slot (derived from IUnknown).
inline const Guid kIEchoSlots = GuidOf("{6E1F0A10-5B2C-4C3D-9E4F-A0B1C2D3E406}");
// A class whose program ends before it registers, and one without a program.
inline const Guid kDeadClsid = GuidOf("{6E1F0A10-5B2C-4C3D-9E4F-A0B1C2D3E407}");
inline const Guid kMissingClsid = GuidOf("{6E1F0A10-5B2C-4C3D-9E4F-A0B1C2D3E408}");
// A class the test process serves itself.
inline const Guid kProbeClsid = GuidOf("{6E1F0A10-5B2C-4C3D-9E4F-A0B1C2D3E409}");

inline constexpr const char* kServerPath = "C:\\Program Files\\Vx Test\\comlocalserver.exe";

// The event both classes raise: Ping(n), DISPID 1.
inline constexpr int kPingDispid = 1;

// Echo's slots: Echo (3), SetLong (4), Fail (5).
inline void DeclareEchoSlots() {
    DeclareInterfaceSlots(kIEchoSlots, kFirstSlotOfUnknown, {{"Echo"}, {"SetLong"}, {"Fail"}});
}

} // namespace vx::com::testing
