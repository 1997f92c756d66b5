/*
 * Exercises reference counting and late binding through a small component that holds one number.
 * GetIDOfName turns a name into a dispid and Invoke acts on the pair of dispid and kind; a pair it
 * does not handle goes on to the base Object. The end of the component shows only in a log vector,
 * which the test owns and must keep alive longer than the last reference.
 */
#include "platform/vb/Object.h"

#include "platform/vb/testing/VbTesting.h"

#include <gtest/gtest.h>

#include <vector>

namespace vx::vb {
namespace {

using testing::ExpectVbError;

// A small class with a method that writes its by-reference argument, a
// property and a default member, as a component would have.
class Counter : public Object {
public:
    explicit Counter(std::vector<std::string>* log) : log_(log) {}

    // Names are upper-cased first, so "value" and "Value" give the same dispid. The cast to
    // unsigned char is needed because toupper is undefined for negative values, which a plain char
    // above 0x7F can have.
    std::int32_t GetIDOfName(std::string_view name) override {
        std::string upper;
        for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper == "VALUE") return kDispidValue;
        if (upper == "BUMP") return 1;
        return kDispidUnknown;
    }

    Variant Invoke(std::int32_t dispid, InvokeKind kind, std::span<Variant> args) override {
        if (dispid == kDispidValue && kind == InvokeKind::PropertyGet) return value_;
        // The value being assigned is the last argument.
        if (dispid == kDispidValue && kind == InvokeKind::PropertyPut) {
            value_ = CLng(args.back());
            return {};
        }
        if (dispid == 1 && kind == InvokeKind::Method) {
            value_ += CLng(args[0]);
            // Writing through Target reaches the caller's variable; assigning to args[1] itself
            // would only replace the reference.
            args[1].Target() = value_;  // the by-reference output
            return true;
        }
        return Object::Invoke(dispid, kind, args);
    }

    std::string TypeName() const override { return "Counter"; }
    // The second item is twice the first, so a test can tell that both arrive and in which order.
    std::vector<Variant> NewEnum() override { return {value_, value_ * 2}; }

protected:
    void Class_Terminate() override { log_->push_back("terminate"); }

private:
    std::vector<std::string>* log_;
    std::int32_t value_ = 0;
};

TEST(ObjectTest, LastReleaseTerminatesAndDestroysSynchronously) {
    std::vector<std::string> log;
    {
        Ref<Counter> a = MakeObject<Counter>(&log);
        EXPECT_EQ(a->RefCount(), 1u);
        ObjectRef b = a;
        Variant c = b;
        // The three holders are a, b and the Variant c, which counts as a reference too.
        EXPECT_EQ(a->RefCount(), 3u);
        EXPECT_TRUE(Is(b, c.GetObject()));
        EXPECT_FALSE(Is(b, ObjectRef()));
        b.Reset();
        c = Variant();
        EXPECT_EQ(a->RefCount(), 1u);
        EXPECT_TRUE(log.empty());
    }
    // Checked after the inner scope, since a holds the last reference until that scope closes.
    EXPECT_EQ(log, std::vector<std::string>{"terminate"});
}

TEST(ObjectTest, CallByNameBindsLateWithByRefArguments) {
    std::vector<std::string> log;
    Variant obj = MakeObject<Counter>(&log);
    EXPECT_EQ(TypeName(obj), "Counter");
    CallByName(obj, "value", InvokeKind::PropertyPut, {41});
    Variant out;
    // The property was set to 41, so a bump by 1 stores 42 in out.
    std::vector<Variant> args = {1, Variant::ByRef(out)};
    Variant ok = CallByName(obj, "BUMP", InvokeKind::Method, args);
    EXPECT_TRUE(CBool(ok));
    EXPECT_EQ(CLng(out), 42);
    // The default member makes the object usable as a value.
    EXPECT_EQ(CStr(obj), "42");
    EXPECT_TRUE(obj == 42);
    std::vector<Variant> items = ForEachItems(obj);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(CLng(items[1]), 84);
}

TEST(ObjectTest, LateBindingErrors) {
    std::vector<std::string> log;
    Variant obj = MakeObject<Counter>(&log);
    ExpectVbError(438, [&] { CallByName(obj, "Missing", InvokeKind::Method); });
    // The name is known here and gets dispid 1, but the kind does not match, so the 438 comes from
    // Invoke's fall-through and not from the name lookup as in the line before.
    ExpectVbError(438, [&] { CallByName(obj, "Bump", InvokeKind::PropertyGet); });
    ExpectVbError(91, [] { CallByName(ObjectRef(), "Value", InvokeKind::PropertyGet); });
    ExpectVbError(91, [] { (void)CStr(Variant::Nothing()); });
    // A value that is no object at all gives 424, whereas an object reference that is Nothing
    // gives 91.
    ExpectVbError(424, [] { CallByName(Variant(5), "Value", InvokeKind::PropertyGet); });
    ExpectVbError(424, [] { (void)ForEachItems(Variant(5)); });
    Variant plain = ObjectRef(new Object());
    ExpectVbError(438, [&] { (void)ForEachItems(plain); });
    EXPECT_EQ(TypeName(plain), "Object");
}

} // namespace
} // namespace vx::vb
