// LocalServers.cpp - the bus transport of local servers: connections per
// thread, exported objects, proxies, activation and the server's lifetime.
#include "platform/com/LocalServers.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sdbus-c++/sdbus-c++.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "platform/com/ClassFactory.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Creation.h"
#include "platform/com/InterfaceSlots.h"
#include "platform/com/LocalServerSetup.h"
#include "platform/com/Registration.h"
#include "platform/com/RootBus.h"
#include "platform/com/Wire.h"
#include "platform/files/SystemRoot.h"
#include "platform/forms/MessageQueue.h"

namespace vx::com {

namespace {

using wire::ObjectAddress;
using wire::WireReply;
using wire::WireRequest;

constexpr std::uint64_t kNoTimeout = UINT64_MAX;
constexpr int kLaunchAttempts = 3;
constexpr const char* kDaemon = "org.freedesktop.DBus";
constexpr const char* kDaemonPath = "/org/freedesktop/DBus";

bool IsBusGoneError(const std::string& name) {
    return name == "org.freedesktop.DBus.Error.ServiceUnknown" || name == "org.freedesktop.DBus.Error.NoReply" ||
           name == "org.freedesktop.DBus.Error.Disconnected" || name == "org.freedesktop.DBus.Error.UnknownObject" ||
           name == "org.freedesktop.DBus.Error.NameHasNoOwner" || name == "org.freedesktop.DBus.Error.UnknownMethod";
}

struct Channel;

// An object of this process that other processes hold.
struct Export {
    std::string path;
    vb::ObjectRef object;
    Channel* home = nullptr;
    std::shared_ptr<forms::ThreadQueue> homeQueue;
    std::map<std::string, std::uint32_t> clients; // unique name -> references
    bool classObject = false;
    bool counted = false; // holds one lock of the server
    std::unique_ptr<sdbus::IObject> busObject; // made and dropped on the home thread
    std::atomic<bool> published{false};         // its bus object was made (it may be dropped since)
};

struct ClassRegistrationEntry {
    Guid clsid;
    std::string path;
    Channel* home = nullptr;
    std::shared_ptr<forms::ThreadQueue> homeQueue;
};

struct ProcessState {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<Export>> exports;  // by path
    std::map<const vb::Object*, std::string> pathOf;          // exported object -> path
    // This process's connections, each with the root whose bus named it: a
    // connection to an earlier root's bus may still be open, and its name
    // may be another process's on the bus of now.
    std::set<std::pair<std::uint64_t, std::string>> ownNames;
    std::set<std::string> gone;                               // peers the bus reported gone
    // LockServer locks by the client connection that took them, so that a
    // client that ends gives back what it held.
    std::map<std::string, std::uint32_t> serverLocks;
    std::map<std::string, uid_t> uids;                        // sender -> user id
    std::uint64_t nextPath = 1;
    std::uint32_t locks = 0;
    bool service = false;
    bool serving = false; // class objects were registered: the lock count ends the process
    bool stopping = false; // the count reached 0 and the class objects go
    std::shared_ptr<forms::ThreadQueue> loopQueue;
    bool endPending = false; // the count reached 0 before the loop ran: it ends at once
    std::map<std::uint32_t, ClassRegistrationEntry> classes;
    std::uint32_t nextCookie = 1;
    std::chrono::milliseconds activationLimit{30000};
    std::uint64_t generation = 0; // the root whose bus the names above belong to

    // True for a connection of this process on the bus of now; under `mutex`.
    bool IsOwnName(const std::string& name) const { return ownNames.count({generation, name}) != 0; }
};

ProcessState& State() {
    static ProcessState* state = new ProcessState; // outlives every thread
    return *state;
}

void LockProcess();
void UnlockProcess();
bool TryLockProcess();
std::vector<std::uint8_t> Encode(std::span<const vb::Variant> values, const std::string& receiver);
void PeerGone(const std::string& name);
WireReply Serve(const std::string& path, const std::string& sender, const WireRequest& request,
                const std::vector<std::uint8_t>& args);

// One thread's connection to the root's bus.
struct Channel {
    std::unique_ptr<sdbus::IConnection> connection;
    std::shared_ptr<forms::ThreadQueue> queue;
    int watch = -1;
    std::string name;
    bool pool = false;
    bool broken = false;
    bool watchingPeers = false;
    std::uint64_t generation = 0;
    std::atomic<bool> drainQueued{false};
    std::unique_ptr<sdbus::IProxy> daemon;
    std::map<std::uint64_t, sdbus::MethodCall> deferred; // the pool's calls being served
    std::uint64_t nextDeferred = 1;
    // A call's reply is checked against what its object's registration
    // declared, so an object dropped while calls to it are being served keeps
    // its registration until the last of them is answered. Home thread only.
    std::map<std::string, int> answering;                                  // path -> calls taken, not answered
    std::multimap<std::string, std::unique_ptr<sdbus::IObject>> retired;   // path -> registrations kept for them

    explicit Channel(bool isPool) : pool(isPool) {
        connection = sdbus::createSessionBusConnectionWithAddress(RootBus::Address());
        connection->setMethodCallTimeout(kNoTimeout);
        name = connection->getUniqueName();
        generation = files::SystemRoot::Generation();
        queue = forms::ThreadQueue::Current().Shared();
        daemon = sdbus::createProxy(*connection, kDaemon, kDaemonPath);
        {
            std::lock_guard lock(State().mutex);
            // Unique names are unique on one bus only: a new root's bus reuses them.
            if (State().generation != generation) {
                State().generation = generation;
                State().gone.clear();
                State().uids.clear();
            }
            State().ownNames.emplace(generation, name);
        }
        watch = queue->WatchFd(connection->getEventLoopPollData().fd, EPOLLIN, [this](std::uint32_t) { Drain(); });
        Kick();
    }

    ~Channel() {
        DropExports();
        queue->UnwatchFd(watch);
        std::lock_guard lock(State().mutex);
        State().ownNames.erase({generation, name});
    }

    // The exports served here go with the connection.
    void DropExports() {
        std::vector<std::shared_ptr<Export>> mine;
        {
            std::lock_guard lock(State().mutex);
            for (auto it = State().exports.begin(); it != State().exports.end();) {
                if (it->second->home == this) {
                    mine.push_back(it->second);
                    State().pathOf.erase(it->second->object.Get());
                    it = State().exports.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto& e : mine) {
            e->busObject.reset();
            if (e->counted) UnlockProcess();
        }
    }

    // Serves everything the connection has read or can read now.
    void Drain() {
        drainQueued = false;
        if (broken) return;
        try {
            while (connection->processPendingRequest()) {
            }
        } catch (const sdbus::Error& e) {
            broken = true;
            std::cerr << "vx com: the bus connection " << name << " failed: " << e.getMessage() << "\n";
            // A server whose bus went away has nobody left to serve.
            std::lock_guard lock(State().mutex);
            if (State().serving && State().loopQueue) State().loopQueue->PostMsg(forms::Msg{0, forms::WM_QUIT, 0, 0});
        }
    }

    // After the connection was used outside the loop it may hold read messages
    // that its descriptor no longer shows: serve them soon.
    void Kick() {
        if (!drainQueued.exchange(true)) queue->Post([this] { Drain(); });
    }

    void OnCall(const std::string& path, sdbus::MethodCall call) {
        WireRequest request;
        std::vector<std::uint8_t> args;
        call >> request.op >> request.name >> request.dispid >> request.kind >> request.iid >> request.slot >> args;
        const std::string sender = call.getSender();
        ++answering[path];
        if (pool) {
            const std::uint64_t id = nextDeferred++;
            deferred.emplace(id, call);
            SubmitToPool(id, path, sender, std::move(request), std::move(args));
            return;
        }
        queue->Post([this, call, path, sender, request = std::move(request), args = std::move(args)]() mutable {
            Reply(call, Serve(path, sender, request, args));
            Answered(path);
        });
    }

    // Drops the bus registration of an export, once no call to it waits for
    // its reply; on this channel's thread.
    void Retire(const std::string& path, std::unique_ptr<sdbus::IObject> object) {
        if (object && answering.count(path)) retired.emplace(path, std::move(object));
    }

    void Answered(const std::string& path) {
        auto it = answering.find(path);
        if (it == answering.end() || --it->second > 0) return;
        answering.erase(it);
        retired.erase(path);
    }

    void Reply(sdbus::MethodCall& call, const WireReply& reply, const std::vector<std::uint8_t>& values) {
        if (broken) return;
        try {
            auto message = call.createReply();
            message << reply.status << values << reply.source << reply.description;
            message.send();
        } catch (const sdbus::Error& e) {
            std::cerr << "vx com: a reply could not be sent: " << e.getMessage() << "\n";
        }
        Kick();
    }
    void Reply(sdbus::MethodCall& call, const WireReply& reply);

    void SubmitToPool(std::uint64_t id, std::string path, std::string sender, WireRequest request,
                      std::vector<std::uint8_t> args);

    void OnRelease(const std::string& path, sdbus::MethodCall call) {
        std::uint32_t count = 0;
        call >> count;
        const std::string sender = call.getSender();
        queue->Post([path, sender, count] { DropReferences(path, sender, count); });
    }

    void OnAddRef(const std::string& path, sdbus::MethodCall call) {
        std::uint32_t count = 0;
        std::string client;
        call >> count >> client;
        const std::string sender = call.getSender();
        queue->Post([path, sender, client, count] { AddReferences(path, sender, client, count); });
    }

    static void AddReferences(const std::string& path, const std::string& sender, const std::string& client,
                              std::uint32_t count);
    static void DropReferences(const std::string& path, const std::string& client, std::uint32_t count);

    // A connection that serves objects hears of every client that ends, so
    // that what the client held is released; the others need not.
    void WatchPeers() {
        if (watchingPeers) return;
        watchingPeers = true;
        connection->addMatch("type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                             "member='NameOwnerChanged'",
                             [](sdbus::Message& message) {
                                 std::string who, before, after;
                                 message >> who >> before >> after;
                                 if (after.empty() && !who.empty() && who[0] == ':') PeerGone(who);
                             },
                             sdbus::floating_slot);
    }

    // Makes the bus object of an export; on this channel's thread.
    void Publish(const std::shared_ptr<Export>& e) {
        WatchPeers();
        auto object = sdbus::createObject(*connection, e->path);
        const std::string path = e->path;
        object->registerMethod(wire::kObjectInterface, "Call", "ssiisiay", "iayss",
                               [this, path](sdbus::MethodCall call) { OnCall(path, std::move(call)); });
        object->registerMethod(wire::kObjectInterface, "Release", "u", "",
                               [this, path](sdbus::MethodCall call) { OnRelease(path, std::move(call)); });
        object->registerMethod(wire::kObjectInterface, "AddRef", "us", "",
                               [this, path](sdbus::MethodCall call) { OnAddRef(path, std::move(call)); });
        object->finishRegistration();
        e->busObject = std::move(object);
        e->published = true;
        Kick();
    }

    // A synchronous question to the bus daemon.
    template <typename R, typename... A>
    std::optional<R> AskDaemon(const char* method, const A&... args) {
        try {
            R result{};
            daemon->callMethod(method).onInterface(kDaemon).withArguments(args...).storeResultsTo(result);
            Kick();
            return result;
        } catch (const sdbus::Error&) {
            Kick();
            return std::nullopt;
        }
    }
};

// This thread's connection. `tEnded` (trivially destructible, so readable
// to the thread's last destructor) tells that the connection went with the
// thread: nothing may open one again then.
struct ChannelHolder {
    std::unique_ptr<Channel> channel;
    ~ChannelHolder();
};
thread_local ChannelHolder tChannel;
thread_local bool tEnded = false;
thread_local bool tInPool = false;      // a worker or the dispatcher of the free-threaded pool
thread_local bool tDispatcher = false;  // the pool's dispatcher

ChannelHolder::~ChannelHolder() {
    channel.reset();
    tEnded = true;
}

Channel& ThisChannel() {
    auto& channel = tChannel.channel;
    if (tEnded) throw std::runtime_error("the thread's bus connection has closed");
    if (!channel || channel->generation != files::SystemRoot::Generation() || channel->broken) {
        channel.reset();
        channel = std::make_unique<Channel>(tDispatcher);
    }
    return *channel;
}

// --- The free-threaded pool ---------------------------------------------

struct Pool {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    Channel* dispatcher = nullptr;
    std::shared_ptr<forms::ThreadQueue> dispatcherQueue;
    std::uint64_t generation = 0;
};

Pool& ThePool() {
    static Pool* pool = [] {
        auto* p = new Pool;
        std::promise<void> ready;
        auto started = ready.get_future();
        std::thread([p, &ready] {
            tInPool = true;
            tDispatcher = true;
            Channel& channel = ThisChannel();
            {
                std::lock_guard lock(p->mutex);
                p->dispatcher = &channel;
                p->dispatcherQueue = channel.queue;
                p->generation = channel.generation;
            }
            ready.set_value();
            channel.queue->PumpUntil([] { return false; }, "the free-threaded dispatcher");
        }).detach();
        started.wait();
        const unsigned workers = std::max(4u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < workers; ++i) {
            std::thread([p] {
                tInPool = true;
                for (;;) {
                    std::function<void()> task;
                    {
                        std::unique_lock lock(p->mutex);
                        p->wake.wait(lock, [p] { return !p->tasks.empty(); });
                        task = std::move(p->tasks.front());
                        p->tasks.pop_front();
                    }
                    task();
                }
            }).detach();
        }
        return p;
    }();
    return *pool;
}

void Channel::SubmitToPool(std::uint64_t id, std::string path, std::string sender, WireRequest request,
                           std::vector<std::uint8_t> args) {
    Pool& pool = ThePool();
    auto back = queue;
    {
        std::lock_guard lock(pool.mutex);
        pool.tasks.push_back([this, back, id, path, sender = std::move(sender),
                              request = std::move(request), args = std::move(args)] {
            auto reply = std::make_shared<WireReply>(Serve(path, sender, request, args));
            auto values = std::make_shared<std::vector<std::uint8_t>>();
            try {
                *values = Encode(reply->values, sender);
            } catch (const std::exception& e) {
                reply->status = E_FAIL;
                reply->description = e.what();
                *values = Encode({}, sender);
            }
            reply->values.clear();
            back->Post([this, id, path, reply, values] {
                auto it = deferred.find(id);
                if (it == deferred.end()) return;
                Reply(it->second, *reply, *values);
                deferred.erase(it);
                Answered(path);
            });
        });
    }
    pool.wake.notify_one();
}

// Runs `work` on the thread of `queue` (at once when that is this thread).
void OnThread(const std::shared_ptr<forms::ThreadQueue>& queue, const std::function<void()>& work) {
    if (queue->OnOwnerThread()) {
        work();
        return;
    }
    bool delivered = false;
    queue->Send(
        [&] {
            work();
            return forms::LResult{0};
        },
        &delivered);
    if (!delivered) throw std::runtime_error("the thread that serves the object has ended");
}

// The channel that serves objects handed out from this thread.
Channel& HomeChannel() {
    if (tInPool) {
        Pool& pool = ThePool();
        return *pool.dispatcher;
    }
    return ThisChannel();
}

// --- Marshalling --------------------------------------------------------

class RemoteObject;
RemoteObject* AsProxy(const vb::ObjectRef& object);
ObjectAddress ProxyAddress(const RemoteObject& proxy);
void SendOneWay(const ObjectAddress& to, const char* method, std::uint32_t count, const std::string* client);

// The address of `object` for `receiver`, which now holds one more reference.
ObjectAddress Marshal(const vb::ObjectRef& object, const std::string& receiver) {
    if (RemoteObject* proxy = AsProxy(object)) {
        ObjectAddress address = ProxyAddress(*proxy);
        // The owner counts the receiver's reference; ordering on the bus makes
        // it arrive before anything the receiver sends the owner.
        if (address.bus != receiver) SendOneWay(address, "AddRef", 1, &receiver);
        return address;
    }
    Channel& home = HomeChannel();
    std::shared_ptr<Export> e;
    bool lock = false;
    {
        std::lock_guard guard(State().mutex);
        // A receiver that ended (a client gone while the call that returns
        // the object ran) will never release it: nothing is counted for it,
        // and the object goes with the reply that nobody reads.
        if (State().gone.count(receiver)) return ObjectAddress{home.name, "/vx/obj/0", object->TypeName()};
        auto known = State().pathOf.find(object.Get());
        if (known != State().pathOf.end()) {
            e = State().exports.at(known->second);
        } else {
            e = std::make_shared<Export>();
            e->path = "/vx/obj/" + std::to_string(State().nextPath++);
            e->object = object;
            e->home = &home;
            e->homeQueue = home.queue;
            State().exports[e->path] = e;
            State().pathOf[object.Get()] = e->path;
        }
        // A reference to this process itself comes back as the object, which
        // holds itself: only other processes are counted.
        if (!State().IsOwnName(receiver)) {
            if (!e->classObject && !e->counted) {
                e->counted = true;
                lock = true;
            }
            ++e->clients[receiver];
        }
    }
    if (lock) LockProcess();
    // The address may go out only once the object is served there: a free
    // object handed to two callers at once is found by the second before the
    // first has published it, so the second waits for it on the home thread
    // too (which publishes it once, whichever comes first).
    if (!e->published) OnThread(e->homeQueue, [&] {
        if (!e->published) e->home->Publish(e);
    });
    return ObjectAddress{e->home->name, e->path, object->TypeName()};
}

vb::ObjectRef Unmarshal(const ObjectAddress& address);

std::vector<std::uint8_t> Encode(std::span<const vb::Variant> values, const std::string& receiver) {
    return wire::EncodeValues(values, [&](const vb::ObjectRef& o) { return Marshal(o, receiver); });
}

std::vector<vb::Variant> Decode(std::span<const std::uint8_t> bytes) {
    return wire::DecodeValues(bytes, [](const ObjectAddress& a) { return Unmarshal(a); });
}

// --- Calls --------------------------------------------------------------

WireReply Failure(HRESULT status, std::string description = {}) {
    WireReply reply;
    reply.status = status;
    reply.description = std::move(description);
    return reply;
}

struct PendingCall {
    bool done = false;
    WireReply reply;
    std::vector<std::uint8_t> values;
};

// A descriptor that becomes readable at `deadline` (steady clock), so that
// a pumping wait wakes for it whatever clock its timers run on; -1 when the
// kernel gives none.
int DeadlineTimer(std::chrono::steady_clock::time_point deadline) {
    const int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (fd < 0) return -1;
    const auto since = deadline.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    itimerspec at{};
    at.it_value.tv_sec = static_cast<time_t>(seconds.count());
    at.it_value.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
    if (at.it_value.tv_sec == 0 && at.it_value.tv_nsec == 0) at.it_value.tv_nsec = 1;
    if (::timerfd_settime(fd, TFD_TIMER_ABSTIME, &at, nullptr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string TimeLimitText(const WireRequest& request) {
    return "the call of " + request.op + " had no answer within its time limit";
}

WireReply Call(const ObjectAddress& to, const WireRequest& request) {
    {
        std::lock_guard lock(State().mutex);
        if (State().gone.count(to.bus)) return Failure(RPC_E_DISCONNECTED);
    }
    Channel* open = nullptr;
    try {
        open = &ThisChannel();
    } catch (const std::exception& e) {
        return Failure(RPC_E_DISCONNECTED, e.what()); // no bus to reach the object by
    }
    Channel& channel = *open;
    const std::optional<std::chrono::steady_clock::time_point> deadline = CallDeadlineOfThisThread();
    if (deadline && std::chrono::steady_clock::now() >= *deadline) return Failure(RPC_E_TIMEOUT, TimeLimitText(request));
    const std::vector<std::uint8_t> args = Encode(request.args, to.bus);
    auto pending = std::make_shared<PendingCall>();
    std::unique_ptr<sdbus::IProxy> proxy;
    sdbus::PendingAsyncCall outstanding;
    try {
        proxy = sdbus::createProxy(*channel.connection, to.bus, to.path);
        auto message = proxy->createMethodCall(wire::kObjectInterface, "Call");
        message << request.op << request.name << request.dispid << request.kind << request.iid << request.slot << args;
        outstanding = proxy->callMethod(
            message,
            [pending](sdbus::MethodReply& reply, const sdbus::Error* error) {
                pending->done = true;
                if (error) {
                    pending->reply.status = IsBusGoneError(error->getName()) ? RPC_E_DISCONNECTED : E_FAIL;
                    pending->reply.description = error->getMessage();
                    return;
                }
                reply >> pending->reply.status >> pending->values >> pending->reply.source >>
                    pending->reply.description;
            },
            kNoTimeout);
    } catch (const sdbus::Error& e) {
        return Failure(IsBusGoneError(e.getName()) ? RPC_E_DISCONNECTED : E_FAIL, e.getMessage());
    }
    channel.Kick();
    // A bounded call wakes at its deadline through a timer descriptor of its
    // own; the flag is shared, since a wake already posted may run later.
    auto expired = std::make_shared<bool>(false);
    int timer = -1;
    int watch = 0;
    if (deadline) {
        timer = DeadlineTimer(*deadline);
        if (timer < 0) {
            outstanding.cancel();
            return Failure(RPC_E_TIMEOUT, "no timer for the call's time limit");
        }
        watch = channel.queue->WatchFd(timer, EPOLLIN, [expired](std::uint32_t) { *expired = true; });
    }
    {
        forms::ThreadQueue::InputHold hold(*channel.queue);
        channel.queue->PumpUntil([&] { return pending->done || channel.broken || *expired; },
                                 "a call of " + request.op + " on " + (to.typeName.empty() ? to.path : to.typeName) +
                                     " in another process");
    }
    if (timer >= 0) {
        channel.queue->UnwatchFd(watch);
        ::close(timer);
    }
    if (!pending->done && *expired) {
        // Its reply, should it still come, has nobody to go to.
        outstanding.cancel();
        return Failure(RPC_E_TIMEOUT, TimeLimitText(request));
    }
    if (!pending->done) return Failure(RPC_E_DISCONNECTED, "the bus connection failed");
    WireReply reply = std::move(pending->reply);
    if (pending->values.empty()) return reply; // a bus error: no values came
    try {
        reply.values = Decode(pending->values);
    } catch (const std::exception& e) {
        return Failure(E_FAIL, e.what());
    }
    return reply;
}

void SendOneWay(const ObjectAddress& to, const char* method, std::uint32_t count, const std::string* client) {
    if (tEnded || (!tChannel.channel && !files::SystemRoot::IsOpen())) return;
    try {
        // The owner was on the root's bus: when that no longer runs there is
        // nobody to tell, and a bus started for it would have no one else on
        // it (a server ending after its root's bus was stopped would leave
        // one running).
        const auto& held = tChannel.channel;
        const bool reusable = held && held->generation == files::SystemRoot::Generation() && !held->broken;
        if (!reusable && !RootBus::Running(files::SystemRoot::Path())) return;
        Channel& channel = ThisChannel();
        auto proxy = sdbus::createProxy(*channel.connection, to.bus, to.path);
        auto message = proxy->createMethodCall(wire::kObjectInterface, method);
        message << count;
        if (client) message << *client;
        message.dontExpectReply();
        proxy->callMethod(message);
        channel.Kick();
    } catch (const std::exception&) {
        // The owner is gone: there is nobody left to tell.
    }
}

[[noreturn]] void Throw(const WireReply& reply) { throw StatusError(reply.status, reply.source, reply.description); }

// --- Proxies ------------------------------------------------------------

class RemotePoint;

class RemoteObject : public vb::Object, public ConnectionPointContainer, public SlotInvoker {
public:
    explicit RemoteObject(ObjectAddress address, bool counted = true)
        : address_(std::move(address)), counted_(counted) {}
    ~RemoteObject() override;

    const ObjectAddress& Address() const { return address_; }

    WireReply Request(WireRequest request) const { return Call(address_, request); }

    std::int32_t GetIDOfName(std::string_view name) override {
        WireRequest request;
        request.op = "GetIDOfName";
        request.name = std::string(name);
        const WireReply reply = Request(std::move(request));
        if (reply.status == DISP_E_UNKNOWNNAME) return DISPID_UNKNOWN_ID;
        if (Failed(reply.status)) Throw(reply);
        return reply.values.empty() ? DISPID_UNKNOWN_ID : vb::CLng(reply.values[0]);
    }

    vb::Variant Invoke(std::int32_t dispid, vb::InvokeKind kind, std::span<vb::Variant> args) override {
        WireRequest request;
        request.op = "Invoke";
        request.dispid = dispid;
        request.kind = static_cast<std::int32_t>(kind);
        return Finish(std::move(request), args);
    }

    vb::Variant InvokeSlot(const Guid& iid, int slot, std::span<vb::Variant> args) override {
        WireRequest request;
        request.op = "Invoke";
        request.iid = ToString(iid);
        request.slot = slot;
        return Finish(std::move(request), args);
    }

    vb::Variant InvokeNamed(std::string_view name, vb::InvokeKind kind, std::span<vb::Variant> args) {
        WireRequest request;
        request.op = "Invoke";
        request.name = std::string(name);
        request.kind = static_cast<std::int32_t>(kind);
        return Finish(std::move(request), args);
    }

    std::string TypeName() const override { return address_.typeName; }

    std::vector<vb::Variant> NewEnum() override {
        WireRequest request;
        request.op = "NewEnum";
        WireReply reply = Request(std::move(request));
        if (Failed(reply.status)) Throw(reply);
        return std::move(reply.values);
    }

    std::vector<ConnectionPoint*> ConnectionPoints() override;

private:
    static constexpr std::int32_t DISPID_UNKNOWN_ID = vb::kDispidUnknown;

    vb::Variant Finish(WireRequest request, std::span<vb::Variant> args) {
        request.args.assign(args.begin(), args.end());
        WireReply reply = Request(std::move(request));
        // By-reference arguments come back also when the member failed.
        for (std::size_t i = 0; i < args.size() && i + 1 < reply.values.size(); ++i) {
            if (args[i].IsByRef()) args[i].Target() = reply.values[i + 1];
        }
        if (Failed(reply.status)) Throw(reply);
        return reply.values.empty() ? vb::Variant() : reply.values[0];
    }

    ObjectAddress address_;
    bool counted_;
    std::mutex pointsMutex_;
    std::vector<std::unique_ptr<RemotePoint>> points_;
    bool pointsRead_ = false;
};

class RemotePoint : public ConnectionPoint {
public:
    RemotePoint(const RemoteObject& owner, Guid iid) : owner_(owner), iid_(iid) {}
    Guid Interface() const override { return iid_; }
    const MemberTable* Events() const override { return nullptr; }
    HRESULT Advise(const vb::ObjectRef& sink, std::uint32_t* cookie) override {
        if (!cookie) return E_POINTER;
        *cookie = 0;
        if (!sink) return E_POINTER;
        WireRequest request;
        request.op = "Advise";
        request.iid = ToString(iid_);
        request.args.push_back(vb::Variant(sink));
        const WireReply reply = owner_.Request(std::move(request));
        if (Failed(reply.status)) return Report(reply);
        *cookie = static_cast<std::uint32_t>(vb::CLng(reply.values.at(0)));
        return reply.status;
    }
    HRESULT Unadvise(std::uint32_t cookie) override {
        WireRequest request;
        request.op = "Unadvise";
        request.iid = ToString(iid_);
        request.args.push_back(vb::Variant(static_cast<int>(cookie)));
        const WireReply reply = owner_.Request(std::move(request));
        return Failed(reply.status) ? Report(reply) : reply.status;
    }
    // The connections are the server's to know.
    std::vector<std::pair<std::uint32_t, vb::ObjectRef>> Connections() const override { return {}; }

private:
    static HRESULT Report(const WireReply& reply) {
        SetErrorInfo({reply.source, reply.description});
        return reply.status;
    }
    const RemoteObject& owner_;
    Guid iid_;
};

RemoteObject::~RemoteObject() {
    if (counted_) SendOneWay(address_, "Release", 1, nullptr);
}

std::vector<ConnectionPoint*> RemoteObject::ConnectionPoints() {
    std::lock_guard lock(pointsMutex_);
    if (!pointsRead_) {
        WireRequest request;
        request.op = "Points";
        const WireReply reply = Request(std::move(request));
        if (Failed(reply.status)) Throw(reply);
        for (const auto& v : reply.values) {
            if (auto iid = ParseGuid(vb::CStr(v))) points_.push_back(std::make_unique<RemotePoint>(*this, *iid));
        }
        pointsRead_ = true;
    }
    std::vector<ConnectionPoint*> out;
    for (auto& p : points_) out.push_back(p.get());
    return out;
}

RemoteObject* AsProxy(const vb::ObjectRef& object) { return dynamic_cast<RemoteObject*>(object.Get()); }
ObjectAddress ProxyAddress(const RemoteObject& proxy) { return proxy.Address(); }

// A class object of another process.
HRESULT Activate(const Guid& clsid, vb::ObjectRef* factory, const std::string& ending = {});
std::chrono::milliseconds ActivationLimit();

// The answers of a class object whose process is ending: it stops, or its
// class object (or the whole process) is already gone.
bool ServerEnding(HRESULT status) { return status == RPC_E_DISCONNECTED || status == CO_E_SERVER_STOPPING; }

class RemoteClassFactory : public ClassFactory {
public:
    RemoteClassFactory(const Guid& clsid, ObjectAddress address)
        : clsid_(clsid), proxy_(new RemoteObject(std::move(address), false)) {}

    HRESULT CreateInstance(vb::Object* outer, const Guid& iid, vb::ObjectRef* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        WireRequest request;
        request.op = "CreateInstance";
        request.iid = ToString(iid);
        const WireReply reply = AskServing(request);
        if (Failed(reply.status)) {
            SetErrorInfo({reply.source, reply.description});
            return reply.status;
        }
        if (reply.values.empty() || reply.values[0].Kind() != vb::VarKind::Object) return E_UNEXPECTED;
        *out = reply.values[0].GetObject();
        return reply.status;
    }

    HRESULT LockServer(bool lock) override {
        WireRequest request;
        request.op = "LockServer";
        request.args.push_back(vb::Variant(lock));
        // An unlock belongs to the process that was locked, ending or not.
        if (!lock) return proxy_->Request(std::move(request)).status;
        const WireReply reply = AskServing(request);
        if (Failed(reply.status)) SetErrorInfo({reply.source, reply.description});
        return reply.status;
    }

private:
    // Asks the class object. A server of the AppID that is ending (its lock
    // count reached 0 between the client finding its class and asking it)
    // answers that it stops, or is gone: the class is then activated anew,
    // passing over that process, for as long as an activation may wait, so
    // that the request reaches a server that serves. Answers the last reply,
    // CLASS_E_CLASSNOTAVAILABLE when no server could be activated.
    WireReply AskServing(const WireRequest& request) {
        WireReply reply = proxy_->Request(request);
        const auto deadline = std::chrono::steady_clock::now() + ActivationLimit();
        while (ServerEnding(reply.status) && std::chrono::steady_clock::now() < deadline) {
            vb::ObjectRef again;
            const HRESULT activated = Activate(clsid_, &again, proxy_->Address().bus);
            if (Failed(activated)) return Failure(activated);
            proxy_ = static_cast<RemoteClassFactory&>(*again).proxy_;
            reply = proxy_->Request(request);
        }
        return reply;
    }

    Guid clsid_;
    vb::Ref<RemoteObject> proxy_;
};

vb::ObjectRef Unmarshal(const ObjectAddress& address) {
    bool own = false;
    std::shared_ptr<Export> local;
    {
        std::lock_guard lock(State().mutex);
        own = State().IsOwnName(address.bus);
        if (own) {
            auto it = State().exports.find(address.path);
            if (it != State().exports.end()) local = it->second;
        }
    }
    // An object of this process comes back as itself; an export that no
    // other process holds goes.
    if (!own) return vb::ObjectRef(new RemoteObject(address));
    if (!local) return vb::ObjectRef();
    vb::ObjectRef object = local->object;
    local->homeQueue->Post([path = address.path] { Channel::DropReferences(path, {}, 0); });
    return object;
}

// --- Serving ------------------------------------------------------------

std::optional<uid_t> SenderUid(const std::string& sender) {
    {
        std::lock_guard lock(State().mutex);
        auto it = State().uids.find(sender);
        if (it != State().uids.end()) return it->second;
    }
    auto uid = ThisChannel().AskDaemon<std::uint32_t>("GetConnectionUnixUser", sender);
    if (!uid) return std::nullopt;
    std::lock_guard lock(State().mutex);
    State().uids[sender] = static_cast<uid_t>(*uid);
    return static_cast<uid_t>(*uid);
}

HRESULT StatusOf(const std::exception_ptr& failure, ErrorInfo* info) {
    try {
        std::rethrow_exception(failure);
    } catch (const StatusError& e) {
        *info = {e.Source(), e.Description()};
        return e.Status();
    } catch (const vb::VbError& e) {
        const HRESULT hr = ReportError(e);
        *info = TakeErrorInfo();
        return hr;
    } catch (const std::exception& e) {
        *info = {{}, e.what()};
        return E_FAIL;
    }
}

// Records a LockServer lock of `client`; false when the bus has reported it
// gone (it would never give the lock back).
bool RecordServerLock(const std::string& client) {
    std::lock_guard lock(State().mutex);
    if (State().gone.count(client)) return false;
    ++State().serverLocks[client];
    return true;
}

// Takes back one LockServer lock of `client`: its own, else one that another
// connection of the same process took (a client may lock on one thread and
// unlock on another). False when the process holds none: an unlock never
// takes another client's lock.
bool GiveBackServerLock(const std::string& client) {
    std::vector<std::string> others;
    {
        std::lock_guard lock(State().mutex);
        auto own = State().serverLocks.find(client);
        if (own != State().serverLocks.end()) {
            if (--own->second == 0) State().serverLocks.erase(own);
            return true;
        }
        for (const auto& [name, count] : State().serverLocks) others.push_back(name);
    }
    if (others.empty()) return false;
    Channel& channel = ThisChannel();
    const auto pid = channel.AskDaemon<std::uint32_t>("GetConnectionUnixProcessID", client);
    if (!pid) return false;
    for (const auto& name : others) {
        const auto theirs = channel.AskDaemon<std::uint32_t>("GetConnectionUnixProcessID", name);
        if (!theirs || *theirs != *pid) continue;
        std::lock_guard lock(State().mutex);
        auto held = State().serverLocks.find(name);
        if (held == State().serverLocks.end()) continue;
        if (--held->second == 0) State().serverLocks.erase(held);
        return true;
    }
    return false;
}

WireReply Serve(const std::string& path, const std::string& sender, const WireRequest& request,
                const std::vector<std::uint8_t>& bytes) {
    WireReply reply;
    const auto uid = SenderUid(sender);
    if (!uid || *uid != ::getuid()) {
        reply.status = E_ACCESSDENIED;
        reply.description = "the caller runs as another user";
        return reply;
    }
    std::shared_ptr<Export> e;
    {
        std::lock_guard lock(State().mutex);
        auto it = State().exports.find(path);
        if (it != State().exports.end()) e = it->second;
    }
    if (!e) {
        reply.status = RPC_E_DISCONNECTED;
        return reply;
    }
    const vb::ObjectRef object = e->object;
    std::vector<vb::Variant> args;
    std::vector<vb::Variant> values;
    try {
        args = Decode(bytes);
        if (request.op == "Invoke") {
            // Every argument is passed as the caller's variable, so that what
            // the member leaves in a by-reference one can go back.
            std::vector<vb::Variant> refs;
            refs.reserve(args.size());
            for (auto& a : args) refs.push_back(vb::Variant::ByRef(a));
            vb::Variant result;
            if (!request.name.empty()) {
                const std::int32_t dispid = object->GetIDOfName(request.name);
                if (dispid == vb::kDispidUnknown) {
                    reply.status = DISP_E_UNKNOWNNAME;
                    return reply;
                }
                result = object->Invoke(dispid, static_cast<vb::InvokeKind>(request.kind), refs);
            } else if (request.slot > 0) {
                const auto iid = ParseGuid(request.iid);
                if (!iid) throw vb::VbError(438);
                result = InvokeBySlot(object, *iid, request.slot, refs);
            } else {
                result = object->Invoke(request.dispid, static_cast<vb::InvokeKind>(request.kind), refs);
            }
            values.push_back(result.Deref());
            values.insert(values.end(), args.begin(), args.end());
        } else if (request.op == "GetIDOfName") {
            const std::int32_t dispid = object->GetIDOfName(request.name);
            if (dispid == vb::kDispidUnknown) reply.status = DISP_E_UNKNOWNNAME;
            values.push_back(vb::Variant(static_cast<int>(dispid)));
        } else if (request.op == "CreateInstance") {
            // The new object holds the server from its making until the
            // reply hands it out; a server already stopping makes none.
            if (!TryLockProcess()) {
                reply.status = CO_E_SERVER_STOPPING;
                return reply;
            }
            reply.hold = std::shared_ptr<void>(nullptr, [](void*) { UnlockProcess(); });
            auto* factory = dynamic_cast<ClassFactory*>(object.Get());
            const auto iid = ParseGuid(request.iid);
            vb::ObjectRef made;
            reply.status = !factory ? E_NOINTERFACE
                           : !iid   ? E_INVALIDARG
                                    : factory->CreateInstance(nullptr, *iid, &made);
            if (Failed(reply.status)) {
                const ErrorInfo info = TakeErrorInfo();
                reply.source = info.source;
                reply.description = info.description;
                return reply;
            }
            values.push_back(vb::Variant(made));
        } else if (request.op == "LockServer") {
            auto* factory = dynamic_cast<ClassFactory*>(object.Get());
            if (!factory || args.empty()) {
                reply.status = E_INVALIDARG;
                return reply;
            }
            // A server already stopping is locked by nobody: its client
            // locks the next one.
            const bool lock = args[0].GetBooleanRaw() != 0;
            if (lock) {
                if (!TryLockProcess()) {
                    reply.status = CO_E_SERVER_STOPPING;
                    return reply;
                }
                if (!RecordServerLock(sender)) {
                    UnlockProcess(); // the client ended meanwhile: it holds nothing
                    return reply;
                }
                factory->LockServer(true);
            } else if (GiveBackServerLock(sender)) {
                factory->LockServer(false);
                UnlockProcess();
            }
        } else if (request.op == "Points") {
            if (auto* container = dynamic_cast<ConnectionPointContainer*>(object.Get())) {
                for (ConnectionPoint* point : container->ConnectionPoints()) {
                    values.push_back(vb::Variant(ToString(point->Interface())));
                }
            }
        } else if (request.op == "Advise" || request.op == "Unadvise") {
            const auto iid = ParseGuid(request.iid);
            ConnectionPoint* point = iid ? FindConnectionPoint(object, *iid) : nullptr;
            if (!point || args.empty()) {
                reply.status = CONNECT_E_CANNOTCONNECT;
                return reply;
            }
            if (request.op == "Advise") {
                std::uint32_t cookie = 0;
                reply.status = point->Advise(args[0].GetObject(), &cookie);
                values.push_back(vb::Variant(static_cast<int>(cookie)));
            } else {
                reply.status = point->Unadvise(static_cast<std::uint32_t>(vb::CLng(args[0])));
            }
        } else if (request.op == "NewEnum") {
            values = object->NewEnum();
        } else {
            reply.status = E_NOTIMPL;
            return reply;
        }
    } catch (...) {
        ErrorInfo info;
        reply.status = StatusOf(std::current_exception(), &info);
        reply.source = info.source;
        reply.description = info.description;
        if (request.op == "Invoke") {
            values.assign(1, vb::Variant());
            values.insert(values.end(), args.begin(), args.end());
        } else {
            values.clear();
        }
    }
    try {
        reply.values = std::move(values);
    } catch (...) {
    }
    return reply;
}

void Channel::Reply(sdbus::MethodCall& call, const WireReply& reply) {
    std::vector<std::uint8_t> values;
    WireReply sent = reply;
    try {
        values = Encode(reply.values, call.getSender());
    } catch (const std::exception& e) {
        sent.status = E_FAIL;
        sent.description = e.what();
        values = Encode({}, call.getSender());
    }
    Reply(call, sent, values);
}

void Channel::AddReferences(const std::string& path, const std::string& sender, const std::string& client,
                            std::uint32_t count) {
    const auto uid = SenderUid(sender);
    if (!uid || *uid != ::getuid()) return;
    std::lock_guard lock(State().mutex);
    auto it = State().exports.find(path);
    if (it == State().exports.end() || State().gone.count(client)) return;
    it->second->clients[client] += count;
}

void Channel::DropReferences(const std::string& path, const std::string& client, std::uint32_t count) {
    std::shared_ptr<Export> dropped;
    {
        std::lock_guard lock(State().mutex);
        auto it = State().exports.find(path);
        if (it == State().exports.end()) return;
        auto& e = it->second;
        auto c = e->clients.find(client);
        if (c != e->clients.end()) {
            c->second = count >= c->second ? 0 : c->second - count;
            if (c->second == 0) e->clients.erase(c);
        } else if (count != 0) {
            return;
        }
        if (!e->clients.empty() || e->classObject) return;
        dropped = e;
        State().pathOf.erase(e->object.Get());
        State().exports.erase(it);
    }
    // On the home thread: the bus object goes, then the object's last hold.
    dropped->home->Retire(dropped->path, std::move(dropped->busObject));
    dropped->object = nullptr;
    if (dropped->counted) UnlockProcess();
}

void PeerGone(const std::string& name) {
    std::vector<std::pair<std::shared_ptr<forms::ThreadQueue>, std::string>> drops;
    std::uint32_t locks = 0;
    {
        std::lock_guard lock(State().mutex);
        if (!State().gone.insert(name).second) return;
        State().uids.erase(name);
        for (auto& [path, e] : State().exports) {
            auto c = e->clients.find(name);
            if (c != e->clients.end()) drops.emplace_back(e->homeQueue, path);
        }
        auto held = State().serverLocks.find(name);
        if (held != State().serverLocks.end()) {
            locks = held->second;
            State().serverLocks.erase(held);
        }
    }
    for (std::uint32_t i = 0; i < locks; ++i) UnlockProcess();
    for (auto& [queue, path] : drops) {
        queue->Post([path = path, name] { Channel::DropReferences(path, name, UINT32_MAX); });
    }
}

// --- The server's lock count --------------------------------------------

void RevokeAll();

void LockProcess() {
    std::lock_guard lock(State().mutex);
    ++State().locks;
}

bool TryLockProcess() {
    std::lock_guard lock(State().mutex);
    if (State().stopping) return false;
    ++State().locks;
    return true;
}

// At zero the class objects go first, so no new client finds them, then
// the loop ends.
void PostServerEnd(const std::shared_ptr<forms::ThreadQueue>& loop) {
    loop->Post([] {
        {
            std::lock_guard lock(State().mutex);
            if (State().locks != 0 || State().stopping) return;
            State().stopping = true;
        }
        RevokeAll();
        forms::ThreadQueue::Current().PostMsg(forms::Msg{0, forms::WM_QUIT, 0, 0});
    });
}

void UnlockProcess() {
    std::shared_ptr<forms::ThreadQueue> loop;
    {
        std::lock_guard lock(State().mutex);
        if (State().locks == 0) return;
        if (--State().locks != 0 || State().service || !State().serving) return;
        loop = State().loopQueue;
        // A free-threaded class can be used and released before the loop
        // runs: the loop then ends as soon as it starts.
        if (!loop) State().endPending = true;
    }
    if (loop) PostServerEnd(loop);
}

// --- Activation ---------------------------------------------------------

class LaunchLock {
public:
    explicit LaunchLock(const std::filesystem::path& file) {
        fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~LaunchLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    LaunchLock(const LaunchLock&) = delete;
    LaunchLock& operator=(const LaunchLock&) = delete;

private:
    int fd_ = -1;
};

// Starts `program` -Embedding as a process of its own; answers a descriptor
// that reads end-of-file once that process has ended, or -1.
int Launch(const std::filesystem::path& program) {
    std::vector<std::string> env = ProgramEnvironment();
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string path = program.string();
    std::string embedding = "-Embedding";
    char* argv[] = {path.data(), embedding.data(), nullptr};

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return -1;
    }
    if (child == 0) {
        // The server must not be this client's child: it outlives it.
        ::setsid();
        if (::fork() != 0) ::_exit(0);
        ::fcntl(ends[1], F_SETFD, 0);
        const int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0) ::dup2(devnull, 0);
        ::dup2(2, 1);
        ::execve(path.c_str(), argv, envp.data());
        ::_exit(127);
    }
    ::close(ends[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return ends[0];
}

std::optional<std::string> NameOwner(Channel& channel, const std::string& name) {
    auto owner = channel.AskDaemon<std::string>("GetNameOwner", name);
    if (owner && owner->empty()) return std::nullopt;
    return owner;
}

std::chrono::milliseconds ActivationLimit() {
    std::lock_guard guard(State().mutex);
    return State().activationLimit;
}

// `ending` (when given) is the connection of a server that answered as
// ending: while it still holds the class's name, the class counts as served
// by nobody, and no server is started until it has let the name go.
HRESULT Activate(const Guid& clsid, vb::ObjectRef* factory, const std::string& ending) {
    const auto path = LocalServerPath(clsid);
    if (!path) return REGDB_E_CLASSNOTREG;
    const std::string className = wire::ClassBusName(clsid);
    try {
        Channel& channel = ThisChannel();
        bool endingHolds = false;
        auto serving = [&] {
            auto owner = NameOwner(channel, className);
            endingHolds = owner && !ending.empty() && *owner == ending;
            return endingHolds ? std::nullopt : owner;
        };
        auto owner = serving();
        if (!owner) {
            const auto program = LocalServerProgram(*path);
            if (!program) {
                std::cerr << "vx com: no program for the local server \"" << *path << "\"\n";
                return CLASS_E_CLASSNOTAVAILABLE;
            }
            const Guid appId = AppIdOfClass(clsid).value_or(clsid);
            const std::string appName = wire::AppBusName(appId);
            LaunchLock lock(RootBus::Folder(files::SystemRoot::Path()) /
                            ("launch-" + appName.substr(appName.rfind('.') + 2) + ".lock"));
            owner = serving();
            const auto deadline = std::chrono::steady_clock::now() + ActivationLimit();
            // A server of the AppID that is ending holds the class's name
            // until it has revoked its classes, and the AppID's name a moment
            // longer: the next one is started once both are free. A program
            // that ends before it registers is started again a few times,
            // then given up.
            int ended = -1;
            int launches = 0;
            bool exited = false;
            while (!owner && std::chrono::steady_clock::now() < deadline) {
                if (ended < 0 && !endingHolds && !NameOwner(channel, appName)) {
                    if (launches == kLaunchAttempts) break;
                    ++launches;
                    exited = false;
                    ended = Launch(*program);
                    if (ended < 0) return CLASS_E_CLASSNOTAVAILABLE;
                }
                if (ended >= 0) {
                    pollfd p{ended, POLLIN, 0};
                    if (::poll(&p, 1, 10) > 0) exited = true; // end of file: the server has ended
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                owner = serving();
                if (exited && ended >= 0) {
                    ::close(ended);
                    ended = -1;
                }
            }
            if (ended >= 0) ::close(ended);
            if (!owner) {
                std::cerr << "vx com: the local server " << program->string()
                          << (exited ? " ended before it registered " : " did not register ") << ToString(clsid)
                          << "\n";
                return CLASS_E_CLASSNOTAVAILABLE;
            }
        }
        *factory = vb::ObjectRef(new RemoteClassFactory(clsid, ObjectAddress{*owner, wire::ClassObjectPath(clsid), "ClassFactory"}));
        return S_OK;
    } catch (const std::exception& e) {
        std::cerr << "vx com: activation of " << ToString(clsid) << " failed: " << e.what() << "\n";
        return CLASS_E_CLASSNOTAVAILABLE;
    }
}

void RevokeAll() {
    std::vector<std::uint32_t> cookies;
    {
        std::lock_guard lock(State().mutex);
        for (auto& [cookie, entry] : State().classes) cookies.push_back(cookie);
    }
    for (auto cookie : cookies) RevokeClassObject(cookie);
}

const bool kInstalled = (UseLocalServers(), true);

// --- The Global Interface Table -----------------------------------------

struct Table {
    std::mutex mutex;
    std::map<std::uint32_t, vb::ObjectRef> entries;
    std::uint32_t next = 1;
};

Table& GitTable() {
    static Table table;
    return table;
}

} // namespace

void UseLocalServers() {
    (void)kInstalled;
    SetLocalServerActivator([](const Guid& clsid, vb::ObjectRef* factory) { return Activate(clsid, factory); });
}

StatusError::StatusError(HRESULT status, std::string source, std::string description)
    : vb::VbError(ErrorFromHResult(status, source, description)), status_(status) {}

namespace {

// The status of `call`, its result in `*result`.
template <typename F>
HRESULT ForStatus(F call, vb::Variant* result) {
    try {
        vb::Variant value = call();
        if (result) *result = std::move(value);
        return S_OK;
    } catch (...) {
        ErrorInfo info;
        const HRESULT hr = StatusOf(std::current_exception(), &info);
        SetErrorInfo(std::move(info));
        return hr;
    }
}

} // namespace

HRESULT InvokeForStatus(const vb::ObjectRef& object, std::string_view name, vb::InvokeKind kind,
                        std::span<vb::Variant> args, vb::Variant* result) {
    return ForStatus(
        [&] {
            // A proxy binds the name in its own process, in one call.
            if (RemoteObject* proxy = AsProxy(object)) return proxy->InvokeNamed(name, kind, args);
            return vb::CallByName(object, name, kind, args);
        },
        result);
}

HRESULT InvokeSlotForStatus(const vb::ObjectRef& object, const Guid& iid, int slot, std::span<vb::Variant> args,
                            vb::Variant* result) {
    return ForStatus([&] { return InvokeBySlot(object, iid, slot, args); }, result);
}

bool IsProxy(const vb::ObjectRef& object) { return AsProxy(object) != nullptr; }

bool ProxyLocation(const vb::ObjectRef& object, std::string* bus, std::string* path) {
    const RemoteObject* proxy = AsProxy(object);
    if (!proxy) return false;
    if (bus) *bus = proxy->Address().bus;
    if (path) *path = proxy->Address().path;
    return true;
}

void SetActivationLimit(std::chrono::milliseconds limit) {
    std::lock_guard lock(State().mutex);
    State().activationLimit = limit;
}

HRESULT RegisterClassObject(const Guid& clsid, const vb::ObjectRef& factory, bool freeThreaded,
                            std::uint32_t* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!dynamic_cast<ClassFactory*>(factory.Get())) return E_INVALIDARG;
    Channel& home = freeThreaded ? *ThePool().dispatcher : ThisChannel();
    auto e = std::make_shared<Export>();
    e->path = wire::ClassObjectPath(clsid);
    e->object = factory;
    e->home = &home;
    e->homeQueue = home.queue;
    e->classObject = true;
    {
        std::lock_guard lock(State().mutex);
        if (State().exports.count(e->path)) return CO_E_OBJISREG;
        State().exports[e->path] = e;
        State().pathOf[factory.Get()] = e->path;
    }
    HRESULT status = S_OK;
    OnThread(home.queue, [&] {
        try {
            home.Publish(e);
            home.connection->requestName(wire::ClassBusName(clsid));
            home.Kick();
        } catch (const sdbus::Error&) {
            e->busObject.reset();
            status = CO_E_OBJISREG;
        }
    });
    std::lock_guard lock(State().mutex);
    if (Failed(status)) {
        State().exports.erase(e->path);
        State().pathOf.erase(factory.Get());
        return status;
    }
    *cookie = State().nextCookie++;
    State().classes[*cookie] = ClassRegistrationEntry{clsid, e->path, &home, home.queue};
    State().serving = true;
    State().stopping = false; // a process that registers again serves again
    return S_OK;
}

HRESULT RevokeClassObject(std::uint32_t cookie) {
    ClassRegistrationEntry entry;
    std::shared_ptr<Export> e;
    {
        std::lock_guard lock(State().mutex);
        auto it = State().classes.find(cookie);
        if (it == State().classes.end()) return E_INVALIDARG;
        entry = it->second;
        State().classes.erase(it);
        auto x = State().exports.find(entry.path);
        if (x != State().exports.end()) {
            e = x->second;
            State().pathOf.erase(e->object.Get());
            State().exports.erase(x);
        }
    }
    try {
        OnThread(entry.homeQueue, [&] {
            try {
                entry.home->connection->releaseName(wire::ClassBusName(entry.clsid));
            } catch (const sdbus::Error&) {
            }
            if (e) entry.home->Retire(e->path, std::move(e->busObject));
            entry.home->Kick();
        });
    } catch (const std::exception&) {
        // The serving thread has ended, and its connection with it.
    }
    return S_OK;
}

bool ClaimAppId(const Guid& appId) {
    try {
        ThisChannel().connection->requestName(wire::AppBusName(appId));
        return true;
    } catch (const sdbus::Error&) {
        return false;
    }
}

void SetServiceMode(bool service) {
    std::lock_guard lock(State().mutex);
    State().service = service;
}

void AddRefServerProcess() { LockProcess(); }
void ReleaseServerProcess() { UnlockProcess(); }

std::uint32_t ServerLockCount() {
    std::lock_guard lock(State().mutex);
    return State().locks;
}

int RunServerLoop() {
    forms::ThreadQueue& queue = forms::ThreadQueue::Current();
    ThisChannel();
    bool endNow = false;
    {
        std::lock_guard lock(State().mutex);
        State().loopQueue = queue.Shared();
        endNow = State().endPending && State().locks == 0;
        State().endPending = false;
    }
    if (endNow) PostServerEnd(queue.Shared());
    bool quit = false;
    queue.SetThreadMessageHandler([&quit](const forms::Msg& msg) {
        if (msg.message == forms::WM_QUIT) quit = true;
    });
    queue.PumpUntil([&quit] { return quit; }, "the local server's message loop");
    queue.SetThreadMessageHandler({});
    RevokeAll();
    return 0;
}

HRESULT GlobalInterfaceTable::Register(const vb::ObjectRef& object, std::uint32_t* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!object) return E_POINTER;
    std::lock_guard lock(GitTable().mutex);
    *cookie = GitTable().next++;
    GitTable().entries[*cookie] = object;
    return S_OK;
}

HRESULT GlobalInterfaceTable::Get(std::uint32_t cookie, vb::ObjectRef* object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    vb::ObjectRef found;
    {
        std::lock_guard lock(GitTable().mutex);
        auto it = GitTable().entries.find(cookie);
        if (it == GitTable().entries.end()) return E_INVALIDARG;
        found = it->second;
    }
    if (RemoteObject* proxy = AsProxy(found)) {
        const std::string& bus = proxy->Address().bus;
        bool gone = false;
        {
            std::lock_guard lock(State().mutex);
            gone = State().gone.count(bus) != 0;
        }
        if (!gone) {
            try {
                auto has = ThisChannel().AskDaemon<bool>("NameHasOwner", bus);
                gone = !has || !*has;
            } catch (const std::exception&) {
                gone = true; // no bus: nobody can be reached
            }
        }
        if (gone) return RPC_E_DISCONNECTED;
    }
    *object = std::move(found);
    return S_OK;
}

HRESULT GlobalInterfaceTable::Revoke(std::uint32_t cookie) {
    std::lock_guard lock(GitTable().mutex);
    return GitTable().entries.erase(cookie) ? S_OK : E_INVALIDARG;
}

} // namespace vx::com
