// LocalServers.h - COM local servers: classes served by another process of
// the same root, reached over the root's bus (RootBus.h, Wire.h).
//
// Exports: UseLocalServers, the transport's status codes (RPC_E_DISCONNECTED,
// E_ACCESSDENIED, RPC_E_TIMEOUT), StatusError, CallTimeLimit (CallTimeLimit.h), InvokeForStatus, InvokeSlotForStatus,
// RegisterClassObject, RevokeClassObject, ClaimAppId, SetServiceMode,
// AddRefServerProcess, ReleaseServerProcess, ServerLockCount, RunServerLoop,
// GlobalInterfaceTable, IsProxy, SetActivationLimit.
//
// Clients. Creation finds a class's LocalServer32 (Creation.h's activator,
// installed when this library is loaded): when no process of the class's
// AppID serves the class, its program is started with "-Embedding" and the
// caller waits, for at most the activation limit (30 s), until the program has
// registered the class object, then asks it for the instance. Launches of one
// AppID take the lock <root>/bus/launch-<appid>.lock, and a server owns its
// AppID's bus name for its life, so concurrent activations give one process.
// The client starts the server from the registry, as its LocalServer32 says:
// the bus daemon has no activation files, so the registry stays the one
// source of what serves a class. Activation waits without pumping.
// A class without LocalServer32 gives REGDB_E_CLASSNOTREG; a program that is
// missing, cannot start, ends or never registers its class gives
// CLASS_E_CLASSNOTAVAILABLE, which CreateObject raises as 429.
// A server found this way may be ending (its lock count reached 0) by the
// time its class object is asked: it answers CO_E_SERVER_STOPPING or is gone.
// The class object of the client then activates the class anew, passing over
// that process until it has let the class's name go, for as long as an
// activation may wait; so creation and LockServer never fail because a
// server of the same AppID ends at the same time. A stopping server takes no
// LockServer lock.
//
// An object of another process is a proxy: calls by name, DISPID and slot,
// events (its connection points) and references cross to the object's own
// process and thread. The caller blocks in its thread's pumping wait
// (ThreadQueue::PumpUntil) with operator input held back, so calls and events
// that arrive for it meanwhile, timers and paint run inside the wait. A call
// carries no time-out of its own; a CallTimeLimit scope gives the calls of its
// thread one. A call to a process that is gone fails at once with
// RPC_E_DISCONNECTED.
//
// Threads. Each thread that talks over the bus has its own connection, served
// by its own message loop (WatchFd), so an inbound call or event runs on the
// thread that owns its object, one at a time, only while that thread pumps.
// Free-threaded classes (registered with `freeThreaded`) are served by one
// dispatcher thread that hands the calls to a pool of worker threads, so they
// run concurrently; an object made or returned on a worker is served there too.
// Objects of this process come back as themselves, not as proxies.
//
// Servers. RegisterClassObject exports a class object for use by any number
// of clients; the process's lock count covers every object handed out to
// another process, every LockServer lock and AddRefServerProcess. When a
// release brings it to 0 the class objects are revoked and WM_QUIT is posted
// to the thread that runs RunServerLoop, unless the server runs as a service.
// A client that ends (the bus reports its connection gone) releases all it
// held: its references and its LockServer locks (a lock is held by the
// connection that took it; an unlock from another thread of the same process
// gives it back, and an unlock never takes another client's lock). An object
// returned to a client that ended during the call counts nothing and goes
// with the reply. Every inbound call is checked against the caller's user id, which
// the bus gives for the sender: another user than the server's own is
// refused with E_ACCESSDENIED before any member runs.
#pragma once

#include "platform/com/CallTimeLimit.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/vb/Object.h"
#include "platform/vb/VbError.h"

namespace vx::com {

inline constexpr HRESULT RPC_E_DISCONNECTED = MakeHResult(0x80010108);
inline constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005);
inline constexpr HRESULT RPC_E_TIMEOUT = MakeHResult(0x8001011F);

// Installs the local-server activator; loading this library does it too.
void UseLocalServers();

// The run-time error of a failed call to another process, which keeps the
// status bit for bit (the error number follows HResult.h's mapping).
class StatusError : public vb::VbError {
public:
    StatusError(HRESULT status, std::string source, std::string description);
    HRESULT Status() const noexcept { return status_; }

private:
    HRESULT status_;
};

// A call as a caller of an interface that returns statuses sees it: the
// member's status bit for bit (S_OK when it succeeded), with the error
// information left on this thread (TakeErrorInfo). Objects of this process
// give the status of the run-time error their member raised.
HRESULT InvokeForStatus(const vb::ObjectRef& object, std::string_view name, vb::InvokeKind kind,
                        std::span<vb::Variant> args, vb::Variant* result);
HRESULT InvokeSlotForStatus(const vb::ObjectRef& object, const Guid& iid, int slot, std::span<vb::Variant> args,
                            vb::Variant* result);

// True for a proxy of an object of another process.
bool IsProxy(const vb::ObjectRef& object);

// Where a proxy's object lives: its process's connection and object path
// (diagnostics, and tests that speak the wire themselves). False for an
// object of this process.
bool ProxyLocation(const vb::ObjectRef& object, std::string* bus, std::string* path);

// How long an activation waits for a started server to register its class.
void SetActivationLimit(std::chrono::milliseconds limit);

// --- Servers -----------------------------------------------------------

// Registers `factory` (a ClassFactory) as the class object of `clsid` for
// other processes, for multiple use. A free-threaded class is served by the
// worker pool, any other by the calling thread, which must pump. `*cookie`
// identifies the registration. E_POINTER for a null cookie, E_INVALIDARG for
// a factory that is no class factory, CO_E_OBJISREG when the class is
// already registered by a process.
HRESULT RegisterClassObject(const Guid& clsid, const vb::ObjectRef& factory, bool freeThreaded,
                            std::uint32_t* cookie);
// Revokes a registration; E_INVALIDARG for an unknown cookie.
HRESULT RevokeClassObject(std::uint32_t cookie);

inline constexpr HRESULT CO_E_OBJISREG = MakeHResult(0x800401FC);
// A class object's answer once its process's lock count has ended it.
inline constexpr HRESULT CO_E_SERVER_STOPPING = MakeHResult(0x80080008);

// Makes this process the one server of `appId`: false when another process
// already is (it should end).
bool ClaimAppId(const Guid& appId);

// A service stays when its lock count reaches 0.
void SetServiceMode(bool service);

// The lock count's own holds, for a server's code that keeps itself alive.
void AddRefServerProcess();
void ReleaseServerProcess();
std::uint32_t ServerLockCount();

// Runs the calling thread's message loop until WM_QUIT (the lock count's end,
// or a post of its own), then revokes every class object still registered.
// Returns 0.
int RunServerLoop();

// --- The Global Interface Table -----------------------------------------

// Keeps objects (proxies above all) for other threads of this process.
class GlobalInterfaceTable {
public:
    // E_POINTER for a null object or cookie.
    static HRESULT Register(const vb::ObjectRef& object, std::uint32_t* cookie);
    // E_INVALIDARG for an unknown cookie; RPC_E_DISCONNECTED, at once, for a
    // proxy whose process is gone.
    static HRESULT Get(std::uint32_t cookie, vb::ObjectRef* object);
    // E_INVALIDARG for an unknown cookie.
    static HRESULT Revoke(std::uint32_t cookie);
};

} // namespace vx::com
