/*
 * Exercises calls by name and by number on in-process classes whose members are described by
 * tables. Each fake class builds one static table; a call picks an entry there, converts the
 * arguments to the declared types, runs the handler on the object and hands ByRef results and the
 * return value back as Variants. The fakes range from members numbered in order to fixed
 * identifiers, default members and members derived from C++ signatures. Failures are compared by
 * their VB error number, which ErrorOf turns from an exception into a value. State lives in the
 * objects, so a test makes its own objects and shares nothing but the tables.
 */
#include "platform/com/MemberTable.h"

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/ArgConversion.h"
#include "platform/com/HResult.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/VbError.h"

namespace vx::com {
namespace {

using P = ArgType;
using vb::Currency;
using vb::InvokeKind;
using vb::ObjectRef;
using vb::Variant;

// Turns a thrown VbError into a value, so that a table row can hold the expected number. Number 0
// means the action finished without an error. Exceptions of other types are not caught here and
// would end the test as a failure.
vb::VbError ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const vb::VbError& e) {
        return e;
    }
    return vb::VbError(0, "", "no error");
}

// Goes through CCur so that the Variant's kind is Currency. A plain Variant(30.0) would hold a
// Double, and the tests look at the kind as well as the value.
Variant Cur(double value) { return Variant(vb::CCur(Variant(value))); }

// An object to hand out or replace. Its tag tells which instance a caller ended up with; the table
// has no Let for it, so it is fixed through late binding.
class OutRecord : public Dispatchable<OutRecord> {
public:
    explicit OutRecord(std::string tag = "") : tag(std::move(tag)) {}
    static const MemberTable& Members() {
        // Built on the first call and shared by all instances. Handlers therefore get the object
        // as their first parameter and must not capture one.
        static const MemberTable table =
            MemberTableBuilder<OutRecord>("OutRecord").Get("Tag", {}, [](OutRecord& r, auto) { return Variant(r.tag); }).Build();
        return table;
    }
    std::string tag;
};

// The inner object for dotted paths such as comMSR.CommPort. It has no default member, so it also
// serves as an object that cannot stand for a number.
class Msr : public Dispatchable<Msr> {
public:
    static const MemberTable& Members() {
        static const MemberTable table =
            MemberTableBuilder<Msr>("Msr")
                .Get("CommPort", {}, [](Msr& m, auto) { return Variant(m.port); })
                .Let("CommPort", {ByVal(P::Integer)}, [](Msr& m, auto a) { m.port = a[0].GetInteger(); })
                .Build();
        return table;
    }
    std::int16_t port = 3;
};

// A popup-shaped fake of the system's own kind: bound by name, numbered in order.
class Popup : public Dispatchable<Popup> {
public:
    // No entry sets an Id, so the order of declaration decides the numbers: Automatic is 1, comMSR
    // 2, Variable 3, Carrier 4, Typed 5. A member added before these shifts them and breaks the
    // numbering test; new ones belong at the end.
    static const MemberTable& Members() {
        static const MemberTable table =
            MemberTableBuilder<Popup>("frmPopup")
                .Method("Automatic",
                        {ByRef(P::Currency, "curAmount"), ByRef(P::Object, "objOut"), ByRef(P::Currency, "curCash")},
                        [](Popup&, std::span<Variant> a) {
                            // The incoming values are ignored and all three are overwritten, so
                            // whatever the caller sees afterwards came from the write-back and
                            // cannot be a leftover of its own.
                            a[0] = Cur(30);
                            a[1] = Variant(ObjectRef(new OutRecord("new")));
                            a[2] = Cur(20);
                            return Variant(true);
                        })
                .Returns(P::Boolean)
                .Get("comMSR", {}, [](Popup& p, auto) { return Variant(p.msr); })
                .Returns(P::Object)
                .Get("Variable", {ByVal(P::Integer, "Index")},
                     [](Popup& p, auto a) { return p.variables.at(static_cast<std::size_t>(a[0].GetInteger())); })
                .Let("Variable", {ByVal(P::Integer, "Index"), ByVal(P::Variant, "Value")},
                     [](Popup& p, auto a) { p.variables.at(static_cast<std::size_t>(a[0].GetInteger())) = a[1]; })
                .Get("Carrier", {}, [](Popup& p, auto) { return Variant(p.carrier); })
                .Set("Carrier", {ByVal(P::Object)}, [](Popup& p, auto a) { p.carrier = a[0].GetObject(); })
                .Method("Typed",
                        {ByVal(P::Integer, "a"), Optional(P::Long, "b", Variant(7)), Optional(P::String, "c")},
                        [](Popup&, auto a) {
                            // Joins the converted arguments as text, which makes the conversions
                            // visible to the caller. An omitted b arrives as its default 7. The
                            // optional c has no default and arrives as Missing, so IsMissing has
                            // to be asked before GetString.
                            return Variant(vb::CStr(a[0]) + "|" + vb::CStr(a[1]) + "|" +
                                           (vb::IsMissing(a[2]) ? std::string("missing") : a[2].GetString()));
                        })
                .Sub("Bump", {ByRef(P::Currency, "x")}, [](Popup&, auto a) { a[0] = a[0] + Variant(1); })
                .Sub("BumpThenFail", {ByRef(P::Long, "x")},
                     [](Popup&, auto a) {
                         // Writes before raising, so that the caller can tell whether a change
                         // made ahead of an error survives the failed call.
                         a[0] = Variant(99);
                         vb::Raise(5, "S", "D");
                     })
                .Sub("Raise5", {}, [](Popup&, auto) { vb::Raise(5, "S", "D"); })
                .Sub("FailLikeAControl", {}, [](Popup&, auto) { RaiseHResult(MakeHResult(0x800A0064), "Quillet", "CWnd::Create"); })
                .Sub("FailLikeAProvider", {},
                     [](Popup&, auto) { RaiseHResult(MakeHResult(0x80040E14), "Provider", "Incorrect syntax"); })
                .Build();
        return table;
    }
    ObjectRef msr{new Msr()};
    // Ten empty Variants, so Variable takes an index from 0 to 9. The handlers use at(), which
    // throws std::out_of_range for others.
    std::vector<Variant> variables = std::vector<Variant>(10);
    ObjectRef carrier{new OutRecord("carrier")};
};

// The member is declared as "Automatic" and called as "automatic", so the lookup must also ignore
// case.
TEST(MemberTableTest, ByNameAutomaticWritesEveryByRefArgumentBack) {
    ObjectRef popup(new Popup());
    ObjectRef original(new OutRecord("original"));
    Variant amount = Cur(50);
    Variant record = Variant(original);
    Variant cash = Cur(0);
    // ByRef ties each argument to the local variable. Passing the Variants themselves would give
    // the call copies and leave amount, record and cash as they were.
    Variant args[] = {Variant::ByRef(amount), Variant::ByRef(record), Variant::ByRef(cash)};
    const Variant result = InvokeByName(popup, "automatic", InvokeKind::Method, args);

    // A VB True is stored as -1, not 1, so the raw value is compared.
    EXPECT_EQ(result.GetBooleanRaw(), -1);
    EXPECT_EQ(amount.Kind(), vb::VarKind::Currency);
    EXPECT_EQ(amount, Cur(30));
    EXPECT_EQ(cash, Cur(20));
    ASSERT_EQ(record.Kind(), vb::VarKind::Object);
    // Is compares identity. The variable must now refer to the object made inside the call, not to
    // the original one with changed contents.
    EXPECT_FALSE(record.GetObject().Is(original));
    EXPECT_EQ(vb::CStr(Get(record.GetObject(), "Tag")), "new");

    const vb::VbError e = ErrorOf([&] { InvokeByName(popup, "PreRecorded", InvokeKind::Method, args); });
    EXPECT_EQ(e.Number(), 438);
    EXPECT_EQ(e.Description(), "Object doesn't support this property or method");
}

// Lookup ignores case, and a name the table lacks gives DISPID_UNKNOWN as a plain result, without
// raising an error.
TEST(MemberTableTest, OwnClassesAreNumberedInOrderWithPropertiesSharingOne) {
    const MemberTable& t = Popup::Members();
    EXPECT_EQ(t.GetIDOfName("Automatic"), 1);
    EXPECT_EQ(t.GetIDOfName("COMMSR"), 2);
    EXPECT_EQ(t.GetIDOfName("variable"), 3);
    // Variable has a Get and a Let under the one number 3, so Find returns both entries; the kind
    // of call then decides between them.
    EXPECT_EQ(t.Find(3).size(), 2u);
    EXPECT_EQ(t.GetIDOfName("Carrier"), 4);
    EXPECT_EQ(t.GetIDOfName("Typed"), 5);
    EXPECT_EQ(t.GetIDOfName("NoSuchMember"), DISPID_UNKNOWN);
}

// Typed wants an Integer, an optional Long and an optional String, and its result shows what each
// argument became.
TEST(MemberTableTest, ArgumentsAreCheckedAndConvertedToTheirDeclaredTypes) {
    ObjectRef popup(new Popup());
    struct Row {
        const char* id;
        std::vector<Variant> args;
        std::int32_t error; // 0: succeeds with `text`
        const char* text;
    };
    // Halves round to the even neighbour: 3.5 becomes 4 and 2.5 becomes 2. True becomes -1. 40000
    // is above the Integer limit of 32767 and gives overflow, 6. An Msr has no default member to
    // supply a number, hence 438 and not the type mismatch 13 that "abc" gives. Missing passed for
    // b selects the default 7, but passed for the required a it counts as left out, 449.
    const std::vector<Row> rows = {
        {"all-given", {Variant("12"), Variant(3.5), Variant("x")}, 0, "12|4|x"},
        {"optional-default", {Variant(std::int16_t{1})}, 0, "1|7|missing"},
        {"missing-passed", {Variant(1), Variant::Missing(), Variant("y")}, 0, "1|7|y"},
        {"rounds-half-even", {Variant(2.5)}, 0, "2|7|missing"},
        {"boolean-to-integer", {Variant(true)}, 0, "-1|7|missing"},
        {"not-a-number", {Variant("abc")}, 13, ""},
        {"object-for-number", {Variant(ObjectRef(new Msr()))}, 438, ""},
        {"overflow", {Variant(40000)}, 6, ""},
        {"null-text", {Variant(1), Variant(2), Variant::Null()}, 94, ""},
        {"too-many", {Variant(1), Variant(2), Variant("c"), Variant(4)}, 450, ""},
        {"required-missing", {}, 449, ""},
        {"required-passed-missing", {Variant::Missing()}, 449, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // The call takes a span of writable Variants, while the row is const, so it works on a
        // copy.
        std::vector<Variant> args = row.args;
        if (row.error == 0) {
            EXPECT_EQ(vb::CStr(InvokeByName(popup, "Typed", InvokeKind::Method, args)), row.text);
        } else {
            EXPECT_EQ(ErrorOf([&] { InvokeByName(popup, "Typed", InvokeKind::Method, args); }).Number(), row.error);
        }
    }
}

TEST(MemberTableTest, ByRefArgumentTakesTheDeclaredTypeAndKeepsChangesOfAFailedCall) {
    ObjectRef popup(new Popup());
    Variant value = Variant(5); // a Long passed to a Currency parameter
    Variant args[] = {Variant::ByRef(value)};
    // The Long 5 is converted to Currency 5, the handler adds 1, and Currency 6 is written back.
    // The caller's variable thus changes its kind as well as its value.
    InvokeByName(popup, "Bump", InvokeKind::Method, args);
    EXPECT_EQ(value.Kind(), vb::VarKind::Currency);
    EXPECT_EQ(value, Cur(6));

    // Without a reference the caller's value stays as it was.
    Variant byValue[] = {value};
    InvokeByName(popup, "Bump", InvokeKind::Method, byValue);
    EXPECT_EQ(value, Cur(6));

    // Starts as Integer 1 for a Long parameter. After the error it holds Long 99: the write-back
    // must happen on the error path too, and with the declared type.
    Variant counter = Variant(std::int16_t{1});
    Variant failing[] = {Variant::ByRef(counter)};
    EXPECT_EQ(ErrorOf([&] { InvokeByName(popup, "BumpThenFail", InvokeKind::Method, failing); }).Number(), 5);
    EXPECT_EQ(counter.Kind(), vb::VarKind::Long);
    EXPECT_EQ(vb::CLng(counter), 99);
}

TEST(MemberTableTest, PropertiesIndexedSetAndChained) {
    ObjectRef object(new Popup());
    // The last argument is the value and those before it are indexes, so this stores "three" at
    // index 3.
    Let(object, "Variable", 3, "three");
    EXPECT_EQ(vb::CStr(Get(object, "VARIABLE", 3)), "three");
    // With the index left out there is one argument for two parameters, which is error 450.
    EXPECT_EQ(ErrorOf([&] { Let(object, "Variable", "three"); }).Number(), 450);

    EXPECT_EQ(vb::CInt(GetPath(object, "comMSR.CommPort")), 3);
    // Changes the port through the object the path returned. The next read gives 7 only if comMSR
    // hands out a reference to the same Msr each time.
    Let(ObjectOf(GetPath(object, "comMSR")), "CommPort", 7);
    EXPECT_EQ(vb::CInt(GetPath(object, "comMSR.CommPort")), 7);
    EXPECT_EQ(ErrorOf([&] { GetPath(object, "comMSR.Baud"); }).Number(), 438);

    // Nothing is a valid value for an object property. Reading it back still gives an object
    // Variant; error 91 comes only when a path tries to go through it to Tag.
    SetRef(object, "Carrier", Variant::Nothing());
    EXPECT_TRUE(vb::IsObject(Get(object, "Carrier")));
    EXPECT_TRUE(Get(object, "Carrier").GetObject().IsNothing());
    EXPECT_EQ(ErrorOf([&] { GetPath(object, "Carrier.Tag"); }).Number(), 91);
    ObjectRef record(new OutRecord("set"));
    SetRef(object, "Carrier", record);
    EXPECT_TRUE(Get(object, "Carrier").GetObject().Is(record));
    // A text cannot become an object reference, so the Object parameter refuses it with 13, type
    // mismatch.
    EXPECT_EQ(ErrorOf([&] { SetRef(object, "Carrier", "text"); }).Number(), 13);
}

TEST(MemberTableTest, CalleeErrorsReachTheCallerAsTheyWereRaised) {
    ObjectRef popup(new Popup());
    struct Row {
        const char* id;
        const char* member;
        std::int32_t number;
        const char* source;
        const char* description;
    };
    // 0x800A0064 has the facility VB uses for its own errors, so only the low word counts: 0x64 is
    // 100. 0x80040E14 has another facility and stays whole; read as a signed 32-bit number it is
    // -2147217900. Source and description must pass through unchanged in each case.
    const Row rows[] = {
        {"vb-error", "Raise5", 5, "S", "D"},
        {"control-error", "FailLikeAControl", 100, "Quillet", "CWnd::Create"},
        {"provider-status", "FailLikeAProvider", -2147217900, "Provider", "Incorrect syntax"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const vb::VbError e = ErrorOf([&] { Call(popup, row.member); });
        EXPECT_EQ(e.Number(), row.number);
        EXPECT_EQ(e.Source(), row.source);
        EXPECT_EQ(e.Description(), row.description);
    }
    // A default ObjectRef refers to nothing. Both ways of calling must report 91, although there
    // is no table in which to look up the name or number.
    ObjectRef nothing;
    EXPECT_EQ(ErrorOf([&] { Call(nothing, "Automatic"); }).Number(), 91);
    EXPECT_EQ(ErrorOf([&] { InvokeById(nothing, 1, InvokeKind::Method, {}); }).Number(), 91);
}

// Shaped like the payment control's interface: fixed identifiers, and a type
// library that lacks member 153 and binds QvlReservedMethod9 to 154.
class Control : public Dispatchable<Control> {
public:
    static const MemberTable& Members() {
        // The table needs loops, so a lambda called on the spot builds it. It still runs once,
        // when the static is initialised.
        static const MemberTable table = [] {
            MemberTableBuilder<Control> b("Quillet");
            for (int id = 1; id <= 120; ++id) {
                if (id == 49) continue; // unassigned
                const std::string name = "Prop" + std::to_string(id);
                // id is captured by value because the handler lives in the table long after the
                // loop has ended. The Get and the Let are given the same Id, which makes them one
                // property.
                b.Get(name, {}, [id](Control& c, auto) { return c.props[id]; }).Id(id);
                b.Let(name, {ByVal(P::Variant)}, [id](Control& c, auto a) { c.props[id] = a[0]; }).Id(id);
            }
            for (int id = 121; id <= 159; ++id) {
                // For 151 to 154 the subtraction gives the suffixes 7, 8, 9 and 10, so the handler
                // at 153 records QvlReservedMethod9 and the one at 154 QvlReservedMethod10.
                const std::string name =
                    id >= 151 && id <= 154 ? "QvlReservedMethod" + std::to_string(id - 144) : "Method" + std::to_string(id);
                b.Sub(name, {}, [name](Control& c, auto) { c.called = name; }).Id(id);
            }
            b.Sub("AboutBox", {}, [](Control& c, auto) { c.called = "AboutBox"; }).Id(DISPID_ABOUTBOX);
            // A second pass sets the names that lookup by name uses, apart from the names given to
            // the entries above. Leaving out 153 and binding the name with suffix 9 to 154 makes
            // the two sets differ on purpose: 153 can be reached by number only.
            for (int id = 1; id <= 159; ++id) {
                if (id == 49 || id == 153) continue;
                if (id <= 120) {
                    b.TypeLibName("Prop" + std::to_string(id), id);
                } else if (id >= 151 && id <= 154) {
                    // 151, 152 and 154 carry the names of reserved methods 7, 8 and 9.
                    b.TypeLibName("QvlReservedMethod" + std::to_string(id == 154 ? 9 : id - 144), id);
                } else {
                    b.TypeLibName("Method" + std::to_string(id), id);
                }
            }
            b.TypeLibName("AboutBox", DISPID_ABOUTBOX);
            return b.Build();
        }();
        return table;
    }
    // One more than the highest property number, so that an identifier from 1 to 120 is the index
    // itself; element 0 stays unused.
    std::vector<Variant> props = std::vector<Variant>(121);
    // The name of the entry that ran last, as the table declared it, not as the caller spelled it.
    std::string called;
};

TEST(MemberTableTest, FixedDispatchIdentifiersAndASeparateTypeLibrary) {
    // The raw pointer is kept to read `called` directly, without another late-bound call. It is
    // good only while `object` holds the reference.
    auto* control = new Control();
    ObjectRef object(control);
    struct Row {
        const char* id;
        std::int32_t dispid;
        bool property;
        const char* called;
    };
    const Row rows[] = {
        {"first-property", 1, true, ""},
        {"property-48", 48, true, ""},
        {"last-property", 120, true, ""},
        {"reserved-9", 153, false, "QvlReservedMethod9"},
        {"reserved-10", 154, false, "QvlReservedMethod10"},
        {"about", -552, false, "AboutBox"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        if (row.property) {
            // Each property gets twice its own number, so 48 must read back as 96. A value stored
            // under a neighbouring number would not match.
            Variant put[] = {Variant(row.dispid * 2)};
            InvokeById(object, row.dispid, InvokeKind::PropertyPut, put);
            EXPECT_EQ(vb::CLng(InvokeById(object, row.dispid, InvokeKind::PropertyGet, {})), row.dispid * 2);
        } else {
            InvokeById(object, row.dispid, InvokeKind::Method, {});
            EXPECT_EQ(control->called, row.called);
        }
    }
    // The gap at 49 and the first number past the end both give 438, the same error as an unknown
    // name.
    EXPECT_EQ(ErrorOf([&] { InvokeById(object, 49, InvokeKind::PropertyGet, {}); }).Number(), 438);
    EXPECT_EQ(ErrorOf([&] { InvokeById(object, 160, InvokeKind::Method, {}); }).Number(), 438);

    // By name, through the type library.
    EXPECT_EQ(object->GetIDOfName("qvlreservedmethod9"), 154);
    // The type library turns this name into 154, and the handler there records the name with
    // suffix 10. Dispatch follows the number, whatever name the entry was declared with.
    Call(object, "qvlreservedmethod9");
    EXPECT_EQ(control->called, "QvlReservedMethod10");
    // Once there is a type library, its names are the ones that count: the name declared for entry
    // 154 is not found. 49 has no entry at all.
    EXPECT_EQ(object->GetIDOfName("QvlReservedMethod10"), DISPID_UNKNOWN);
    EXPECT_EQ(object->GetIDOfName("Prop49"), DISPID_UNKNOWN);
    EXPECT_EQ(object->GetIDOfName("aboutbox"), DISPID_ABOUTBOX);
}

// Shaped like the plug-in control: a read-only and a write-only property.
class Plugin : public Dispatchable<Plugin> {
public:
    // One member for each shape: 1 can only be read, 2 can only be written, and 0x40 is a method.
    // The handlers do next to nothing, as the kind of call is what matters.
    static const MemberTable& Members() {
        static const MemberTable table =
            MemberTableBuilder<Plugin>("Vove")
                .Get("Version", {}, [](Plugin&, auto) { return Variant("1.0"); })
                .Id(1)
                .Let("Password", {ByVal(P::String)}, [](Plugin&, auto) {})
                .Id(2)
                .Method("Reset", {}, [](Plugin&, auto) { return Variant(); })
                .Id(0x40)
                .Build();
        return table;
    }
};

TEST(MemberTableTest, KindsOfCallAPropertyDoesNotHave) {
    ObjectRef plugin(new Plugin());
    struct Row {
        const char* id;
        std::int32_t dispid;
        InvokeKind kind;
        std::int32_t error;
    };
    // Writing to a member without a Let gives 383, even when it is a method. Reading a member that
    // has only a Let gives 394. A method may be called as a Get and a Get as a method, because VB
    // clients do not always know which one they face. Error 0 marks the calls that succeed.
    const Row rows[] = {
        {"let-read-only", 1, InvokeKind::PropertyPut, 383},
        {"set-read-only", 1, InvokeKind::PropertyPutRef, 383},
        {"let-method", 0x40, InvokeKind::PropertyPut, 383},
        {"get-write-only", 2, InvokeKind::PropertyGet, 394},
        {"get-read-only", 1, InvokeKind::PropertyGet, 0},
        {"method-as-get", 0x40, InvokeKind::PropertyGet, 0},
        {"get-as-method", 1, InvokeKind::Method, 0},
        // A VB client reading `x = o.Member` asks for both at once.
        {"method-or-get", 0x40, GetOrCall(), 0},
        {"method-or-get-write-only", 2, GetOrCall(), 394},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        Variant value[] = {Variant("x")};
        // Only the two kinds that write carry a value. Passing it to the others would add an
        // argument their members do not declare.
        std::span<Variant> args = row.kind == InvokeKind::PropertyPut || row.kind == InvokeKind::PropertyPutRef
                                      ? std::span<Variant>(value)
                                      : std::span<Variant>();
        EXPECT_EQ(ErrorOf([&] { InvokeById(plugin, row.dispid, row.kind, args); }).Number(), row.error);
    }
    EXPECT_EQ(ErrorOf([&] { Let(plugin, "Version", "2.0"); }).Description(), "Property is read-only");
}

// A connection's properties: a collection whose default member is Item, whose
// items' default member is Value.
class Property : public Dispatchable<Property> {
public:
    // Value is the default member, so the object can stand for its text wherever a plain value is
    // wanted.
    explicit Property(std::string v) : value(std::move(v)) {}
    static const MemberTable& Members() {
        static const MemberTable table = MemberTableBuilder<Property>("Property")
                                             .Get("Value", {}, [](Property& p, auto) { return Variant(p.value); })
                                             .Default()
                                             .Let("Value", {ByVal(P::String)},
                                                  [](Property& p, auto a) { p.value = a[0].GetString(); })
                                             .Build();
        return table;
    }
    std::string value;
};

class Properties : public Dispatchable<Properties> {
public:
    static const MemberTable& Members() {
        static const MemberTable table =
            MemberTableBuilder<Properties>("Properties")
                .Get("Item", {ByVal(P::Variant, "Index")},
                     [](Properties& ps, auto a) {
                         // The index is compared as text and exactly, including case. Any other
                         // index raises the collection's own error, which must reach the caller as
                         // it is and not as a 438.
                         if (vb::CStr(a[0]) != "Data Source Name") vb::Raise(3265, "ADODB.Properties", "Item not found");
                         return Variant(ps.dsn);
                     })
                .Default()
                .Get("Count", {}, [](Properties&, auto) { return Variant(1); })
                .Build();
        return table;
    }
    ObjectRef dsn{new Property("VxDSN")};
};

class Connection : public Dispatchable<Connection> {
public:
    // Properties takes no parameters here. An argument given with it is meant for the object it
    // returns, so it must be passed on to that object's default member.
    static const MemberTable& Members() {
        static const MemberTable table = MemberTableBuilder<Connection>("Connection")
                                             .Get("Properties", {}, [](Connection& c, auto) { return Variant(c.props); })
                                             .Returns(P::Object)
                                             .Build();
        return table;
    }
    ObjectRef props{new Properties()};
};

TEST(MemberTableTest, DefaultMembersStandForItemAndValue) {
    ObjectRef connection(new Connection());
    // Properties("Data Source Name") is Properties.Item("Data Source Name").
    const Variant item = Get(connection, "Properties", "Data Source Name");
    ASSERT_TRUE(vb::IsObject(item));
    EXPECT_EQ(vb::CStr(ValueOf(item)), "VxDSN");
    // An object passed where text is wanted gives its Value.
    ObjectRef props = ObjectOf(Get(connection, "Properties"));
    Variant dsn[] = {Variant("Data Source Name")};
    // DISPID_VALUE names the default member by number. It must give the very same object as the
    // call by name, since Item hands out one stored reference.
    EXPECT_TRUE(InvokeById(props, DISPID_VALUE, vb::InvokeKind::PropertyGet, dsn).GetObject().Is(item.GetObject()));
    ObjectRef record(new Property("old"));
    // Value wants a String and gets a Property object. The conversion reads that object's default
    // member, so "old" is replaced by "VxDSN".
    Let(record, "Value", item);
    EXPECT_EQ(vb::CStr(ValueOf(Variant(record))), "VxDSN");
    EXPECT_EQ(ErrorOf([&] { Get(connection, "Properties", "Nope"); }).Number(), 3265);
    // A Connection has no default member, which gives 438, while Nothing has no object to ask and
    // gives 91. A Variant that is not an object comes back unchanged.
    EXPECT_EQ(ErrorOf([&] { ValueOf(Variant(connection)); }).Number(), 438);
    EXPECT_EQ(ErrorOf([&] { ValueOf(Variant::Nothing()); }).Number(), 91);
    EXPECT_EQ(vb::CStr(ValueOf(Variant("plain"))), "plain");
}

// The same kind of popup, its members declared by their C++ signatures.
class TypedPopup : public Dispatchable<TypedPopup> {
public:
    // No parameter lists are written out: types, direction and result are taken from the member
    // pointers. Changing a C++ signature therefore changes what callers by name may pass.
    static const MemberTable& Members() {
        static const MemberTable table = MemberTableBuilder<TypedPopup>("frmTypedPopup")
                                             .Method("Automatic", &TypedPopup::Automatic)
                                             .Method("Describe", &TypedPopup::Describe)
                                             .Property("Caption", &TypedPopup::caption)
                                             .ReadOnly("Count", &TypedPopup::count)
                                             .Property("Carrier", &TypedPopup::carrier)
                                             .Build();
        return table;
    }
    bool Automatic(Currency& amount, ObjectRef& out, Currency& cash) {
        amount = vb::CCur(Variant(30));
        out = ObjectRef(new OutRecord("typed"));
        cash = vb::CCur(Variant(20));
        return true;
    }
    // An omitted argument arrives as an empty optional, so the method can tell it from a passed 0.
    std::string Describe(std::int16_t a, std::optional<std::int32_t> b) const {
        return std::to_string(a) + "/" + (b ? std::to_string(*b) : std::string("none"));
    }
    std::string caption = "Card";
    std::int32_t count = 2;
    ObjectRef carrier;
};

TEST(MemberTableTest, MembersDeclaredByTheirCppSignatures) {
    const MemberTable& t = TypedPopup::Members();
    // A non-const reference becomes a ByRef parameter, a plain value ByVal, std::optional an
    // optional one, and the bool return type a Boolean result.
    const Member& automatic = *t.Find(t.GetIDOfName("Automatic")).front();
    ASSERT_EQ(automatic.params.size(), 3u);
    EXPECT_EQ(automatic.params[0].type, P::Currency);
    EXPECT_TRUE(automatic.params[0].byRef);
    EXPECT_EQ(automatic.params[1].type, P::Object);
    EXPECT_EQ(automatic.result, P::Boolean);
    const Member& describe = *t.Find(t.GetIDOfName("Describe")).front();
    EXPECT_FALSE(describe.params[0].byRef);
    EXPECT_TRUE(describe.params[1].optional);

    ObjectRef popup(new TypedPopup());
    Variant amount = Cur(50), record = Variant(ObjectRef(new OutRecord("original"))), cash = Cur(0);
    Variant args[] = {Variant::ByRef(amount), Variant::ByRef(record), Variant::ByRef(cash)};
    EXPECT_TRUE(vb::CBool(InvokeByName(popup, "AUTOMATIC", InvokeKind::Method, args)));
    EXPECT_EQ(amount, Cur(30));
    EXPECT_EQ(cash, Cur(20));
    EXPECT_EQ(vb::CStr(Get(record.GetObject(), "Tag")), "typed");

    EXPECT_EQ(vb::CStr(Call(popup, "Describe", "7")), "7/none");
    // 2.5 is converted to a Long before the call and rounds to the even 2. In the line above, the
    // text "7" becomes the Integer 7.
    EXPECT_EQ(vb::CStr(Call(popup, "Describe", 7, 2.5)), "7/2");
    EXPECT_EQ(ErrorOf([&] { Call(popup, "Describe"); }).Number(), 449);
    // The field is a std::string, so the number 12 is stored as the text "12".
    Let(popup, "Caption", 12);
    EXPECT_EQ(vb::CStr(Get(popup, "caption")), "12");
    EXPECT_EQ(vb::CLng(Get(popup, "Count")), 2);
    EXPECT_EQ(ErrorOf([&] { Let(popup, "Count", 3); }).Number(), 383);
    ObjectRef record2(new OutRecord("c"));
    SetRef(popup, "Carrier", record2);
    EXPECT_TRUE(Get(popup, "Carrier").GetObject().Is(record2));
}

// A Boolean output parameter declared each way a class can declare it; the
// member leaves the argument as it found it, or sets it true or false, as
// `action` says (0, 1, 2).
class BooleanOutputs : public Dispatchable<BooleanOutputs> {
public:
    static const MemberTable& Members() {
        static const MemberTable table =
            MemberTableBuilder<BooleanOutputs>("BooleanOutputs")
                .Sub("DeclaredBoolean", {ByVal(P::Integer), ByRef(P::Boolean)},
                     [](BooleanOutputs&, auto a) { Leave(a[0].GetInteger(), a[1]); })
                .Sub("DeclaredVariant", {ByVal(P::Integer), ByRef(P::Variant)},
                     [](BooleanOutputs&, auto a) { Leave(a[0].GetInteger(), a[1]); })
                .Method("SignatureBool", &BooleanOutputs::SignatureBool)
                .Method("SignatureVariant", &BooleanOutputs::SignatureVariant)
                .Build();
        return table;
    }
    // The method sees only true or false. A raw 1 already reads as true here, so setting it to
    // true leaves nothing for the caller's side to notice.
    void SignatureBool(std::int16_t action, bool& out) {
        if (action != 0) out = action == 1;
    }
    void SignatureVariant(std::int16_t action, Variant& out) { Leave(action, out); }

private:
    // Action 0 must not touch the argument at all; even assigning the same truth value would
    // replace a raw 1 with -1.
    static void Leave(std::int16_t action, Variant& out) {
        if (action != 0) out = Variant(action == 1);
    }
};

TEST(MemberTableTest, BooleanOutputKeepsItsRawValueHoweverItIsDeclared) {
    ObjectRef object(new BooleanOutputs());
    struct Row {
        const char* id;
        std::int16_t given;   // the caller's raw Boolean
        std::int16_t action;  // 0 left alone, 1 set true, 2 set false
        std::int16_t back;    // the raw value the caller then holds
        // What a C++ bool& hands back: it cannot tell True set again from
        // True left alone, so there the caller's raw value stays.
        std::int16_t backBool;
    };
    // A raw 1 set to True becomes -1 through a Variant but stays 1 through a bool&, because the
    // bool was true before and after. When the truth value does change, both ways agree: 0 set to
    // True gives -1, and 1 set to False gives 0. A raw 2 left alone must come back as 2.
    const Row rows[] = {
        {"raw-one-left-alone", 1, 0, 1, 1},   {"raw-one-set-true", 1, 1, -1, 1}, {"raw-one-set-false", 1, 2, 0, 0},
        {"true-left-alone", -1, 0, -1, -1},   {"false-left-alone", 0, 0, 0, 0},  {"false-set-true", 0, 1, -1, -1},
        {"raw-two-left-alone", 2, 0, 2, 2},   {"true-set-false", -1, 2, 0, 0},
    };
    for (const char* member : {"DeclaredBoolean", "DeclaredVariant", "SignatureBool", "SignatureVariant"}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(member) + " " + row.id);
            Variant flag = Variant::Boolean(row.given);
            Variant args[] = {Variant(row.action), Variant::ByRef(flag)};
            InvokeByName(object, member, InvokeKind::Method, args);
            ASSERT_EQ(flag.Kind(), vb::VarKind::Boolean);
            // member is a const char*, so it is made a std::string first; == on the pointers would
            // compare addresses.
            const bool cppBool = std::string(member) == "SignatureBool";
            EXPECT_EQ(flag.GetBooleanRaw(), cppBool ? row.backBool : row.back);
        }
    }
}

TEST(MemberTableTest, ApartmentObjectCalledFromAnotherThreadFailsInDebugBuilds) {
#ifdef NDEBUG
    GTEST_SKIP() << "the thread assertion exists in debug builds only";
#else
    // The threadsafe style runs the test program anew for the child process instead of continuing
    // from a bare fork, which suits a statement that starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ObjectRef popup(new Popup());
    // The statement runs in the child process, and only the child dies. The popup in this process
    // is untouched, which the ordinary call afterwards on its own thread confirms.
    EXPECT_DEATH(
        {
            std::thread other([&] { Call(popup, "comMSR"); });
            other.join();
        },
        "apartment-threaded object frmPopup called from another thread");
    EXPECT_EQ(vb::CStr(Get(popup, "Typed", 1)), "1|7|missing");
#endif
}

} // namespace
} // namespace vx::com
