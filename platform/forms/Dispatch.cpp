// Dispatch.cpp - the member tables of forms and the standard control kinds,
// and the collections late-bound callers walk.
#include "platform/forms/Dispatch.h"

#include "platform/com/Enumerator.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/vb/Date.h"
#include "platform/vb/VbError.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>

namespace vx::forms {

namespace {

using com::ArgType;
using com::ByVal;
using com::MemberTable;
using com::Optional;
using vb::Variant;
using Args = std::span<Variant>;
using B = com::MemberTableBuilder<ControlObject>;

// Dispatch ids of a form's controls and arrays, read as properties.
constexpr std::int32_t kControlIdBase = 0x50000;

// Converts each byte through unsigned char because toupper is undefined for negative char values.
// The result depends on the C locale, and callers compare two folded copies, so both sides of a
// name comparison must go through here.
std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Takes the list by value and hands it to the enumerator, so a For Each walks a fixed list. Items
// added to or removed from the source after the loop has begun do not change what it visits.
Variant Enumerate(std::vector<Variant> items) {
    return Variant(vb::ObjectRef(vb::MakeObject<com::ListEnumerator>(std::move(items))));
}

// Narrows a pointer-sized handle to the 32-bit Long that the hWnd members declare. On a 64-bit
// build the upper half is dropped, so 0x100001234 would come out as 0x1234.
std::int32_t AsLong(std::uintptr_t h) { return static_cast<std::int32_t>(h); }

// Name serves twice, as the text callers look up and as the C++ accessor, so Kind needs both a
// getter Name() and a setter Name(value). Conv turns the incoming Variant into the setter's type.
// It expands to two statements with the last semicolon left to the user, so it must not be the
// body of an unbraced if or for.
#define VX_PROP(b, Kind, Name, Type, Conv)                                                                     \
    b.Get(#Name, {}, [](ControlObject& o, Args) { return Variant(o.As<Kind>().Name()); }).Returns(ArgType::Type); \
    b.Let(#Name, {ByVal(ArgType::Type, #Name)}, [](ControlObject& o, Args a) { o.As<Kind>().Name(Conv(a[0])); })

// Default() is chained to the Get, so it marks the read side before the Let is added. Apart from
// that call it must stay in step with VX_PROP.
#define VX_PROP_DEFAULT(b, Kind, Name, Type, Conv)                                                              \
    b.Get(#Name, {}, [](ControlObject& o, Args) { return Variant(o.As<Kind>().Name()); }).Returns(ArgType::Type).Default(); \
    b.Let(#Name, {ByVal(ArgType::Type, #Name)}, [](ControlObject& o, Args a) { o.As<Kind>().Name(Conv(a[0])); })

// Goes through CaptionText and SetCaptionText on the base control, not through a cast to a kind,
// so tables of different kinds can share it.
void AddCaption(B& b, bool asDefault) {
    b.Get("Caption", {}, [](ControlObject& o, Args) { return Variant(o.Target().CaptionText()); })
        .Returns(ArgType::String);
    // Default() acts on the member added just before it, so this has to stay between the Get and
    // the Let. After the Let it would mark the wrong member.
    if (asDefault) b.Default();
    b.Let("Caption", {ByVal(ArgType::String, "Caption")},
          [](ControlObject& o, Args a) { o.Target().SetCaptionText(vb::CStr(a[0])); });
}

std::string CStrOf(const Variant& v) { return vb::CStr(v); }

// Picks the member table for a control. A table supplied by the control itself wins, then the one
// registered under its exact, case-sensitive kind, then the plain set without a caption.
// GetIDOfName and Invoke both come through here, which keeps an id and its meaning in the same
// table.
const MemberTable& TableFor(const Control& c) {
    // Built once, on the first call, and kept until the program ends, so the references returned
    // below stay valid. The lambdas capture nothing and receive the control's face on each call,
    // which is what lets one table serve every control of a kind.
    static const std::map<std::string, MemberTable> tables = [] {
        std::map<std::string, MemberTable> m;
        {
            B b("Label");
            AddControlMembers(b, false);
            AddCaption(b, true);
            VX_PROP(b, Label, Alignment, Long, vb::CLng);
            m.emplace("Label", b.Build());
        }
        {
            B b("TextBox");
            AddControlMembers(b, false);
            VX_PROP_DEFAULT(b, TextBox, Text, String, CStrOf);
            VX_PROP(b, TextBox, MaxLength, Long, vb::CLng);
            VX_PROP(b, TextBox, PasswordChar, String, CStrOf);
            VX_PROP(b, TextBox, Locked, Boolean, vb::CBool);
            VX_PROP(b, TextBox, Alignment, Long, vb::CLng);
            VX_PROP(b, TextBox, SelStart, Long, vb::CLng);
            VX_PROP(b, TextBox, SelLength, Long, vb::CLng);
            VX_PROP(b, TextBox, SelText, String, CStrOf);
            m.emplace("TextBox", b.Build());
        }
        // Both kinds are reached through As<CommandButton>(), so an ExButton has to be usable as a
        // CommandButton. The same holds for the other loops over kinds below, with their own
        // shared class.
        for (const char* kind : {"CommandButton", "ExButton"}) {
            B b(kind);
            AddControlMembers(b, false);
            // Here the Let is added first and carries the default mark, so a plain assignment to
            // the button sets Value. Caption is therefore added without the mark.
            b.Let("Value", {ByVal(ArgType::Boolean, "Value")},
                  [](ControlObject& o, Args a) { o.As<CommandButton>().Value(vb::CBool(a[0])); })
                .Default();
            // Reading Value gives False whatever was assigned before; the getter does not look at
            // the button at all.
            b.Get("Value", {}, [](ControlObject&, Args) { return Variant(false); }).Returns(ArgType::Boolean);
            AddCaption(b, false);
            VX_PROP(b, CommandButton, Default, Boolean, vb::CBool);
            VX_PROP(b, CommandButton, Cancel, Boolean, vb::CBool);
            m.emplace(kind, b.Build());
        }
        {
            B b("CheckBox");
            AddControlMembers(b, false);
            VX_PROP_DEFAULT(b, CheckBox, Value, Long, vb::CLng);
            AddCaption(b, false);
            m.emplace("CheckBox", b.Build());
        }
        {
            B b("OptionButton");
            AddControlMembers(b, false);
            VX_PROP_DEFAULT(b, OptionButton, Value, Boolean, vb::CBool);
            AddCaption(b, false);
            m.emplace("OptionButton", b.Build());
        }
        for (const char* kind : {"ListBox", "ComboBox"}) {
            B b(kind);
            AddControlMembers(b, false);
            VX_PROP_DEFAULT(b, ListControl, Text, String, CStrOf);
            VX_PROP(b, ListControl, ListIndex, Long, vb::CLng);
            VX_PROP(b, ListControl, Style, Long, vb::CLng);
            b.Get("ListCount", {}, [](ControlObject& o, Args) { return Variant(o.As<ListControl>().ListCount()); })
                .Returns(ArgType::Long);
            b.Get("NewIndex", {}, [](ControlObject& o, Args) { return Variant(o.As<ListControl>().NewIndex()); })
                .Returns(ArgType::Long);
            b.Sub("AddItem", {ByVal(ArgType::String, "Item"), Optional(ArgType::Variant, "Index")},
                  [](ControlObject& o, Args a) {
                      // A missing Index becomes -1, which is how AddItem is told that no position
                      // was given. A caller who passes -1 explicitly gets the same result as one
                      // who leaves it out.
                      int index = vb::IsMissing(a[1]) ? -1 : vb::CLng(a[1]);
                      o.As<ListControl>().AddItem(vb::CStr(a[0]), index);
                  });
            b.Sub("RemoveItem", {ByVal(ArgType::Long, "Index")},
                  [](ControlObject& o, Args a) { o.As<ListControl>().RemoveItem(vb::CLng(a[0])); });
            b.Sub("Clear", {}, [](ControlObject& o, Args) { o.As<ListControl>().Clear(); });
            b.Get("List", {ByVal(ArgType::Long, "Index")},
                  [](ControlObject& o, Args a) { return Variant(o.As<ListControl>().List(vb::CLng(a[0]))); })
                .Returns(ArgType::String);
            // In an indexed Let the index comes first and the new value last: `List(2) = "abc"`
            // arrives as a[0] = 2 and a[1] = "abc". ItemData and the tab properties below follow
            // the same order.
            b.Let("List", {ByVal(ArgType::Long, "Index"), ByVal(ArgType::String, "Value")},
                  [](ControlObject& o, Args a) { o.As<ListControl>().List(vb::CLng(a[0]), vb::CStr(a[1])); });
            b.Get("ItemData", {ByVal(ArgType::Long, "Index")},
                  [](ControlObject& o, Args a) { return Variant(o.As<ListControl>().ItemData(vb::CLng(a[0]))); })
                .Returns(ArgType::Long);
            b.Let("ItemData", {ByVal(ArgType::Long, "Index"), ByVal(ArgType::Long, "Value")},
                  [](ControlObject& o, Args a) { o.As<ListControl>().ItemData(vb::CLng(a[0]), vb::CLng(a[1])); });
            m.emplace(kind, b.Build());
        }
        {
            B b("ProgressBar");
            AddControlMembers(b, false);
            VX_PROP_DEFAULT(b, ProgressBar, Value, Double, vb::CDbl);
            VX_PROP(b, ProgressBar, Min, Double, vb::CDbl);
            VX_PROP(b, ProgressBar, Max, Double, vb::CDbl);
            m.emplace("ProgressBar", b.Build());
        }
        {
            B b("DTPicker");
            AddControlMembers(b, false);
            // The picker works with a date serial. Wrapping it in vb::Date makes the Variant carry
            // a date, not a bare number, so the caller sees the declared type.
            b.Get("Value", {}, [](ControlObject& o, Args) { return Variant(vb::Date(o.As<DTPicker>().Value())); })
                .Returns(ArgType::Date)
                .Default();
            // A text is read as a date by the runtime's conversion (CDate).
            b.Let("Value", {ByVal(ArgType::Date, "Value")},
                  [](ControlObject& o, Args a) { o.As<DTPicker>().Value(vb::CDate(a[0]).Serial()); });
            m.emplace("DTPicker", b.Build());
        }
        {
            B b("Timer");
            AddControlMembers(b, false);
            VX_PROP(b, Timer, Interval, Long, vb::CLng);
            m.emplace("Timer", b.Build());
        }
        {
            B b("Menu");
            AddControlMembers(b, false);
            AddCaption(b, true);
            VX_PROP(b, Menu, Checked, Boolean, vb::CBool);
            m.emplace("Menu", b.Build());
        }
        {
            B b("TabControl");
            AddControlMembers(b, false);
            VX_PROP_DEFAULT(b, TabControl, Tab, Long, vb::CLng);
            VX_PROP(b, TabControl, Tabs, Long, vb::CLng);
            // The tab number is an argument, so these three pairs are written out by hand: VX_PROP
            // covers properties without parameters only.
            b.Get("TabCaption", {ByVal(ArgType::Long, "Index")},
                  [](ControlObject& o, Args a) { return Variant(o.As<TabControl>().TabCaption(vb::CLng(a[0]))); })
                .Returns(ArgType::String);
            b.Let("TabCaption", {ByVal(ArgType::Long, "Index"), ByVal(ArgType::String, "Value")},
                  [](ControlObject& o, Args a) { o.As<TabControl>().TabCaption(vb::CLng(a[0]), vb::CStr(a[1])); });
            b.Get("TabVisible", {ByVal(ArgType::Long, "Index")},
                  [](ControlObject& o, Args a) { return Variant(o.As<TabControl>().TabVisible(vb::CLng(a[0]))); })
                .Returns(ArgType::Boolean);
            b.Let("TabVisible", {ByVal(ArgType::Long, "Index"), ByVal(ArgType::Boolean, "Value")},
                  [](ControlObject& o, Args a) { o.As<TabControl>().TabVisible(vb::CLng(a[0]), vb::CBool(a[1])); });
            b.Get("TabEnabled", {ByVal(ArgType::Long, "Index")},
                  [](ControlObject& o, Args a) { return Variant(o.As<TabControl>().TabEnabled(vb::CLng(a[0]))); })
                .Returns(ArgType::Boolean);
            b.Let("TabEnabled", {ByVal(ArgType::Long, "Index"), ByVal(ArgType::Boolean, "Value")},
                  [](ControlObject& o, Args a) { o.As<TabControl>().TabEnabled(vb::CLng(a[0]), vb::CBool(a[1])); });
            m.emplace("TabControl", b.Build());
        }
        for (const char* kind : {"Image", "PictureBox"}) {
            B b(kind);
            AddControlMembers(b, false);
            b.Get("Picture", {}, [](ControlObject& o, Args) { return Variant(PictureObject(o.As<Image>().Picture())); })
                .Returns(ArgType::Object);
            // Set and Let run the same code, so a picture can be assigned with or without the Set
            // keyword. The Let declares a Variant where the Set declares an Object; PictureOf
            // takes either and yields what the image stores.
            b.Set("Picture", {ByVal(ArgType::Object, "Picture")},
                  [](ControlObject& o, Args a) { o.As<Image>().Picture(PictureOf(a[0])); });
            b.Let("Picture", {ByVal(ArgType::Variant, "Picture")},
                  [](ControlObject& o, Args a) { o.As<Image>().Picture(PictureOf(a[0])); });
            m.emplace(kind, b.Build());
        }
        {
            B b("Frame");
            AddControlMembers(b, false);
            AddCaption(b, true);
            m.emplace("Frame", b.Build());
        }
        return m;
    }();
    // Asked before the map, so a control with its own table overrides the standard one even if its
    // kind is also listed above.
    if (const MemberTable* own = c.OwnMembers()) return *own;
    auto it = tables.find(c.Kind());
    return it != tables.end() ? it->second : PlainControlMembers(false);
}

// --- collections -------------------------------------------------------------

class ControlsCollection : public com::Dispatchable<ControlsCollection> {
public:
    // Holds a counted reference to the form's face, not to the form. If the face has lost its
    // form, each member here fails with error 91 through Target().
    explicit ControlsCollection(vb::Ref<FormObject> form) : form_(std::move(form)) {}
    static const MemberTable& Members() {
        static const MemberTable t = com::MemberTableBuilder<ControlsCollection>("Object")
            .Get("Item", {ByVal(ArgType::Variant, "Index")},
                 [](ControlsCollection& c, Args a) { return c.Item(a[0]); })
            .Default()
            .Get("Count", {}, [](ControlsCollection& c, Args) {
                return Variant(static_cast<int>(c.form_->Target().Controls().size()));
            })
            .Returns(ArgType::Long)
            .Get("_NewEnum", {}, [](ControlsCollection& c, Args) {
                // Collects the faces now, in the form's control order. Array elements are included
                // one by one, although Item does not find them by name.
                std::vector<Variant> items;
                for (Control* x : c.form_->Target().Controls()) items.emplace_back(DispatchOf(*x));
                return Enumerate(std::move(items));
            })
            .Id(com::DISPID_NEWENUM)
            .Build();
        return t;
    }

private:
    // A string is looked up as a name and anything else is converted to a position. The text "3"
    // therefore searches for a control called 3 and does not mean the fourth control.
    Variant Item(const Variant& index) {
        auto controls = form_->Target().Controls();
        if (index.Kind() == vb::VarKind::String) {
            for (Control* x : controls) {
                // Names are compared without regard to case. Array elements are skipped because
                // they share one name, so the name alone would not say which element is meant;
                // they can still be reached by position.
                if (Upper(x->Name()) == Upper(index.GetString()) && !x->IsArrayElement()) return Variant(DispatchOf(*x));
            }
            vx::vb::Raise(730, "Controls", "Control '" + index.GetString() + "' not found");
        }
        int i = vb::CLng(index);
        // Positions count from 0, so with three controls 0 to 2 are accepted and 3 raises error 9.
        // The test for a negative number must come before the cast to size_t, which would turn -1
        // into a huge index.
        if (i < 0 || i >= static_cast<int>(controls.size())) vx::vb::Raise(9, "Controls");
        return Variant(DispatchOf(*controls[static_cast<std::size_t>(i)]));
    }
    vb::Ref<FormObject> form_;
};

class ControlArrayObject : public com::Dispatchable<ControlArrayObject> {
public:
    // Stores the array's name and not its elements. Each member looks them up again, so an object
    // kept by a caller reflects elements loaded or unloaded since it was made.
    ControlArrayObject(vb::Ref<FormObject> form, std::string name) : form_(std::move(form)), name_(std::move(name)) {}
    static const MemberTable& Members() {
        static const MemberTable t = com::MemberTableBuilder<ControlArrayObject>("Object")
            .Get("Item", {ByVal(ArgType::Long, "Index")},
                 [](ControlArrayObject& c, Args a) { return c.Item(vb::CLng(a[0])); })
            .Default()
            .Get("Count", {}, [](ControlArrayObject& c, Args) { return Variant(static_cast<int>(c.Elements().size())); })
            .Returns(ArgType::Long)
            .Get("LBound", {}, [](ControlArrayObject& c, Args) {
                // Elements() is sorted by Index, so the first entry has the lowest. Indexes 1, 4
                // and 7 give LBound 1, UBound 7 and Count 3.
                auto e = c.Elements();
                return Variant(e.empty() ? 0 : e.front()->Index());
            })
            .Returns(ArgType::Long)
            .Get("UBound", {}, [](ControlArrayObject& c, Args) {
                auto e = c.Elements();
                // An empty array reports 0 here and for LBound, the same as an array whose sole
                // element has index 0; Count tells the two apart.
                return Variant(e.empty() ? 0 : e.back()->Index());
            })
            .Returns(ArgType::Long)
            .Get("_NewEnum", {}, [](ControlArrayObject& c, Args) {
                std::vector<Variant> items;
                for (Control* x : c.Elements()) items.emplace_back(DispatchOf(*x));
                return Enumerate(std::move(items));
            })
            .Id(com::DISPID_NEWENUM)
            .Build();
        return t;
    }
    // Builds the list afresh from the form's controls on each call. The pointers are borrowed from
    // the form, so use them at once and do not store them.
    std::vector<Control*> Elements() {
        std::vector<Control*> out;
        for (Control* x : form_->Target().Controls()) {
            if (x->IsArrayElement() && Upper(x->Name()) == Upper(name_)) out.push_back(x);
        }
        // The form's control order need not follow the indexes. LBound, UBound and the enumeration
        // order all rely on this sort.
        std::sort(out.begin(), out.end(), [](Control* a, Control* b) { return a->Index() < b->Index(); });
        return out;
    }
    // The argument is the element's Index property, not its place in the list. With elements 1, 4
    // and 7, Item(4) returns the second one and Item(2) raises error 340, since gaps are allowed.
    Variant Item(int index) {
        Control* c = form_->Target().FindControl(name_, index);
        if (!c) vx::vb::Raise(340, name_, "Control array element '" + std::to_string(index) + "' doesn't exist");
        return Variant(DispatchOf(*c));
    }

private:
    vb::Ref<FormObject> form_;
    std::string name_;
};

class FormsCollectionObject : public com::Dispatchable<FormsCollectionObject> {
public:
    // Keeps the list it was given, so forms loaded later do not appear in this object. Callers get
    // a current view by asking FormsCollection() for a new one.
    explicit FormsCollectionObject(std::vector<Variant> forms) : forms_(std::move(forms)) {}
    static const MemberTable& Members() {
        static const MemberTable t = com::MemberTableBuilder<FormsCollectionObject>("Object")
            .Get("Item", {ByVal(ArgType::Long, "Index")},
                 [](FormsCollectionObject& c, Args a) {
                     int i = vb::CLng(a[0]);
                     // Counts from 0 like the Controls collection: with two forms, 0 and 1 are
                     // accepted and 2 raises error 9.
                     if (i < 0 || i >= static_cast<int>(c.forms_.size())) vx::vb::Raise(9, "Forms");
                     return c.forms_[static_cast<std::size_t>(i)];
                 })
            .Default()
            .Get("Count", {}, [](FormsCollectionObject& c, Args) { return Variant(static_cast<int>(c.forms_.size())); })
            .Returns(ArgType::Long)
            .Get("_NewEnum", {}, [](FormsCollectionObject& c, Args) { return Enumerate(c.forms_); })
            .Id(com::DISPID_NEWENUM)
            .Build();
        return t;
    }

private:
    std::vector<Variant> forms_;
};

// Holds the members common to forms. Controls are not in this table, as they differ from form to
// form; FormObject finds them separately, with ids from kControlIdBase upwards. The ids in this
// table must stay below that base, or Invoke would take them for controls.
const MemberTable& FormMembers() {
    using FB = com::MemberTableBuilder<FormObject>;
// Works like VX_PROP but calls the form directly, with no cast to a kind. It uses a builder named
// b from the surrounding scope, so it is undefined again once the table is built.
#define VX_FPROP(Name, Type, Conv)                                                                         \
    b.Get(#Name, {}, [](FormObject& o, Args) { return Variant(o.Target().Name()); }).Returns(ArgType::Type); \
    b.Let(#Name, {ByVal(ArgType::Type, #Name)}, [](FormObject& o, Args a) { o.Target().Name(Conv(a[0])); })
    static const MemberTable t = [] {
        FB b("Form");
        // Has no matching Let, so late-bound callers can read the name but not assign it.
        // ScaleWidth, ScaleHeight and hWnd are read-only in the same way.
        b.Get("Name", {}, [](FormObject& o, Args) { return Variant(o.Target().Name()); }).Returns(ArgType::String);
        VX_FPROP(Caption, String, CStrOf);
        VX_FPROP(Left, Long, vb::CLng);
        VX_FPROP(Top, Long, vb::CLng);
        VX_FPROP(Width, Long, vb::CLng);
        VX_FPROP(Height, Long, vb::CLng);
        VX_FPROP(Visible, Boolean, vb::CBool);
        VX_FPROP(Enabled, Boolean, vb::CBool);
        VX_FPROP(KeyPreview, Boolean, vb::CBool);
        VX_FPROP(MousePointer, Long, vb::CLng);
        VX_FPROP(HelpContextID, Long, vb::CLng);
        b.Get("ScaleWidth", {}, [](FormObject& o, Args) { return Variant(o.Target().ScaleWidth()); }).Returns(ArgType::Long);
        b.Get("ScaleHeight", {}, [](FormObject& o, Args) { return Variant(o.Target().ScaleHeight()); }).Returns(ArgType::Long);
        b.Get("hWnd", {}, [](FormObject& o, Args) { return Variant(AsLong(o.Target().hWnd())); }).Returns(ArgType::Long);
        b.Sub("Show", {Optional(ArgType::Long, "Modal", Variant(0))},
              [](FormObject& o, Args a) { o.Target().Show(vb::IsMissing(a[0]) ? 0 : vb::CLng(a[0])); });
        b.Sub("Hide", {}, [](FormObject& o, Args) { o.Target().Hide(); });
        b.Sub("Refresh", {}, [](FormObject& o, Args) { o.Target().Refresh(); });
        // Only Left is required. The others arrive as -1 when left out, so `Move 100` calls
        // Move(100, -1, -1, -1), and an explicit -1 cannot be told from an omitted argument. The
        // conversions rely on those defaults, as there is no IsMissing test here.
        b.Sub("Move", {ByVal(ArgType::Long, "Left"), Optional(ArgType::Long, "Top", Variant(-1)),
                       Optional(ArgType::Long, "Width", Variant(-1)), Optional(ArgType::Long, "Height", Variant(-1))},
              [](FormObject& o, Args a) {
                  o.Target().Move(vb::CLng(a[0]), vb::CLng(a[1]), vb::CLng(a[2]), vb::CLng(a[3]));
              });
        // Makes a new collection on each read. It refers to this face, so the face stays alive as
        // long as a caller keeps the collection.
        b.Get("Controls", {}, [](FormObject& o, Args) {
             return Variant(vb::ObjectRef(vb::MakeObject<ControlsCollection>(vb::Ref<FormObject>(&o))));
         });
        b.Get("ActiveControl", {}, [](FormObject& o, Args) {
            Control* c = o.Target().ActiveControl();
            // With no active control the caller gets Nothing, which it can test with Is Nothing;
            // dereferencing the null pointer is avoided.
            return c ? Variant(DispatchOf(*c)) : Variant::Nothing();
        });
        return b.Build();
    }();
#undef VX_FPROP
    return t;
}

} // namespace

// --- events -------------------------------------------------------------------

using EB = com::MemberTableBuilder<vb::Object>;

// Fills the handler slot in the event tables. Those tables describe names, ids and parameters for
// sinks to bind to; the actual call goes out through the sink list, so there is nothing to run
// here.
void NoHandler(vb::Object&, Args) {}

// Adds the events that each table built by StandardEvents starts with. ByRef parameters are those
// a handler may change, such as Cancel in Validate or KeyAscii in KeyPress; the ByVal ones just
// inform it.
void AddCommonEvents(EB& b) {
    using com::ByRef;
    const std::vector<com::Param> mouse{ByVal(ArgType::Integer, "Button"), ByVal(ArgType::Integer, "Shift"),
                                        ByVal(ArgType::Single, "X"), ByVal(ArgType::Single, "Y")};
    b.Sub("Click", {}, NoHandler);
    b.Sub("DblClick", {}, NoHandler);
    b.Sub("GotFocus", {}, NoHandler);
    b.Sub("LostFocus", {}, NoHandler);
    b.Sub("Validate", {ByRef(ArgType::Boolean, "Cancel")}, NoHandler);
    b.Sub("KeyDown", {ByRef(ArgType::Integer, "KeyCode"), ByVal(ArgType::Integer, "Shift")}, NoHandler);
    b.Sub("KeyPress", {ByRef(ArgType::Integer, "KeyAscii")}, NoHandler);
    b.Sub("KeyUp", {ByRef(ArgType::Integer, "KeyCode"), ByVal(ArgType::Integer, "Shift")}, NoHandler);
    b.Sub("MouseDown", mouse, NoHandler);
    b.Sub("MouseMove", mouse, NoHandler);
    b.Sub("MouseUp", mouse, NoHandler);
}

// Returns the event table of a standard kind. A kind with no entry gets the common events alone,
// under the class name "Events", so such kinds also share one identifier in ControlEventInterface.
const MemberTable& StandardEvents(const std::string& kind) {
    static const std::map<std::string, MemberTable> tables = [] {
        using com::ByRef;
        std::map<std::string, MemberTable> m;
        // The table is named after the kind, so "TextBox" becomes "TextBoxEvents".
        // ControlEventInterface derives its identifier from that name, so changing the suffix
        // changes the identifiers sinks ask for.
        auto make = [&m](const std::string& kind, const std::function<void(EB&)>& extra) {
            EB b(kind + "Events");
            AddCommonEvents(b);
            // The entry for the empty kind passes nullptr, which makes an empty std::function;
            // calling that would throw.
            if (extra) extra(b);
            m.emplace(kind, b.Build());
        };
        auto change = [](EB& b) { b.Sub("Change", {}, NoHandler); };
        auto list = [](EB& b) {
            b.Sub("Change", {}, NoHandler);
            b.Sub("DropDown", {}, NoHandler);
        };
        // This entry is the fallback. The at("") at the end of the function throws if it is
        // removed.
        make("", nullptr);
        make("TextBox", change);
        make("DTPicker", change);
        make("ListBox", list);
        make("ComboBox", list);
        // Starts from the list events, so this kind has Change and DropDown as well as its two
        // requests.
        make("SSComboBoxEx", [&](EB& b) {
            list(b);
            b.Sub("DropDownRequest", {}, NoHandler);
            b.Sub("F4Request", {}, NoHandler);
        });
        make("Timer", [](EB& b) { b.Sub("Timer", {}, NoHandler); });
        make("Toolbar", [](EB& b) { b.Sub("ButtonClick", {ByVal(ArgType::Object, "Button")}, NoHandler); });
        make("ListView", [](EB& b) { b.Sub("ItemClick", {ByVal(ArgType::Object, "Item")}, NoHandler); });
        make("VSFlexGrid", [](EB& b) {
            // Cancel is ByRef so a handler can answer through it. The same goes for
            // BeforeRowColChange and for KeyAscii in KeyPressEdit.
            b.Sub("BeforeEdit", {ByVal(ArgType::Long, "Row"), ByVal(ArgType::Long, "Col"), ByRef(ArgType::Boolean, "Cancel")},
                  NoHandler);
            b.Sub("ChangeEdit", {}, NoHandler);
            b.Sub("KeyPressEdit",
                  {ByVal(ArgType::Long, "Row"), ByVal(ArgType::Long, "Col"), ByRef(ArgType::Integer, "KeyAscii")}, NoHandler);
            b.Sub("AfterEdit", {ByVal(ArgType::Long, "Row"), ByVal(ArgType::Long, "Col")}, NoHandler);
            b.Sub("BeforeRowColChange",
                  {ByVal(ArgType::Long, "OldRow"), ByVal(ArgType::Long, "OldCol"), ByVal(ArgType::Long, "NewRow"),
                   ByVal(ArgType::Long, "NewCol"), ByRef(ArgType::Boolean, "Cancel")},
                  NoHandler);
            b.Sub("RowColChange", {}, NoHandler);
            b.Sub("AfterSort", {ByVal(ArgType::Long, "Col")}, NoHandler);
            b.Sub("BeforeScrollTip", {ByVal(ArgType::Long, "Row")}, NoHandler);
        });
        make("VSPrinter", [](EB& b) {
            b.Sub("PageBegins", {}, NoHandler);
            b.Sub("PageEnds", {}, NoHandler);
            b.Sub("ZoomChanged", {}, NoHandler);
            b.Sub("PreviewPageChanged", {ByVal(ArgType::Long, "Page")}, NoHandler);
        });
        return m;
    }();
    auto it = tables.find(kind);
    return it != tables.end() ? it->second : tables.at("");
}

// --- common control members ---------------------------------------------------

void AddControlMembers(B& b, bool withCaption) {
    // These members go into every table built in this file for controls, so a name added here
    // becomes visible on all those kinds. Name has no Let and is read-only.
    b.Get("Name", {}, [](ControlObject& o, Args) { return Variant(o.Target().Name()); }).Returns(ArgType::String);
    b.Get("Index", {}, [](ControlObject& o, Args) {
         // A control outside an array has no meaningful index, so reading it raises error 343
         // instead of returning a number.
         if (!o.Target().IsArrayElement()) vx::vb::Raise(343, o.Target().Name(), "Object not an array");
         return Variant(o.Target().Index());
     }).Returns(ArgType::Long);
    VX_PROP(b, Control, Visible, Boolean, vb::CBool);
    VX_PROP(b, Control, Enabled, Boolean, vb::CBool);
    VX_PROP(b, Control, Left, Long, vb::CLng);
    VX_PROP(b, Control, Top, Long, vb::CLng);
    VX_PROP(b, Control, Width, Long, vb::CLng);
    VX_PROP(b, Control, Height, Long, vb::CLng);
    VX_PROP(b, Control, TabIndex, Long, vb::CLng);
    VX_PROP(b, Control, TabStop, Boolean, vb::CBool);
    VX_PROP(b, Control, Tag, String, CStrOf);
    VX_PROP(b, Control, CausesValidation, Boolean, vb::CBool);
    VX_PROP(b, Control, ForeColor, Long, vb::CLng);
    VX_PROP(b, Control, BackColor, Long, vb::CLng);
    VX_PROP(b, Control, HelpContextID, Long, vb::CLng);
    b.Get("hWnd", {}, [](ControlObject& o, Args) { return Variant(AsLong(o.Target().hWnd())); }).Returns(ArgType::Long);
    b.Sub("SetFocus", {}, [](ControlObject& o, Args) { o.Target().SetFocus(); });
    b.Sub("Refresh", {}, [](ControlObject& o, Args) { o.Target().Refresh(); });
    // Follows the form's Move: omitted arguments reach the control as -1.
    b.Sub("Move", {ByVal(ArgType::Long, "Left"), Optional(ArgType::Long, "Top", Variant(-1)),
                   Optional(ArgType::Long, "Width", Variant(-1)), Optional(ArgType::Long, "Height", Variant(-1))},
          [](ControlObject& o, Args a) {
              o.Target().Move(vb::CLng(a[0]), vb::CLng(a[1]), vb::CLng(a[2]), vb::CLng(a[3]));
          });
    // The caption is added without the default mark; kinds that want it as the default member call
    // AddCaption themselves.
    if (withCaption) AddCaption(b, false);
}

// Both versions are built on the first call, whichever is asked for, and then kept. The returned
// reference therefore stays valid and can be held by the caller.
const MemberTable& PlainControlMembers(bool withCaption) {
    static const MemberTable plain = [] {
        B b("Control");
        AddControlMembers(b, false);
        return b.Build();
    }();
    static const MemberTable captioned = [] {
        B b("Control");
        AddControlMembers(b, true);
        return b.Build();
    }();
    return withCaption ? captioned : plain;
}

// A control's own event table wins over the standard one for its kind, the same order TableFor
// uses for members.
const MemberTable& ControlEvents(const Control& control) {
    if (const MemberTable* own = control.OwnEvents()) return *own;
    return StandardEvents(control.Kind());
}

com::Guid ControlEventInterface(const Control& control) {
    // One fixed identifier per event interface, made from its name, so that
    // a sink asking by identifier finds the same point in every process.
    const std::string& name = ControlEvents(control).ClassName();
    // Each byte is mixed in with an exclusive or and a multiplication that wraps at 64 bits, which
    // is well defined for unsigned types. The constants and the order of the two operations are
    // part of the result: changing them gives every interface a new identifier.
    std::uint64_t h = 1469598103934665603ull;
    for (char ch : name) h = (h ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
    // The text is 38 characters, 32 hex digits with four hyphens and two braces, and the
    // terminator makes 39, so 40 is enough.
    char text[40];
    // The mask keeps the low 48 bits, exactly the 12 hex digits of the last group, and the zero
    // padding keeps that width for small values. The rest of the identifier is the same for all
    // event interfaces.
    std::snprintf(text, sizeof text, "{5E1C7A20-93D4-4B8E-A1F6-%012llX}",
                  static_cast<unsigned long long>(h & 0xFFFFFFFFFFFFull));
    return com::GuidOf(text);
}

// --- faces ---------------------------------------------------------------------

ControlObject::~ControlObject() = default;

// Creates the sink list when someone first asks for it, so controls nobody listens to do not carry
// one. Without a target and without an existing list the result is empty. The face owns the list;
// callers receive a borrowed pointer.
std::vector<com::ConnectionPoint*> ControlObject::ConnectionPoints() {
    if (!sinks_) {
        if (!target_) return {};
        // The event table is passed by address. The standard tables last as long as the program,
        // and a table returned by OwnEvents() has to outlive this list too.
        sinks_ = std::make_unique<com::SinkList>(ControlEventInterface(*target_), &ControlEvents(*target_));
    }
    return {sinks_.get()};
}

// Does nothing until ConnectionPoints() has made the list, since no sink can be connected before
// that. The caller's own Variants are passed on, not copies, so ByRef arguments such as Cancel can
// bring a handler's answer back.
void ControlObject::FireEvent(std::string_view name, std::span<Variant> args) {
    if (!sinks_) return;
    std::int32_t id = sinks_->Events()->GetIDOfName(name);
    // A kind raising an event its interface does not declare has no sink
    // that could be bound to it by name.
    if (id == com::DISPID_UNKNOWN) return;
    sinks_->Fire(id, args);
}

// A face is reference counted and can be held after its control is gone. Going through here turns
// such a call into runtime error 91, which the calling code can handle.
Control& ControlObject::Target() const {
    if (!target_) vx::vb::Raise(91, "Control");
    return *target_;
}

// The id belongs to the table of this control's kind. An id obtained from a TextBox must not be
// reused on a Label, where it may stand for another member.
std::int32_t ControlObject::GetIDOfName(std::string_view name) { return TableFor(Target()).GetIDOfName(name); }

Variant ControlObject::Invoke(std::int32_t dispid, vb::InvokeKind kind, std::span<Variant> args) {
    return TableFor(Target()).Invoke(*this, dispid, kind, args);
}

// Answers "Nothing" for a face without a control, where Target() would raise an error, so asking
// for the type does not fail.
std::string ControlObject::TypeName() const { return target_ ? target_->Kind() : "Nothing"; }

Form& FormObject::Target() const {
    if (!target_) vx::vb::Raise(91, "Form");
    return *target_;
}

// The form's own members are searched first, so a control named Caption or Left is hidden by the
// property and has to be reached through Controls. A control's id is kControlIdBase plus its
// position: the third control gets 0x50002. Such an id holds only while the order of controls
// stays the same.
std::int32_t FormObject::GetIDOfName(std::string_view name) {
    std::int32_t id = FormMembers().GetIDOfName(name);
    if (id != com::DISPID_UNKNOWN) return id;
    auto controls = Target().Controls();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (Upper(controls[i]->Name()) == Upper(name)) {
            // The first control of that name stands for the name (an array's
            // elements share it).
            for (std::size_t j = 0; j < i; ++j) {
                if (Upper(controls[j]->Name()) == Upper(name)) return kControlIdBase + static_cast<std::int32_t>(j);
            }
            return kControlIdBase + static_cast<std::int32_t>(i);
        }
    }
    return com::DISPID_UNKNOWN;
}

// Reads the ids given out by GetIDOfName: those below the base belong to the form's table,
// including the reserved COM ids, which are zero or negative, and the rest are control positions.
Variant FormObject::Invoke(std::int32_t dispid, vb::InvokeKind kind, std::span<Variant> args) {
    if (dispid < kControlIdBase) return FormMembers().Invoke(*this, dispid, kind, args);
    auto controls = Target().Controls();
    std::size_t i = static_cast<std::size_t>(dispid - kControlIdBase);
    // An id can be kept longer than the control list it came from. If the list has since become
    // too short, this raises error 438 and does not read past the end.
    if (i >= controls.size()) vx::vb::Raise(438, Target().Name());
    Control* c = controls[i];
    if (!c->IsArrayElement()) {
        // Arguments are meant for the control's default member, so assigning "abc" to the name of
        // a TextBox sets its Text. Without arguments the control itself is returned.
        if (!args.empty()) return DispatchOf(*c).Get()->Invoke(com::DISPID_VALUE, kind, args);
        return Variant(DispatchOf(*c));
    }
    // The control found by the id just supplies the array's name; which element is meant is
    // decided by the first argument.
    auto array = vb::MakeObject<ControlArrayObject>(vb::Ref<FormObject>(this), c->Name());
    if (args.empty()) return Variant(vb::ObjectRef(array));
    Variant element = array->Item(vb::CLng(args[0]));
    // With the index alone, as in `opt(1)`, the element itself is the result; a second argument is
    // needed before its default member is involved.
    if (args.size() == 1) return element;
    // `opt(1) = True`: the rest goes to the element's default member.
    return element.GetObject()->Invoke(com::DISPID_VALUE, kind, args.subspan(1));
}

// Reports the form's own name, as each form is a type of its own in Basic, while a control reports
// its kind.
std::string FormObject::TypeName() const { return target_ ? target_->Name() : "Nothing"; }

// Each control has one face, made on first use and stored in the control. Callers thus get the
// same object each time, and sinks connected through it are the ones FireEvent finds later; a new
// face per call would lose them.
vb::ObjectRef DispatchOf(Control& control) {
    if (!control.face_) {
        control.face_ = new ControlObject(&control);
        // This reference belongs to the control and keeps the face alive when the last caller
        // releases its own. Without it, face_ could point to a deleted object.
        control.face_->AddRef();
    }
    return vb::ObjectRef(control.face_);
}

// Follows the same scheme as for controls: one face per form, with one reference held by the form
// itself.
vb::ObjectRef DispatchOf(Form& form) {
    if (!form.face_) {
        form.face_ = new FormObject(&form);
        form.face_->AddRef();
    }
    return vb::ObjectRef(form.face_);
}

// Lists the loaded forms in the order LoadedForms() gives, as they are at this moment. The entries
// are faces, so a form that goes away later leaves an entry whose members raise error 91 once its
// target is cleared.
vb::ObjectRef FormsCollection() {
    std::vector<Variant> forms;
    for (Form* f : LoadedForms()) forms.emplace_back(DispatchOf(*f));
    return vb::ObjectRef(vb::MakeObject<FormsCollectionObject>(std::move(forms)));
}

} // namespace vx::forms
