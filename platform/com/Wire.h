// Wire.h - how calls between local servers and their clients travel on the
// root's bus, and the encoding of the values they carry.
//
// Exports: ObjectAddress, WireRequest, WireReply, EncodeValues, DecodeValues,
// the bus and interface names (kObjectInterface, ClassBusName, AppBusName,
// ClassObjectPath).
//
// The wire:
//  - Every thread that talks over the bus has its own connection, so its own
//    unique name (":1.42"). An object is exported on the connection of the
//    thread that serves it (its apartment's thread, or the free-threaded
//    dispatcher) at one object path of its own, "/vx/obj/<n>"; a reference
//    to it is (unique name, path, type name).
//  - A class object registered for use by other processes is exported at
//    "/vx/class/C<32 hex digits of the CLSID>" by a connection that owns the
//    name "vx.Class.C<hex>"; a server process owns "vx.App.A<hex of the
//    AppID>" for its whole life, which makes it the one process of its AppID.
//  - One interface, "vx.com.Object", with three methods:
//      Call(s op, s name, i dispid, i kind, s iid, i slot, ay args)
//        -> (i status, ay values, s source, s description)
//      AddRef(u count, s client)   one-way: `client` holds `count` more
//      Release(u count)            one-way: the sender holds `count` fewer
//    Call's ops:
//      "Invoke"         the member by `name` when given (bound ignoring
//                       case), else by `slot` of interface `iid` when
//                       `slot` > 0, else by `dispid`; `kind` is the call
//                       flags; values: the result, then every argument as
//                       the member left it (by-reference ones are written
//                       back, also when the member failed)
//      "GetIDOfName"    values: the DISPID (Long)
//      "CreateInstance" class objects: values: the object as `iid`
//      "LockServer"     class objects: args: a Boolean
//      "Points"         values: the event interfaces' identifiers (texts)
//      "Advise"         args: the sink; values: the cookie (Long)
//      "Unadvise"       args: the cookie
//      "NewEnum"        values: the items
//    `status` is the HRESULT bit for bit, with the callee's error source
//    and description.
//  - A bus error of the call (the callee's connection gone, the object no
//    longer exported) reaches the caller as RPC_E_DISCONNECTED.
//
// Values ("ay", little-endian): u32 count, then each value as u16 kind (the
// VarType numbers) and its payload: Integer and Boolean i16 (a Boolean's raw
// value), Long and Error i32, Byte u8, Single f32, Double and Date f64,
// Currency i64 (ten-thousandths), String u32 length and the bytes as they are
// (Windows-1252, zeros included), Object u8 present then three Strings
// (unique name, path, type name), Array u16 element kind, u8 dimensions
// (0 for an array not yet dimensioned, which has no elements), per dimension
// i32 lower and upper, then the elements. Empty and Null carry
// nothing; a null text is the Empty value, so it stays distinct from "".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/com/Guid.h"
#include "platform/vb/Object.h"
#include "platform/vb/Variant.h"

namespace vx::com::wire {

inline constexpr const char* kObjectInterface = "vx.com.Object";

// Where an exported object lives.
struct ObjectAddress {
    std::string bus;  // the unique name of the exporting connection
    std::string path;
    std::string typeName;
};

std::string ClassBusName(const Guid& clsid);
std::string AppBusName(const Guid& appId);
std::string ClassObjectPath(const Guid& clsid);

struct WireRequest {
    std::string op;
    std::string name;
    std::int32_t dispid = -1;
    std::int32_t kind = 1;
    std::string iid;
    std::int32_t slot = 0;
    std::vector<vb::Variant> args;
};

struct WireReply {
    std::int32_t status = 0;
    std::vector<vb::Variant> values;
    std::string source;
    std::string description;
    std::shared_ptr<void> hold; // the callee's: kept until the reply is sent
};

// Turns an object into its address for the receiver (and counts the
// receiver's reference), and an address back into an object.
using ObjectWriter = std::function<ObjectAddress(const vb::ObjectRef&)>;
using ObjectReader = std::function<vb::ObjectRef(const ObjectAddress&)>;

std::vector<std::uint8_t> EncodeValues(std::span<const vb::Variant> values, const ObjectWriter& writeObject);
// Throws std::runtime_error for bytes that are no encoding of values.
std::vector<vb::Variant> DecodeValues(std::span<const std::uint8_t> bytes, const ObjectReader& readObject);

} // namespace vx::com::wire
