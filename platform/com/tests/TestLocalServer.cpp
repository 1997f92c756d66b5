// TestLocalServer.cpp - comlocalserver, the tests' local server: registers
// itself with /RegServer, and serves VxTest.Echo and VxTest.Free when started
// with -Embedding.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "platform/com/ClassFactory.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/LateBinding.h"
#include "platform/com/LocalServerSetup.h"
#include "platform/com/LocalServers.h"
#include "platform/com/MemberTable.h"
#include "platform/com/tests/LocalServerTestClasses.h"

namespace {

using namespace vx;
using namespace vx::com;
using namespace vx::com::testing;

// Runs a COM server process with two classes whose members let a client see where its calls run
// and what comes back. main answers a registration switch first; otherwise it claims the AppID,
// records the main thread, registers the two class objects and enters the server loop. Echo is
// counted as it is made and destroyed, while one Free object is shared by its callers and uses a
// mutex and a condition variable to make calls meet or wait. The globals below are read from
// member calls, so the counters are atomic, and the command line and thread id are set before the
// classes are registered.
std::string gCommandLine;
std::thread::id gMainThread;
std::atomic<int> gLiveEchoes{0};
std::atomic<int> gTouches{0};
std::atomic<int> gInFlight{0};
std::atomic<int> gMostInFlight{0};

// The cast picks Variant's int constructor, so counts, process ids and statuses all leave as the
// same kind. A value outside the int range would not survive it.
vb::Variant Whole(std::int64_t n) { return vb::Variant(static_cast<int>(n)); }

class Echo : public Dispatchable<Echo>, public ConnectionPointContainer {
public:
    // The constructor and destructor keep gLiveEchoes in step, so Live on either class shows
    // whether a released Echo is really gone.
    Echo() { ++gLiveEchoes; }
    ~Echo() override { --gLiveEchoes; }
    // The pointer leads into this object, so it is good only while the Echo lives.
    std::vector<ConnectionPoint*> ConnectionPoints() override { return {&events_}; }
    static const MemberTable& Members();

    SinkList events_{kEchoEvents, nullptr};
};

// The table is a function-local static: it is built on the first call, once even if threads race
// for it, and shared by all Echo objects. The lambdas therefore get the object as a parameter and
// capture nothing.
const MemberTable& Echo::Members() {
    static const MemberTable table =
        MemberTableBuilder<Echo>("Echo")
            .Method("Pid", {}, [](Echo&, auto) { return Whole(::getpid()); })
            .Method("CommandLine", {}, [](Echo&, auto) { return vb::Variant(gCommandLine); })
            .Method("Echo", {ByVal(ArgType::Variant)}, [](Echo&, auto a) { return a[0]; })
            .Sub("SetLong", {ByRef(ArgType::Long)}, [](Echo&, auto a) { a[0] = vb::Variant(42); })
            .Method("Fail", {ByVal(ArgType::Long)},
                    [](Echo&, auto a) {
                        // Zero answers True; any other number is raised as the error itself, so
                        // Fail(5) raises error 5.
                        if (a[0].GetLong() != 0) vb::Raise(a[0].GetLong());
                        return vb::Variant(true);
                    })
            .Sub("RaiseVb", {ByVal(ArgType::Long), ByVal(ArgType::String), ByVal(ArgType::String)},
                 [](Echo&, auto a) { vb::Raise(a[0].GetLong(), a[1].GetString(), a[2].GetString()); })
            .Sub("SetAndRaise", {ByRef(ArgType::Long)},
                 [](Echo&, auto a) {
                     // The argument is written before the raise, so a caller can see what becomes
                     // of a ByRef value when the call fails.
                     a[0] = vb::Variant(7);
                     vb::Raise(5, "Echo", "set, then failed");
                 })
            .Method("CallBack", {ByVal(ArgType::Object)},
                    [](Echo&, auto a) { return Call(a[0].GetObject(), "Ping", 1); })
            .Method("Fire", {ByVal(ArgType::Long)},
                    [](Echo& self, auto a) {
                        // Fires Ping once for each of 1 to n on the calling thread. With n zero or
                        // negative the loop does not run, and n is answered all the same.
                        const int n = a[0].GetLong();
                        for (int i = 1; i <= n; ++i) {
                            // A new Variant for each round: the sinks get a mutable span over it,
                            // so nothing they write can leak into the next event.
                            vb::Variant arg(i);
                            self.events_.Fire(kPingDispid, std::span<vb::Variant>(&arg, 1));
                        }
                        return Whole(n);
                    })
            .Method("ReadPath", {ByVal(ArgType::Object)},
                    [](Echo&, auto a) { return GetPath(a[0].GetObject(), "Register.ReceiptPrinter.Name"); })
            .Method("Overlap", {},
                    [](Echo&, auto) {
                        // Counts this call in and raises the high-water mark. With one call inside
                        // and a second arriving, now is 2 and most is 1, so the mark becomes 2; an
                        // answer of 1 means no two calls have overlapped so far.
                        const int now = ++gInFlight;
                        int most = gMostInFlight.load();
                        // A failed exchange reloads most, so the loop ends either when this call
                        // stores its count or when another thread has stored one at least as high.
                        while (now > most && !gMostInFlight.compare_exchange_weak(most, now)) {
                        }
                        // Long enough for a second caller to arrive if it could.
                        std::this_thread::sleep_for(std::chrono::milliseconds(200));
                        // Leaves only after the sleep, so a call arriving meanwhile is counted as
                        // overlapping.
                        --gInFlight;
                        return Whole(gMostInFlight.load());
                    })
            .Method("OnMainThread", {}, [](Echo&, auto) { return vb::Variant(std::this_thread::get_id() == gMainThread); })
            .Method("Live", {}, [](Echo&, auto) { return Whole(gLiveEchoes.load()); })
            // Fills the caller's array, dimensioned or not, with three texts (VB's
            // Sub Fill(Names() As String): ReDim Names(2)).
            .Sub("Fill", {ByRef(ArgType::Variant)},
                 [](Echo&, auto a) {
                     // Anything but an array raises 13, VB's Type mismatch.
                     if (a[0].Kind() != vb::VarKind::Array) vb::Raise(13);
                     vb::VbArray names = a[0].GetArray();
                     // Both bounds are inclusive: {0, 2} gives the indexes 0, 1 and 2 that are
                     // filled below.
                     names.ReDim({vb::VbArray::Bound{0, 2}});
                     names.At(0) = vb::Variant("one");
                     names.At(1) = vb::Variant("two");
                     names.At(2) = vb::Variant("three");
                     a[0] = vb::Variant(std::move(names));
                 })
            .Sub("Touch", {}, [](Echo&, auto) { ++gTouches; })
            .Method("Touches", {}, [](Echo&, auto) { return Whole(gTouches.load()); })
            .Build();
    return table;
}

// A free-threaded object the free class hands to several callers at once.
class Piece : public Dispatchable<Piece> {
public:
    static const MemberTable& Members() {
        // Piece has no fields, so its member can run on several threads at once without a lock.
        static const MemberTable table = MemberTableBuilder<Piece>("Piece")
                                             .Method("Pid", {}, [](Piece&, auto) { return Whole(::getpid()); })
                                             .FreeThreaded()
                                             .Build();
        return table;
    }
};

// The free-threaded singleton. Its event point keeps every sink in the
// Global Interface Table too, as a server that fires from other threads does.
class Free : public Dispatchable<Free>, public ConnectionPointContainer, public ConnectionPoint {
public:
    // Free is its own connection point, unlike Echo, which lends out a member. That lets Advise
    // below add a step of its own before a connection is complete.
    std::vector<ConnectionPoint*> ConnectionPoints() override { return {this}; }
    Guid Interface() const override { return kFreeEvents; }
    const MemberTable* Events() const override { return nullptr; }
    // The sink list decides first and gives the cookie; only an accepted sink goes into the Global
    // Interface Table. A refused one leaves git_ untouched, and the list's status is returned
    // either way.
    HRESULT Advise(const vb::ObjectRef& sink, std::uint32_t* cookie) override {
        const HRESULT hr = sinks_.Advise(sink, cookie);
        if (Succeeded(hr)) {
            std::uint32_t git = 0;
            GlobalInterfaceTable::Register(sink, &git);
            // Taken only for the map entry, so mutex_ is not held during the calls to the sink
            // list and the Global Interface Table.
            std::lock_guard lock(mutex_);
            git_[*cookie] = git;
        }
        return hr;
    }
    HRESULT Unadvise(std::uint32_t cookie) override { return sinks_.Unadvise(cookie); }
    std::vector<std::pair<std::uint32_t, vb::ObjectRef>> Connections() const override { return sinks_.Connections(); }
    static const MemberTable& Members();

    SinkList sinks_{kFreeEvents, nullptr};
    // Guards git_ and the counters, flag and round fields below. Each wait on changed_ gives it
    // up, which is what lets Go, Holding and further callers in while others are blocked.
    std::mutex mutex_;
    // One condition variable serves every kind of wait here, so wakers must use notify_all:
    // notify_one could wake a call whose own condition is still false and leave the right one
    // asleep.
    std::condition_variable changed_;
    // Calls of Rendezvous so far. It is never lowered, so the count runs on from one meeting to
    // the next.
    int arrived_ = 0;
    int holding_ = 0;
    // Set by Go and cleared by the call it releases. It stays set when nobody waits yet, so a Go
    // that comes before Hold is not lost.
    bool released_ = false;
    // From the connection's cookie to the cookie the Global Interface Table gave for the same
    // sink.
    std::map<std::uint32_t, std::uint32_t> git_;
    // The piece of the round now played by Shared, and how many callers came.
    int round_ = 0;
    int roundCallers_ = 0;
    vb::ObjectRef roundPiece_;
};

// Runs `work` on a thread of its own and waits for it, as a server's
// one-shot threads do.
template <typename F>
vb::Variant OnOneShotThread(F work) {
    vb::Variant result;
    // The join comes before result is read, so the reference capture stays valid and needs no
    // lock. `work` must not throw: an exception leaving a thread's function calls std::terminate.
    std::thread([&] { result = work(); }).join();
    return result;
}

const MemberTable& Free::Members() {
    static const MemberTable table =
        MemberTableBuilder<Free>("Free")
            .Method("Pid", {}, [](Free&, auto) { return Whole(::getpid()); })
            .Method("CommandLine", {}, [](Free&, auto) { return vb::Variant(gCommandLine); })
            // Waits (bounded) until `n` calls are inside at once; answers how many met.
            .Method("Rendezvous", {ByVal(ArgType::Long)},
                    [](Free& self, auto a) {
                        std::unique_lock lock(self.mutex_);
                        const int want = a[0].GetLong();
                        // Counts itself before waiting. With n = 2 the first call makes it 1 and
                        // sleeps; the second makes it 2, finds its own condition true and wakes
                        // the first. After 20 seconds a call gives up and answers the smaller
                        // count.
                        ++self.arrived_;
                        self.changed_.notify_all();
                        self.changed_.wait_for(lock, std::chrono::seconds(20), [&] { return self.arrived_ >= want; });
                        return Whole(self.arrived_);
                    })
            // Blocks until Go is called (bounded); answers whether it was.
            .Method("Hold", {},
                    [](Free& self, auto) {
                        std::unique_lock lock(self.mutex_);
                        self.changed_.wait_for(lock, std::chrono::seconds(20), [&] { return self.released_; });
                        // Read before it is cleared, since the wait may also end by timeout, which
                        // answers False. Clearing it means one Go lets one waiter through; others
                        // that wake find it False again and sleep on.
                        const bool released = self.released_;
                        self.released_ = false;
                        return vb::Variant(released);
                    })
            // As Hold, then answers a new Echo (an object made for the caller).
            .Method("HoldForObject", {},
                    [](Free& self, auto) {
                        std::unique_lock lock(self.mutex_);
                        // Raised before the wait, so a client can poll Holding until the call is
                        // really blocked and only then call Go.
                        ++self.holding_;
                        self.changed_.notify_all();
                        self.changed_.wait_for(lock, std::chrono::seconds(20), [&] { return self.released_; });
                        self.released_ = false;
                        --self.holding_;
                        return vb::Variant(vb::ObjectRef(new Echo));
                    })
            // The piece of round `r`, made by its first caller and answered
            // to all `n` callers at once, once all are in (bounded).
            .Method("Shared", {ByVal(ArgType::Long), ByVal(ArgType::Long)},
                    [](Free& self, auto a) {
                        std::unique_lock lock(self.mutex_);
                        const int round = a[0].GetLong();
                        const int want = a[1].GetLong();
                        // The first caller of a new round resets the count and makes the piece;
                        // later callers with the same number find both in place. round_ starts at
                        // 0, so rounds must be numbered from something else, or no piece is made
                        // for the first.
                        if (round != self.round_) {
                            self.round_ = round;
                            self.roundCallers_ = 0;
                            self.roundPiece_ = vb::ObjectRef(new Piece);
                        }
                        // Kept in a local because the wait gives up the lock, and a caller of a
                        // later round may replace roundPiece_ meanwhile.
                        vb::ObjectRef piece = self.roundPiece_;
                        ++self.roundCallers_;
                        self.changed_.notify_all();
                        // A changed round also ends the wait, so calls left over from an earlier
                        // round do not sit out the full time. They still answer their own piece.
                        self.changed_.wait_for(lock, std::chrono::seconds(20), [&] {
                            return self.round_ != round || self.roundCallers_ >= want;
                        });
                        return vb::Variant(piece);
                    })
            // How many calls of HoldForObject wait.
            .Method("Holding", {},
                    [](Free& self, auto) {
                        std::lock_guard lock(self.mutex_);
                        return Whole(self.holding_);
                    })
            .Sub("Go", {},
                 [](Free& self, auto) {
                     std::lock_guard lock(self.mutex_);
                     self.released_ = true;
                     self.changed_.notify_all();
                 })
            .Method("OnMainThread", {}, [](Free&, auto) { return vb::Variant(std::this_thread::get_id() == gMainThread); })
            // Fires Ping(1..n) from a thread of its own; answers the sinks called.
            .Method("FireFromThread", {ByVal(ArgType::Long)},
                    [](Free& self, auto a) {
                        const int n = a[0].GetLong();
                        return OnOneShotThread([&] {
                            // Adds up what each Fire returns: two sinks called for each of three
                            // events make 6.
                            std::size_t called = 0;
                            for (int i = 1; i <= n; ++i) {
                                vb::Variant arg(i);
                                called += self.sinks_.Fire(kPingDispid, std::span<vb::Variant>(&arg, 1));
                            }
                            return Whole(static_cast<std::int64_t>(called));
                        });
                    })
            // The status of calling the sink of `cookie` directly.
            .Method("FireTo", {ByVal(ArgType::Long)},
                    [](Free& self, auto a) {
                        const auto cookie = static_cast<std::uint32_t>(a[0].GetLong());
                        // Walks the list's connections for the one cookie, so no other sink is
                        // called. A cookie that is not connected answers CONNECT_E_NOCONNECTION as
                        // a status instead of raising an error.
                        for (auto& [c, sink] : self.sinks_.Connections()) {
                            if (c != cookie) continue;
                            vb::Variant arg(99);
                            return Whole(InvokeForStatus(sink, "Ping", vb::InvokeKind::Method,
                                                         std::span<vb::Variant>(&arg, 1), nullptr));
                        }
                        return Whole(CONNECT_E_NOCONNECTION);
                    })
            // The status of fetching the sink of `cookie` from the table, on another thread.
            .Method("GitStatus", {ByVal(ArgType::Long)},
                    [](Free& self, auto a) {
                        std::uint32_t git = 0;
                        {
                            // The inner scope drops the lock before the thread starts, so the
                            // fetch from the table runs without it.
                            std::lock_guard lock(self.mutex_);
                            git = self.git_[static_cast<std::uint32_t>(a[0].GetLong())];
                        }
                        return OnOneShotThread([git] {
                            vb::ObjectRef sink;
                            return Whole(GlobalInterfaceTable::Get(git, &sink));
                        });
                    })
            .Method("Live", {}, [](Free&, auto) { return Whole(gLiveEchoes.load()); })
            .FreeThreaded()
            .Build();
    return table;
}

// Derives the names from one word: "Echo" gives the description "Echo Class", the ProgID
// VxTest.Echo.1 and the version-independent VxTest.Echo.
ClassRegistration Registration(const Guid& clsid, const std::string& name, bool programmable) {
    ClassRegistration r;
    r.clsid = clsid;
    r.description = name + " Class";
    r.progId = "VxTest." + name + ".1";
    r.versionIndependentProgId = "VxTest." + name;
    r.programmable = programmable;
    return r;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Joins the arguments with single blanks and without the program's name, for the CommandLine
    // members.
    for (const auto& a : args) gCommandLine += (gCommandLine.empty() ? "" : " ") + a;
    const ClassRegistration echo = Registration(kEchoClsid, "Echo", true);
    const ClassRegistration freeClass = Registration(kFreeClsid, "Free", false);
    LocalServerApp app{kTestAppId, "VxTestServer", "comlocalserver.exe", kServerPath, {echo, freeClass}};
    // A value here is the exit code of a finished registration run. It comes before ClaimAppId, so
    // registering works while another process is serving.
    if (auto code = ServeRegistrationSwitch(args, app)) return *code;
    DeclareEchoSlots();
    if (!ClaimAppId(kTestAppId)) {
        std::cerr << "comlocalserver: another process serves the AppID\n";
        return 2;
    }
    // Must be set before the class objects are registered, since OnMainThread compares against it
    // from the first call on.
    gMainThread = std::this_thread::get_id();
    // Static, so that the factory's lambda can name it without a capture. Every creation request
    // gets this same reference, which makes Free a singleton.
    static vb::ObjectRef free(new Free);
    std::uint32_t echoCookie = 0, freeCookie = 0;
    vb::ObjectRef echoFactory(new StandardClassFactory(DescribeClass<Echo>(echo)));
    ClassInfo freeInfo{freeClass, {}, [] { return free; }};
    vb::ObjectRef freeFactory(new StandardClassFactory(std::move(freeInfo)));
    // If Echo fails, Free is not tried; either failure ends the process with 3, apart from the 2
    // of a taken AppID.
    if (Failed(RegisterClassObject(kEchoClsid, echoFactory, false, &echoCookie)) ||
        Failed(RegisterClassObject(kFreeClsid, freeFactory, true, &freeCookie))) {
        std::cerr << "comlocalserver: a class object could not be registered\n";
        return 3;
    }
    const int code = RunServerLoop();
    // std::cerr writes through at once, so this line is not lost to std::_Exit, which runs no
    // destructors and need not flush buffers.
    std::cerr << "comlocalserver: ends\n";
    // The pool's threads are never joined; the process ends under them.
    std::_Exit(code);
}
