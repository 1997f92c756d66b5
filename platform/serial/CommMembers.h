// CommMembers.h - the automation members of the serial control, written
// once for both of its faces: the creatable object (MSCommObject) and the
// control on a form (MSCommControl).
//
// Exports: AddCommMembers, CommInput, CommOutput.
//
// Members, by name (case-insensitive) and numbered in this order, as the
// original's type library is not kept: CommPort (Integer), Settings
// (String), Handshaking (Long), PortOpen (Boolean), Output (Variant, let),
// Input (Variant, get), InBufferCount (Integer), OutBufferCount (Integer),
// InputLen (Integer), InputMode (Long), RThreshold (Integer), SThreshold
// (Integer), CommEvent (Integer, get), NullDiscard, DTREnable, RTSEnable
// (Boolean). The event interface has OnComm() alone.
#pragma once

#include "platform/com/MemberTable.h"
#include "platform/serial/MSComm.h"
#include "platform/vb/Variant.h"

#include <span>

namespace vx::serial {

// What Input gives to a late-bound caller: a String, or in binary input mode
// a Byte array from index 0 (an empty one when nothing was received).
vb::Variant CommInput(MSComm& comm);

// Output of a late-bound value: an array is sent as bytes (each element
// converted with CByte: 6 or 13 when one cannot be), anything else as its
// String.
void CommOutput(MSComm& comm, const vb::Variant& value);

// Adds the members above to `b`; `comm(owner)` is the owner's MSComm.
template <class Owner, class Access>
void AddCommMembers(com::MemberTableBuilder<Owner>& b, Access comm) {
    using com::ArgType;
    using com::ByVal;
    using vb::Variant;
    using Args = std::span<Variant>;
    // The arguments arrive converted to the declared type.
    struct Arg {
        static std::int16_t GetInteger(const Variant& v) { return v.GetInteger(); }
        static std::int32_t GetLong(const Variant& v) { return v.GetLong(); }
        static std::string GetString(const Variant& v) { return v.GetString(); }
        static bool IsTrue(const Variant& v) { return v.GetBooleanRaw() != 0; }
    };
#define VX_COMM_PROP(Name, Type, Value, Put)                                                            \
    b.Get(#Name, {}, [comm](Owner& o, Args) { return Variant(comm(o).Name()); }).Returns(ArgType::Type); \
    b.Let(#Name, {ByVal(ArgType::Type, #Name)}, [comm](Owner& o, Args a) { comm(o).Put(Arg::Value(a[0])); })
    VX_COMM_PROP(CommPort, Integer, GetInteger, SetCommPort);
    VX_COMM_PROP(Settings, String, GetString, SetSettings);
    VX_COMM_PROP(Handshaking, Long, GetLong, SetHandshaking);
    VX_COMM_PROP(PortOpen, Boolean, IsTrue, SetPortOpen);
    b.Let("Output", {ByVal(ArgType::Variant, "Output")}, [comm](Owner& o, Args a) { CommOutput(comm(o), a[0]); });
    b.Get("Input", {}, [comm](Owner& o, Args) { return CommInput(comm(o)); });
    VX_COMM_PROP(InBufferCount, Integer, GetInteger, SetInBufferCount);
    VX_COMM_PROP(OutBufferCount, Integer, GetInteger, SetOutBufferCount);
    VX_COMM_PROP(InputLen, Integer, GetInteger, SetInputLen);
    VX_COMM_PROP(InputMode, Long, GetLong, SetInputMode);
    VX_COMM_PROP(RThreshold, Integer, GetInteger, SetRThreshold);
    VX_COMM_PROP(SThreshold, Integer, GetInteger, SetSThreshold);
    b.Get("CommEvent", {}, [comm](Owner& o, Args) { return Variant(comm(o).CommEvent()); }).Returns(ArgType::Integer);
    VX_COMM_PROP(NullDiscard, Boolean, IsTrue, SetNullDiscard);
    VX_COMM_PROP(DTREnable, Boolean, IsTrue, SetDTREnable);
    VX_COMM_PROP(RTSEnable, Boolean, IsTrue, SetRTSEnable);
#undef VX_COMM_PROP
}

} // namespace vx::serial
