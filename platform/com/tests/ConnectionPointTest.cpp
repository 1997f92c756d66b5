/*
 * Exercises event delivery from a source object to its sinks, at the level of the connection point
 * and through WithEvents. RaiseError on the source fires DrovanError with a by-reference message,
 * the sinks append to it in turn, and the final text shows who ran and in what order. A shared log
 * records the same from the sinks' side, which matters where a sink fails. A second source
 * supplies a point of its own to show that lookup and Advise work without SinkList.
 */
#include "platform/com/ConnectionPoint.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/LateBinding.h"
#include "platform/com/MemberTable.h"
#include "platform/com/WithEvents.h"
#include "platform/vb/VbError.h"

namespace vx::com {
namespace {

using P = ArgType;
using vb::ObjectRef;
using vb::Variant;

const Guid kEventsIid = GuidOf("{6C0E2D11-7A3B-4C55-9E21-0B5D3A9F4001}");

// The event interface of the source below.
const MemberTable& SourceEvents() {
    // Declares the argument types for the events: DrovanError passes a String by reference, so
    // sinks can change it, while Progress passes a Long by value.
    static const MemberTable table = MemberTableBuilder<vb::Object>("DrovanEvents")
                                         .Sub("DrovanError", {ByRef(P::String, "strMessage")}, {})
                                         .Sub("Progress", {ByVal(P::Long, "n")}, {})
                                         .Build();
    return table;
}

// A class that raises `DrovanError(ByRef strMessage)`, shaped like the
// system's own event sources.
class Source : public Dispatchable<Source>, public ConnectionPointContainer {
public:
    static const MemberTable& Members() {
        static const MemberTable table =
            MemberTableBuilder<Source>("clsDrovan")
                .Method("RaiseError", {ByVal(P::String, "start")},
                        [](Source& s, auto a) {
                            // The start text is copied into a local variable and passed on by
                            // reference. Whatever the sinks write lands in that local, which is
                            // then the method's result.
                            Variant message = a[0];
                            Variant args[] = {Variant::ByRef(message)};
                            s.events.Fire("DrovanError", args);
                            return message;
                        })
                .Build();
        return table;
    }
    std::vector<ConnectionPoint*> ConnectionPoints() override { return {&events}; }
    SinkList events{kEventsIid, &SourceEvents()};
};

// A sink that appends its letter to the message and logs that it ran.
class AppendSink : public Dispatchable<AppendSink> {
public:
    // The log is held by reference and must outlive the sink, so the tests declare it as a local
    // and let the sinks append to it.
    AppendSink(std::string letter, std::vector<std::string>& log) : letter_(std::move(letter)), log_(log) {}
    static const MemberTable& Members() {
        static const MemberTable table = MemberTableBuilder<AppendSink>("AppendSink")
                                             .Sub("DrovanError", {ByRef(P::String)},
                                                  [](AppendSink& s, auto a) {
                                                      // Logging and appending come before the two failures
                                                      // below, so a failing sink still leaves its letter
                                                      // in both the log and the message.
                                                      s.log_.push_back(s.letter_);
                                                      a[0] = Variant(a[0].GetString() + s.letter_);
                                                      // The letter picks the behaviour: "!" fails with a
                                                      // VB error, "?" with an ordinary C++ exception, and
                                                      // other letters succeed.
                                                      if (s.letter_ == "!") vb::Raise(5, "sink", "fails");
                                                      if (s.letter_ == "?") throw std::out_of_range("sink bug");
                                                  })
                                             .Id(1)
                                             .Build();
        return table;
    }

private:
    std::string letter_;
    std::vector<std::string>& log_;
};

// Returns the message as the last sink left it. With sinks "a" and "b" and the start "x", the
// result is "xab".
std::string Raise(const ObjectRef& source, const char* start = "") {
    return vb::CStr(Call(source, "RaiseError", start));
}

TEST(ConnectionPointTest, SinksRunInAdviseOrderAndShareByRefChanges) {
    auto* source = new Source();
    ObjectRef object(source);
    std::vector<std::string> log;
    ConnectionPoint* point = FindConnectionPoint(object, kEventsIid);
    // The lookup yields the source's own member and not a copy. Leaving out the interface gives
    // the default point, which is the same one here.
    ASSERT_EQ(point, &source->events);
    EXPECT_EQ(FindConnectionPoint(object), point);

    std::uint32_t first = 0, second = 0;
    ASSERT_EQ(point->Advise(ObjectRef(new AppendSink("a", log)), &first), S_OK);
    ASSERT_EQ(point->Advise(ObjectRef(new AppendSink("b", log)), &second), S_OK);
    EXPECT_NE(first, second);
    EXPECT_EQ(Raise(object), "ab");
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));

    EXPECT_EQ(point->Unadvise(first), S_OK);
    log.clear();
    EXPECT_EQ(Raise(object, "x"), "xb");
    EXPECT_EQ(log, (std::vector<std::string>{"b"}));

    struct Row {
        const char* id;
        std::uint32_t cookie;
    };
    // A cookie works once. One already used, one not issued and zero get the same answer.
    const Row rows[] = {{"already-unadvised", first}, {"never-handed-out", 4711}, {"zero", 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(point->Unadvise(row.cookie), CONNECT_E_NOCONNECTION);
        // HRESULT is signed, so it is cast before being compared with the hexadecimal code.
        EXPECT_EQ(static_cast<std::uint32_t>(point->Unadvise(row.cookie)), 0x80040200u);
    }
    // Starting at 99 makes it visible that a refused Advise sets the cookie to zero.
    std::uint32_t cookie = 99;
    EXPECT_EQ(point->Advise(ObjectRef(), &cookie), E_POINTER);
    EXPECT_EQ(cookie, 0u);
    // Sink "b" is what remains: "a" was removed and the empty sink was not added.
    EXPECT_EQ(point->Connections().size(), 1u);
}

TEST(ConnectionPointTest, FailingSinkDoesNotStopTheOnesAfterIt) {
    ObjectRef object(new Source());
    std::vector<std::string> log;
    ConnectionPoint* point = FindConnectionPoint(object);
    std::uint32_t cookie = 0;
    point->Advise(ObjectRef(new AppendSink("!", log)), &cookie);
    point->Advise(ObjectRef(new AppendSink("b", log)), &cookie);
    // The first sink's VB error does not reach the raiser, and the text it had already appended is
    // kept for the next sink.
    EXPECT_EQ(Raise(object), "!b");
    EXPECT_EQ(log, (std::vector<std::string>{"!", "b"}));
}

TEST(ConnectionPointTest, SinkThrowingAnythingElseStillLetsTheOthersRun) {
    auto* source = new Source();
    ObjectRef object(source);
    std::vector<std::string> log;
    std::uint32_t cookie = 0;
    source->events.Advise(ObjectRef(new AppendSink("?", log)), &cookie);
    source->events.Advise(ObjectRef(new AppendSink("b", log)), &cookie);
    // The event is fired directly on the list, with the variable held here. Through RaiseError the
    // exception would discard the message before it could be checked.
    Variant message("");
    Variant args[] = {Variant::ByRef(message)};
    // Every sink hears the event; the fault itself is not swallowed.
    EXPECT_THROW(source->events.Fire("DrovanError", args), std::out_of_range);
    EXPECT_EQ(log, (std::vector<std::string>{"?", "b"}));
    EXPECT_EQ(message.GetString(), "?b");
}

// A point of the class's own, shaped like the interface server's: Unadvise
// answers S_OK for any cookie.
class OwnPoint : public ConnectionPoint {
public:
    Guid Interface() const override { return kEventsIid; }
    const MemberTable* Events() const override { return nullptr; }
    HRESULT Advise(const ObjectRef& sink, std::uint32_t* cookie) override {
        if (!sink || !cookie) return E_POINTER;
        // The cookie is 0x1000 plus the number of sinks held, so the first sink gets 4096. The
        // caller's variable and the stored entry receive the same value.
        sinks_.emplace_back(*cookie = 0x1000 + static_cast<std::uint32_t>(sinks_.size()), sink);
        return S_OK;
    }
    HRESULT Unadvise(std::uint32_t cookie) override {
        // An unknown cookie matches no entry and removes nothing, but the answer is still S_OK.
        std::erase_if(sinks_, [cookie](const auto& entry) { return entry.first == cookie; });
        return S_OK;
    }
    std::vector<std::pair<std::uint32_t, ObjectRef>> Connections() const override { return sinks_; }

private:
    std::vector<std::pair<std::uint32_t, ObjectRef>> sinks_;
};

class OwnPointSource : public Dispatchable<OwnPointSource>, public ConnectionPointContainer {
public:
    static const MemberTable& Members() {
        static const MemberTable table = MemberTableBuilder<OwnPointSource>("POSInterface").Build();
        return table;
    }
    std::vector<ConnectionPoint*> ConnectionPoints() override { return {&point}; }
    OwnPoint point;
};

TEST(ConnectionPointTest, ClassSuppliedPointAnswersItsOwnWay) {
    ObjectRef object(new OwnPointSource());
    ConnectionPoint* point = FindConnectionPoint(object, kEventsIid);
    ASSERT_NE(point, nullptr);
    // Asking for an interface that the object does not source finds no point, even though the
    // object supports it otherwise.
    EXPECT_EQ(FindConnectionPoint(object, IID_IDispatch), nullptr);
    std::vector<std::string> log;
    std::uint32_t cookie = 0;
    ASSERT_EQ(point->Advise(ObjectRef(new AppendSink("a", log)), &cookie), S_OK);
    // 4711 is not the cookie handed out, so the call succeeds and the sink stays connected, as the
    // count below confirms.
    EXPECT_EQ(point->Unadvise(4711), S_OK);
    EXPECT_EQ(point->Connections().size(), 1u);
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    EXPECT_TRUE(point->Connections().empty());
    // An object that raises no events has no points.
    EXPECT_EQ(FindConnectionPoint(ObjectRef(new AppendSink("a", log))), nullptr);
}

// A class holding the source `WithEvents`, as a form or class module does.
class Holder {
public:
    Holder() {
        // The handler is bound before an object is set and in lower case, although the event is
        // declared as DrovanError. It captures this, so a Holder must stay at its address; the
        // non-copyable WithEvents member rules out copying it.
        mobjDrovan.On("drovanerror", [this](std::span<Variant> a) {
            ++calls;
            a[0] = Variant(a[0].GetString() + "+host");
        });
    }
    WithEvents mobjDrovan;
    int calls = 0;
};

TEST(ConnectionPointTest, WithEventsHandlersSeeAndChangeTheRaisersArguments) {
    ObjectRef source(new Source());
    std::vector<std::string> log;
    std::uint32_t cookie = 0;
    // This sink is advised before the holder attaches, so it runs first and the combined text is
    // "a+host".
    FindConnectionPoint(source)->Advise(ObjectRef(new AppendSink("a", log)), &cookie);

    Holder holder;
    EXPECT_EQ(Raise(source), "a");
    holder.mobjDrovan.Set(source);
    EXPECT_TRUE(holder.mobjDrovan.Get().Is(source));
    EXPECT_EQ(Raise(source), "a+host");
    EXPECT_EQ(holder.calls, 1);
    // An event without a handler is ignored.
    Variant n[] = {Variant(5)};
    // Two sinks are connected, and 2 comes back although neither handles Progress.
    EXPECT_EQ(static_cast<SinkList*>(FindConnectionPoint(source))->Fire("Progress", n), 2u);

    // Setting Nothing detaches the handler, so the next raise leaves the call count at 1.
    holder.mobjDrovan.Set(ObjectRef());
    EXPECT_EQ(Raise(source), "a");
    EXPECT_EQ(holder.calls, 1);

    {
        Holder shortLived;
        shortLived.mobjDrovan.Set(source);
        // The count covers the plain sink and the short-lived holder. It falls back to 1 after the
        // block because destroying WithEvents detaches it.
        EXPECT_EQ(FindConnectionPoint(source)->Connections().size(), 2u);
    }
    EXPECT_EQ(FindConnectionPoint(source)->Connections().size(), 1u);

    try {
        // AppendSink offers no connection points, so Set must raise 459 and leave nothing held.
        holder.mobjDrovan.Set(ObjectRef(new AppendSink("b", log)));
        ADD_FAILURE() << "a class without events was accepted";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 459);
    }
    EXPECT_FALSE(holder.mobjDrovan.Get());
}

} // namespace
} // namespace vx::com
