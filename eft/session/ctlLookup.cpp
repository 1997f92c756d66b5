// ctlLookup.cpp - the lookup control and its public class.
#include "eft/session/ctlLookup.h"

#include "eft/EftModule.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/LateBinding.h"
#include "platform/com/MemberTable.h"
#include "platform/com/StdFont.h"
#include "platform/forms/Dispatch.h"
#include "platform/vb/Currency.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

// The control's own surface: it holds TDBText1 and passes its events on.
class ctlLookupSurface : public forms::Form {
public:
    // Hands the surface the control that its combo's events are passed on to. The pointer is only
    // stored here and is first used when one of those events fires.
    explicit ctlLookupSurface(ctlLookup* owner) : forms::Form("ctlLookupSurface"), owner_(owner) {}
    forms::LookupCombo TDBText1{this, "TDBText1"};

protected:
    void Design() override {
        TDBText1.Style(0);
        TDBText1.Text("");
        // The handlers are assigned after the initial Style and Text, so those two writes cannot
        // reach the owner. They call private methods of ctlLookup, which is why that class names
        // this one a friend.
        TDBText1.Change = [this] { owner_->TDBText1_Change(); };
        TDBText1.DropDownRequest = [this] { owner_->TDBText1_DropDownRequest(); };
        TDBText1.F4Request = [this] { owner_->TDBText1_F4Request(); };
        // KeyCode travels by reference all the way, so a handler that sets it to 0 can swallow the
        // key; see ctlLookup::HandleKey.
        TDBText1.KeyDown = [this](int& KeyCode, int Shift) { owner_->TDBText1_KeyDown(KeyCode, Shift); };
    }

private:
    // Not owned. The lambdas in Design call through it, so the control has to outlive the wiring.
    ctlLookup* owner_;
};

namespace {

// These names are both the keys in the property bag and, for the first two, the names given to
// PropertyChanged. Renaming one makes settings stored under the old name fall back to their
// defaults.
constexpr const char* kSaveEnabled = "Enabled";
constexpr const char* kSaveLookupFont = "LookupFont";
constexpr const char* kSaveSuppressTabKey = "SuppressTabKey";

// A plain copy of the three font properties the control carries. Anything else a font object
// holds, such as italic, is dropped when a font passes through here.
struct FontValues {
    std::string name;
    double size = 0;
    bool bold = false;
};

// The values of any font object; 91 for Nothing.
FontValues ValuesOf(const vb::ObjectRef& font) {
    if (!font) vb::Raise(91);
    return {vb::CStr(com::Get(font, "Name")), vb::CDbl(com::Get(font, "Size")), vb::CBool(com::Get(font, "Bold"))};
}

vb::ObjectRef MakeFont(const std::string& name, double size, bool bold) {
    vb::ObjectRef font = com::NewStdFont();
    com::Let(font, "Name", name);
    // Size goes in as Currency, which keeps four decimals: 8.25 passes exactly, while a longer
    // fraction is rounded at the fourth place.
    com::Let(font, "Size", vb::Variant(vb::Currency::FromDouble(size)));
    com::Let(font, "Bold", bold);
    return font;
}

void ApplyFont(forms::Control& control, const FontValues& values) {
    control.FontName(values.name);
    control.FontSize(values.size);
    control.FontBold(values.bold);
}

// Names are compared without regard to case, so "Arial" equals "ARIAL", but sizes must be exactly
// equal. That works in UserControl_WriteProperties because both fonts come from MakeFont and have
// had the same rounding.
bool SameFont(const FontValues& a, const FontValues& b) {
    return vb::UCase(a.name) == vb::UCase(b.name) && a.size == b.size && a.bold == b.bold;
}

} // namespace

ctlLookup::ctlLookup(forms::Form* form, std::string name, int index)
    : forms::SurfaceControl<ctlLookupSurface>(this, form, std::move(name), "ctlLookup", index) {}

// The parts are unloaded here, while this class's members still exist, because the surface's
// handlers call back into this object. Left to the base destructor, it would happen after those
// members are gone.
ctlLookup::~ctlLookup() { UnloadParts(); }

// Methods here ask for the combo through Parts() on each call, and none stores the reference in a
// member, so nothing stale is kept after UnloadParts.
forms::LookupCombo& ctlLookup::TDBText1() { return Parts().TDBText1; }
const forms::LookupCombo& ctlLookup::TDBText1() const { return Parts().TDBText1; }

void ctlLookup::ResetToDefaults() {
    forms::UserControl::ResetToDefaults();
    // A reloaded host window gets a fresh control, as a new instance would.
    mlngID_ = 0;
    // The fields are written directly and not through Clear, so a reset raises no Change.
    mflagSuppressTabKey_ = false;
    UnloadParts();
}

// Identifier and text are both set before Change is raised, so a handler that reads them sees 0
// and "" together. Change is raised even when the field was already empty.
void ctlLookup::Clear() {
    mlngID_ = 0;
    WriteText("");
    RaiseEvent("Change", Change);
}

std::string ctlLookup::text() const { return TDBText1().Text(); }

// Gives callers the combo itself. Text written through it bypasses WriteText and leaves mlngID_ as
// it was.
vb::ObjectRef ctlLookup::DBText() { return forms::DispatchOf(TDBText1()); }

// Load(42, " Blue ") stores 42, shows "Blue", raises one Change and then sends the Tab. The
// identifier is stored as given, with no range check.
void ctlLookup::Load(std::int32_t lngID, const std::string& strDescription) {
    mlngID_ = lngID;
    WriteText(vb::Trim(strDescription));
    RaiseEvent("Change", Change);
    // Sent last, so Change handlers have run before the focus moves. SendKeys names no target: the
    // Tab goes to whatever has the focus when it is handled.
    if (!mflagSuppressTabKey_) forms::SendKeys("{TAB}");
}

bool ctlLookup::Enabled() const { return TDBText1().Enabled(); }

void ctlLookup::Enabled(bool blnEnabled) {
    TDBText1().Enabled(blnEnabled);
    PropertyChanged(kSaveEnabled);
}

// The result is a detached copy. Changing its Size does nothing to the combo until the font is
// assigned back.
vb::ObjectRef ctlLookup::LookupFont() const {
    const forms::LookupCombo& field = TDBText1();
    return MakeFont(field.FontName(), field.FontSize(), field.FontBold());
}

void ctlLookup::LookupFont(const vb::ObjectRef& font) {
    // ValuesOf reads the whole font before anything is applied, so a failing font object leaves
    // the combo's font and the saved state untouched.
    ApplyFont(TDBText1(), ValuesOf(font));
    PropertyChanged(kSaveLookupFont);
}

// Windows handles carry only 32 significant bits, so narrowing to a VB Long loses nothing.
std::int32_t ctlLookup::hWnd() { return static_cast<std::int32_t>(TDBText1().hWnd()); }

std::int32_t ctlLookup::BackColor() const { return TDBText1().BackColor(); }

// Change is raised although neither text nor identifier moved, so a Change handler cannot assume a
// new choice. The colour is not among the saved properties, hence no PropertyChanged.
void ctlLookup::BackColor(std::int32_t lngColour) {
    TDBText1().BackColor(lngColour);
    RaiseEvent("Change", Change);
}

void ctlLookup::Font(const vb::ObjectRef& font) {
    const FontValues values = ValuesOf(font);
    ApplyFont(TDBText1(), values);
    // The size is read again from the font object and converted straight to text, giving for
    // example "Arial - 8.25". The identifier is not touched.
    WriteText(values.name + " - " + vb::CStr(com::Get(font, "Size")));
    RaiseEvent("Change", Change);
}

// The combo's KeyDown handlers see the key first and may change it through kc. A 0 means
// swallowed: the key counts as handled and never reaches the combo. Delete (46) runs Clear in
// TDBText1_KeyDown, stays 46, and so still goes on to the combo.
bool ctlLookup::HandleKey(int keyCode, int shift) {
    forms::LookupCombo& field = TDBText1();
    int kc = keyCode;
    field.RaiseEvent("KeyDown", field.KeyDown, kc, shift);
    if (kc == 0) return true;
    return field.HandleKey(kc, shift);
}

void ctlLookup::HandleChar(int keyAscii) { TDBText1().HandleChar(keyAscii); }

// An empty bag makes every read return its default, so a new control and a loaded one share one
// list of defaults.
void ctlLookup::UserControl_InitProperties() { UserControl_ReadProperties(forms::PropertyBag{}); }

void ctlLookup::UserControl_ReadProperties(const forms::PropertyBag& bag) {
    // The values are applied to the combo and the field directly, not through the public setters,
    // so loading marks nothing as changed.
    TDBText1().Enabled(vb::CBool(bag.ReadProperty(kSaveEnabled, vb::Variant(true))));
    ApplyFont(TDBText1(), ValuesOf(bag.ReadProperty(kSaveLookupFont, vb::Variant(AmbientFont())).GetObject()));
    mflagSuppressTabKey_ = vb::CBool(bag.ReadProperty(kSaveSuppressTabKey, vb::Variant(false)));
}

void ctlLookup::UserControl_WriteProperties(forms::PropertyBag& bag) {
    bag.WriteProperty(kSaveEnabled, vb::Variant(TDBText1().Enabled()), vb::Variant(true));
    // The bag compares plain values only, so the font is compared with the
    // ambient font here, by name, size and boldness.
    const vb::ObjectRef font = LookupFont();
    const bool atDefault = SameFont(ValuesOf(font), ValuesOf(AmbientFont()));
    // At the default, Empty is compared with Empty and nothing is stored. Otherwise a font object
    // is compared with Empty, differs and is stored. A control left at the default therefore takes
    // whatever the ambient font is when it is next read.
    bag.WriteProperty(kSaveLookupFont, atDefault ? vb::Variant() : vb::Variant(font), vb::Variant());
    bag.WriteProperty(kSaveSuppressTabKey, vb::Variant(mflagSuppressTabKey_), vb::Variant(false));
}

void ctlLookup::UserControl_Resize() {
    // The combo starts at the top left corner and stays 15 units short of the surface each way:
    // 2000 by 300 gives 1985 by 285.
    TDBText1().Move(0, 0, ScaleWidth() - 15, ScaleHeight() - 15);
}

// An edit by the operator changes the text alone; mlngID_ moves only in Load, Clear and
// ResetToDefaults.
void ctlLookup::TDBText1_Change() {
    if (!writingText_) RaiseEvent("Change", Change);
}

// No state is held around the event, so a handler may call Load before it returns.
void ctlLookup::TDBText1_DropDownRequest() { RaiseEvent("LookupRequest", LookupRequest); }

void ctlLookup::TDBText1_F4Request() { RaiseEvent("LookupRequest", LookupRequest); }

void ctlLookup::TDBText1_KeyDown(int& KeyCode, int Shift) {
    (void)Shift;
    // Shift is ignored, so Delete together with Shift or Ctrl clears the choice as well.
    if (KeyCode == forms::vbKeyDelete) Clear();
}

void ctlLookup::WriteText(const std::string& strText) {
    writingText_ = true;
    try {
        TDBText1().Text(strText);
    } catch (...) {
        // Without this reset, one failed write would leave the flag set and silence Change for
        // every later edit.
        writingText_ = false;
        throw;
    }
    writingText_ = false;
}

// Boldness is fixed at false, so a bold lookup font always differs from the default and is stored.
vb::ObjectRef ctlLookup::AmbientFont() const { return MakeFont(AmbientFontName(), AmbientFontSize(), false); }

const com::MemberTable* ctlLookup::OwnMembers() const {
    using com::ArgType;
    using com::ByVal;
    using forms::ControlObject;
    using vb::Variant;
    using Args = std::span<Variant>;
    // Built once, on the first call, and shared by all instances. The lambdas therefore take the
    // control as an argument and must not capture this.
    static const com::MemberTable table = [] {
        com::MemberTableBuilder<ControlObject> b("ctlLookup");
        // Captured by value below, because this local is gone once the table has been built.
        auto c = [](ControlObject& o) -> ctlLookup& { return o.As<ctlLookup>(); };
        b.Sub("Clear", {}, [c](ControlObject& o, Args) { c(o).Clear(); });
        b.Get("ID", {}, [c](ControlObject& o, Args) { return Variant(c(o).ID()); }).Returns(ArgType::Long);
        b.Get("text", {}, [c](ControlObject& o, Args) { return Variant(c(o).text()); }).Returns(ArgType::String);
        b.Get("DBText", {}, [c](ControlObject& o, Args) { return Variant(c(o).DBText()); }).Returns(ArgType::Object);
        b.Sub("Load", {ByVal(ArgType::Long, "lngID"), ByVal(ArgType::String, "strDescription")},
              [c](ControlObject& o, Args a) { c(o).Load(vb::CLng(a[0]), vb::CStr(a[1])); });
        b.Get("Enabled", {}, [c](ControlObject& o, Args) { return Variant(c(o).Enabled()); }).Returns(ArgType::Boolean);
        b.Let("Enabled", {ByVal(ArgType::Boolean, "blnEnabled")},
              [c](ControlObject& o, Args a) { c(o).Enabled(vb::CBool(a[0])); });
        b.Get("LookupFont", {}, [c](ControlObject& o, Args) { return Variant(c(o).LookupFont()); })
            .Returns(ArgType::Object);
        b.Set("LookupFont", {ByVal(ArgType::Object, "objFont")},
              [c](ControlObject& o, Args a) { c(o).LookupFont(a[0].GetObject()); });
        // Only a Let is registered: late-bound callers can write the property but not read it. C++
        // code reads it through SuppressTabKeyValue.
        b.Let("SuppressTabKey", {ByVal(ArgType::Boolean, "blnSuppress")},
              [c](ControlObject& o, Args a) { c(o).SuppressTabKey(vb::CBool(a[0])); });
        b.Get("hWnd", {}, [c](ControlObject& o, Args) { return Variant(c(o).hWnd()); }).Returns(ArgType::Long);
        b.Get("BackColor", {}, [c](ControlObject& o, Args) { return Variant(c(o).BackColor()); })
            .Returns(ArgType::Long);
        b.Let("BackColor", {ByVal(ArgType::Long, "lngColour")},
              [c](ControlObject& o, Args a) { c(o).BackColor(vb::CLng(a[0])); });
        b.Get("Font", {}, [c](ControlObject& o, Args) { return Variant(c(o).Font()); }).Returns(ArgType::Object);
        b.Set("Font", {ByVal(ArgType::Object, "objFont")},
              [c](ControlObject& o, Args a) { c(o).Font(a[0].GetObject()); });
        b.Get("Name", {}, [](ControlObject& o, Args) { return Variant(o.Target().Name()); }).Returns(ArgType::String);
        return b.Build();
    }();
    return &table;
}

const com::MemberTable* ctlLookup::OwnEvents() const {
    static const com::MemberTable table = [] {
        com::MemberTableBuilder<vb::Object> b("ctlLookupEvents");
        // The bodies are empty because the table only describes the events. The names are the same
        // strings that the RaiseEvent calls use and have to stay in step with them.
        b.Sub("LookupRequest", {}, [](vb::Object&, std::span<vb::Variant>) {});
        b.Sub("Change", {}, [](vb::Object&, std::span<vb::Variant>) {});
        return b.Build();
    }();
    return &table;
}

namespace {

// The window an instance made by ProgID sits on.
class LookupHost : public forms::Form {
public:
    LookupHost() : forms::Form("ctlLookupHost") {}
    ctlLookup ctlLookup1{this, "ctlLookup1"};
};

// An instance made by ProgID: the control on a host window of its own,
// answering through the control's own dispatch face and events.
class LookupInstance : public vb::Object, public com::ConnectionPointContainer {
public:
    LookupInstance() : host_(forms::NewInstance<LookupHost>()) {
        // The host is loaded first, then the control's dispatch face is taken from it.
        host_->Load();
        face_ = forms::DispatchOf(host_->ctlLookup1);
    }
    ~LookupInstance() override {
        // The face is released before the host unloads, so it does not outlast the window it
        // belongs to. Member destruction would come too late, since the unload happens in this
        // body.
        face_ = vb::ObjectRef();
        if (host_->IsLoaded()) host_->UnloadForm(forms::vbFormCode);
    }

    // Names and calls go to the same face, so an id obtained here is valid in Invoke.
    std::int32_t GetIDOfName(std::string_view name) override { return face_->GetIDOfName(name); }
    vb::Variant Invoke(std::int32_t dispid, vb::InvokeKind kind, std::span<vb::Variant> args) override {
        return face_->Invoke(dispid, kind, args);
    }
    std::string TypeName() const override { return "ctlLookup"; }
    std::vector<com::ConnectionPoint*> ConnectionPoints() override {
        // Event sinks attach to the control's own connection points, not to this wrapper. The cast
        // is to a reference and throws std::bad_cast if the face offers none.
        return dynamic_cast<com::ConnectionPointContainer&>(*face_).ConnectionPoints();
    }

private:
    std::shared_ptr<LookupHost> host_;
    vb::ObjectRef face_;
};

com::ClassInfo DescribeLookup() {
    com::ClassInfo info{EftRegistration("EFT.ctlLookup", "{0BA17428-97B8-4463-86E8-42C2532997DF}"), {}, nullptr, {}};
    // Each creation makes a separate LookupInstance with its own host, so instances share no
    // identifier or text.
    info.create = [] { return vb::ObjectRef(vb::MakeObject<LookupInstance>()); };
    return info;
}

} // namespace

VX_EFT_CLASS(DescribeLookup);

} // namespace vx::eft
