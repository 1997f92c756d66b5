// ServerObjectsTest.cpp - the server's two objects in this process, created
// by class identifier from their class objects, on virtual time: the print-banner wait, the engine
// sinks' relay and the POS sinks' events, with sinks of the test's own.
#include <condition_variable>
#include <chrono>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kestrel/KestrelInterfaces.h"
#include "kestrel/SingletonFactories.h"
#include "kestrel/StoreEnums.h"
#include "kestrel/TransactionStore.h"
#include "platform/com/ClassTable.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Creation.h"
#include "platform/com/LocalServers.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/Clock.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"

namespace vx::kestrel {
namespace {

namespace step = vx::forms::step;

// A POS sink whose StartPrintBanner and EndPrintBanner may hold until released.
class PosSink : public com::Dispatchable<PosSink> {
public:
    static const com::MemberTable& Members() {
        static const com::MemberTable table = [] {
            com::MemberTableBuilder<PosSink> b("PosSink");
            // Both members get the same handler; the name is copied into each one because the
            // table outlives this loop.
            for (const auto& [name, id] : {std::pair{"StartPrintBanner", kStartPrintBanner}, {"EndPrintBanner", kEndPrintBanner}}) {
                b.Sub(name, {com::ByVal(com::ArgType::Long)}, [n = std::string(name)](PosSink& self, auto) {
                     // The handler runs on the server's event thread while the test reads the same
                     // fields, so both go through the mutex.
                     std::unique_lock lock(self.mutex);
                     // Recorded before the hold, so the test can learn that the handler has begun
                     // while it is still blocked.
                     self.heard.push_back(n);
                     self.changed.notify_all();
                     // Waiting gives the mutex up, which lets Unblock and WaitHeard in. The twenty
                     // seconds are real time and keep a failed test from hanging.
                     self.changed.wait_for(lock, std::chrono::seconds(20), [&] { return !self.hold; });
                 }).Id(id);
            }
            b.FreeThreaded();
            return b.Build();
        }();
        return table;
    }
    void Unblock() {
        // The flag changes under the mutex, so a handler between its check and its wait cannot
        // miss the wake-up.
        std::lock_guard lock(mutex);
        hold = false;
        changed.notify_all();
    }
    // Returns true at once if something was heard earlier, and false after twenty real seconds
    // without a call.
    bool WaitHeard() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return !heard.empty(); });
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> heard;
    bool hold = false;
};

// An engine sink that answers every member with its own status.
class EngineSink : public com::Dispatchable<EngineSink> {
public:
    explicit EngineSink(com::HRESULT answer) : answer_(answer) {}
    static const com::MemberTable& Members() {
        static const com::MemberTable table = [] {
            com::MemberTableBuilder<EngineSink> b("EngineSink");
            // The identifiers run without a gap and also index the table of names. Those up to
            // kEftIfResultText take no arguments, the later ones up to five optional ones.
            for (int id = kEftIfModuleDescription; id <= kEftIfEnquireTransaction; ++id) {
                std::vector<com::Param> params(5, com::Optional(com::ArgType::Variant));
                if (id <= kEftIfResultText) params.clear();
                b.Method(kEftIfNames[id], params, [](EngineSink& self, auto) {
                     // Counted before the failure is thrown, so a sink that fails still shows that
                     // it was reached.
                     ++self.calls;
                     // The failure leaves as an exception that carries the chosen status.
                     if (com::Failed(self.answer_)) throw com::StatusError(self.answer_, "engine", {});
                     return vb::Variant(0);
                 }).Id(id);
            }
            b.FreeThreaded();
            return b.Build();
        }();
        return table;
    }
    int calls = 0;

private:
    com::HRESULT answer_;
};

class ServerObjectsTest : public forms::testing::ScriptedOperatorTest {
protected:
    void SetUp() override {
        ScriptedOperatorTest::SetUp();
        // The interfaces are declared before MakeObjects asks for objects by their identifiers.
        DeclareKestrelInterfaces();
        MakeObjects();
    }
    // Fresh class objects with their singletons; an event thread of the ones
    // before may still end later, on the objects it started with.
    // The objects are created by class identifier, as the server's clients
    // create them, from class objects this process registered.
    void MakeObjects() {
        // The old class objects are withdrawn first, so the creations below reach the new ones.
        RevokeClasses();
        pos_ = vb::ObjectRef(new CPOSInterfaceFactorySingleton);
        eft_ = vb::ObjectRef(new CEFTInterfaceFactory);
        posCookie_ = com::ClassTable::Register(CLSID_POSInterface, pos_);
        eftCookie_ = com::ClassTable::Register(CLSID_EFTInterface, eft_);
        // Creating the POS object here already counts as the POS connecting, which a later test
        // reads back.
        posObject_ = com::CreateObject(CLSID_POSInterface, IID_IPOS4);
        eftObject_ = com::CreateObject(CLSID_EFTInterface, IID_IEFT2);
    }
    void RevokeClasses() {
        // A cookie of 0 means not registered. Resetting both lets the first MakeObjects and the
        // final TearDown use the same path.
        if (posCookie_) com::ClassTable::Revoke(posCookie_);
        if (eftCookie_) com::ClassTable::Revoke(eftCookie_);
        posCookie_ = eftCookie_ = 0;
    }
    void TearDown() override {
        // Registrations go first, then the references, and the shared store and connection state
        // last, once the fixture holds no object that works on them.
        RevokeClasses();
        posObject_ = nullptr;
        eftObject_ = nullptr;
        pos_ = nullptr;
        eft_ = nullptr;
        DeleteTransactionStore();
        DeleteConnectionState();
        ScriptedOperatorTest::TearDown();
    }
    // Casting to a reference throws std::bad_cast if the object is no class factory, so a wrong
    // object cannot go on as null.
    static com::ClassFactory& Factory(const vb::ObjectRef& f) { return dynamic_cast<com::ClassFactory&>(*f); }

    // Calls an IEFT2 member by its number, which Eft2Slot turns into the slot. The result is the
    // status, and a returned value goes to the optional pointer.
    com::HRESULT Eft2(int number, std::vector<vb::Variant> args, vb::Variant* value = nullptr) {
        return com::InvokeSlotForStatus(eftObject_, IID_IEFT2, Eft2Slot(number), args, value);
    }
    static com::HRESULT Named(const vb::ObjectRef& object, const char* name, vb::InvokeKind kind,
                              std::vector<vb::Variant> args) {
        // Goes by the member's name, where Slot and Eft2 go by position in an interface.
        return com::InvokeForStatus(object, name, kind, args, nullptr);
    }
    static com::HRESULT Slot(const vb::ObjectRef& object, const com::Guid& iid, int slot, std::vector<vb::Variant> args,
                             vb::Variant* value = nullptr) {
        return com::InvokeSlotForStatus(object, iid, slot, args, value);
    }
    std::uint32_t Advise(const vb::ObjectRef& object, const com::Guid& iid, const vb::ObjectRef& sink) {
        std::uint32_t cookie = 0;
        // EXPECT is used because a function that returns a value cannot contain a fatal ASSERT.
        EXPECT_EQ(com::FindConnectionPoint(object, iid)->Advise(sink, &cookie), com::S_OK);
        return cookie;
    }

    vb::ObjectRef pos_, eft_, posObject_, eftObject_;
    std::uint32_t posCookie_ = 0, eftCookie_ = 0;
};

TEST_F(ServerObjectsTest, PrintBannerRequestWaitsForTheHandlerOrContinuePrintingOrThirtySeconds) {
    const struct {
        const char* id;
        int number; // 32 SendStartPrintBannerEvent, 31 SendEndPrintBannerEvent
        bool hold;
        bool continuePrinting;
        // Virtual milliseconds from the request to its return, not the time the test takes.
        std::int64_t endsAtMs;
    } rows[] = {
        {"start-handler-returns-at-once", 32, false, false, 0},
        {"end-handler-returns-at-once", 31, false, false, 0},
        {"start-blocking-handler-times-out", 32, true, false, 30000},
        {"end-blocking-handler-times-out", 31, true, false, 30000},
        {"start-continue-printing-first", 32, true, true, 500},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        MakeObjects();
        vb::Ref<PosSink> sink(new PosSink);
        // Set before the sink is connected, so no event thread can see it change early.
        sink->hold = row.hold;
        const std::uint32_t cookie = Advise(posObject_, IID_IPOSEvent, sink);
        if (!row.hold) {
            // The handler runs on a real thread, so this step waits in real time for it before
            // virtual time moves on; the request then ends after 0 ms.
            Script({step::Call("let the handler run", [&] { ASSERT_TRUE(sink->WaitHeard()); })});
        } else if (row.continuePrinting) {
            // The handler stays blocked here, so the end at 500 ms comes from ContinuePrinting
            // alone and not from its return.
            Script({step::Wait(500), step::Call("continue printing", [&] {
                        ASSERT_TRUE(sink->WaitHeard());
                        EXPECT_EQ(com::InvokeForStatus(posObject_, "ContinuePrinting", vb::InvokeKind::Method, {}, nullptr),
                                  com::S_OK);
                    })});
        }
        // Virtual time runs on from row to row, so only the difference can be compared.
        const std::int64_t start = forms::clock::NowMs();
        // The request answers S_OK in each row, the ones that time out included.
        EXPECT_EQ(Eft2(row.number, {vb::Variant(static_cast<int>(RECEIPT_FINANCIAL))}), com::S_OK);
        EXPECT_EQ(forms::clock::NowMs() - start, row.endsAtMs);
        // A handler that was held through the timeout is still waiting and must be let go before
        // its thread can end.
        sink->Unblock();
        ASSERT_TRUE(sink->WaitHeard());
        // The event thread ends once the handler has returned.
        vb::Ref<CEFTInterface> engine = vb::Ref<CEFTInterface>::From(eftObject_);
        // Measured on the real clock, since the end of a system thread does not depend on virtual
        // time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (engine->RunningEventThreads() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        EXPECT_EQ(engine->RunningEventThreads(), 0u);
        // Read without the mutex, as the event thread that wrote it has ended by now.
        EXPECT_EQ(sink->heard.front(), row.number == 32 ? "StartPrintBanner" : "EndPrintBanner");
        com::FindConnectionPoint(posObject_, IID_IPOSEvent)->Unadvise(cookie);
    }
}

TEST_F(ServerObjectsTest, EveryEngineSinkIsCalledAndTheLastOneAnswers) {
    // The failing sink is connected first and the succeeding one last, so the S_OK below can only
    // come from the second, and the failure must not stop the round.
    vb::Ref<EngineSink> first(new EngineSink(com::E_FAIL));
    vb::Ref<EngineSink> second(new EngineSink(com::S_OK));
    Advise(eftObject_, IID_IEFTIF, first);
    Advise(eftObject_, IID_IEFTIF, second);
    // The last sink's S_OK wins over the first's failure.
    EXPECT_EQ(Named(posObject_, "StartUtility", vb::InvokeKind::Method, {vb::Variant(1), vb::Variant(2), vb::Variant(0)}),
              com::S_OK);
    // StartUtility, ResultCode and ResultText each reach both.
    EXPECT_EQ(first->calls, 3);
    EXPECT_EQ(second->calls, 3);
}

TEST_F(ServerObjectsTest, PosConnectedReadsWhetherAPosWasCreatedAndLaterCreationsTellTheEngine) {
    vb::Ref<EngineSink> engine(new EngineSink(com::S_OK));
    Advise(eftObject_, IID_IEFTIF, engine);
    vb::Variant connected;
    // Member 46 gives 1 because of the creation in SetUp. The sink was connected after that and
    // reading is no event, so it has heard nothing yet.
    EXPECT_EQ(Eft2(46, {}, &connected), com::S_OK);
    EXPECT_EQ(vb::CLng(connected), 1);
    EXPECT_EQ(engine->calls, 0);
    vb::ObjectRef again;
    // Also a refused creation counts as the POS connecting.
    EXPECT_EQ(Factory(pos_).CreateInstance(nullptr, IID_IEFT2, &again), com::E_NOINTERFACE);
    EXPECT_EQ(engine->calls, 1);
    EXPECT_EQ(Factory(pos_).CreateInstance(nullptr, IID_IPOSProductData, &again), com::S_OK);
    // The factory hands out its one object again, and the engine is told of this creation as well.
    EXPECT_EQ(again.Get(), posObject_.Get());
    EXPECT_EQ(engine->calls, 2);
}

TEST_F(ServerObjectsTest, ReadOnceMotoTypeAndProductDataPassThroughTheStore) {
    EXPECT_EQ(Named(posObject_, "InputMotoType", vb::InvokeKind::PropertyPut, {vb::Variant(static_cast<int>(MOTO_ECOMMERCE))}),
              com::S_OK);
    vb::Variant value;
    // The first read of member 49 takes the value out of the store, so the second one finds
    // MOTO_NONE.
    EXPECT_EQ(Eft2(49, {}, &value), com::S_OK);
    EXPECT_EQ(vb::CLng(value), MOTO_ECOMMERCE);
    EXPECT_EQ(Eft2(49, {}, &value), com::S_OK);
    EXPECT_EQ(vb::CLng(value), MOTO_NONE);
    // IPOSProductData by its slots, IEFTProductData by its own.
    EXPECT_EQ(Slot(posObject_, IID_IPOSProductData, com::kFirstSlotOfDispatch + 4,
                   {vb::Variant("SKU1"), vb::Variant(2), vb::Variant(350)}),
              com::S_OK);
    vb::Variant ok(0);
    // Passed by reference so that the call can write its answer into ok, which starts at 0 to make
    // the 1 meaningful.
    std::vector<vb::Variant> out{vb::Variant::ByRef(ok)};
    EXPECT_EQ(com::InvokeSlotForStatus(eftObject_, IID_IEFTProductData, com::kFirstSlotOfUnknown + 6, out, nullptr),
              com::S_OK);
    EXPECT_EQ(vb::CLng(ok), 1);
    EXPECT_EQ(Slot(eftObject_, IID_IEFTProductData, com::kFirstSlotOfUnknown + 3, {}, &value),
              com::S_OK);
    // The code put in on the POS side comes out on the engine side, so the two objects share the
    // product data.
    EXPECT_EQ(vb::CStr(value), "SKU1");
}

} // namespace
} // namespace vx::kestrel
