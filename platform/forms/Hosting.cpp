// Hosting.cpp - property bags, user controls and hosted components.
#include "platform/forms/Hosting.h"

#include "platform/forms/Form.h"
#include "platform/forms/Window.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/Creation.h"
#include "platform/vb/VbError.h"

#include <cctype>

namespace vx::forms {

namespace {
// Folds names to one form for PropertyBag keys and for Ambient, so "Caption" and "CAPTION" mean
// the same entry.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Tells WriteProperty whether a value equals its default. A value that cannot be converted for the
// comparison counts as different, so it is stored and not lost.
bool Same(const vb::Variant& a, const vb::Variant& b) {
    if (a.Kind() != b.Kind()) {
        // A number saved against a default of another numeric kind compares by value.
        try {
            return vb::IsNumeric(a) && vb::IsNumeric(b) && vb::CDbl(a) == vb::CDbl(b);
        } catch (...) {
            return false;
        }
    }
    // The kinds are equal at this point, so both are Empty.
    if (vb::IsEmpty(a)) return true;
    try {
        return vb::CStr(a) == vb::CStr(b);
    } catch (...) {
        return false;
    }
}
} // namespace

// Reader and writer must pass the same default. A 5 written with default 5 is not stored, so
// reading it with default 0 would give 0.
vb::Variant PropertyBag::ReadProperty(const std::string& name, const vb::Variant& defaultValue) const {
    auto it = values_.find(Upper(name));
    return it == values_.end() ? defaultValue : it->second;
}

void PropertyBag::WriteProperty(const std::string& name, const vb::Variant& value, const vb::Variant& defaultValue) {
    if (Same(value, defaultValue)) {
        // Erasing, and not just skipping the write, removes an entry left by an earlier value.
        values_.erase(Upper(name));
    } else {
        values_[Upper(name)] = value;
    }
}

bool PropertyBag::Has(const std::string& name) const { return values_.count(Upper(name)) != 0; }

// The names come back in upper case, as they are keyed, and not as the caller wrote them.
std::vector<std::string> PropertyBag::Names() const {
    std::vector<std::string> out;
    for (auto& [n, v] : values_) out.push_back(n);
    return out;
}

// --- UserControl -------------------------------------------------------------------

UserControl::UserControl(Form* form, std::string name, std::string kind, int index)
    : Control(form, std::move(name), std::move(kind), index) {}

void UserControl::ResetToDefaults() {
    Control::ResetToDefaults();
    changed_.clear();
}

// Runs either the read or the init handler, depending on whether design_ is set. Resize comes
// last, so the control lays itself out with its properties in place.
void UserControl::OnLoaded() {
    ProcedureScope proc(Parent().Name() + "." + Name() + "_ReadProperties");
    if (design_) {
        UserControl_ReadProperties(*design_);
    } else {
        UserControl_InitProperties();
    }
    UserControl_Resize();
}

// Properties equal to the default given by the write handler are missing from the bag.
PropertyBag UserControl::SaveProperties() {
    PropertyBag bag;
    UserControl_WriteProperties(bag);
    return bag;
}

std::string UserControl::AmbientFontName() const {
    return Container() ? Container()->FontName() : std::string("MS Sans Serif");
}

double UserControl::AmbientFontSize() const { return Container() ? Container()->FontSize() : 8.25; }

void UserControl::Resized() {
    ProcedureScope proc(Parent().Name() + "." + Name() + "_Resize");
    UserControl_Resize();
}

// --- ActiveXHost ----------------------------------------------------------------

ActiveXHost::ActiveXHost(Form* form, std::string name, std::string progId, std::shared_ptr<HostedControl> control, int index)
    : Control(form, std::move(name), std::move(progId), index), control_(std::move(control)) {}

namespace {
// The HostedControl face of `object`; 430 when it has none.
std::shared_ptr<HostedControl> HostedFace(const vb::ObjectRef& object, const std::string& progId) {
    auto* face = com::QueryInterface<HostedControl>(object);
    if (!face) vb::Raise(430, progId);
    // The face lives inside the object, which the host's reference keeps
    // (declared before the face, so released after it): the pointer deletes nothing.
    return std::shared_ptr<HostedControl>(face, [](HostedControl*) {});
}
} // namespace

// progId is copied to the base and not moved, because the later initialisers still read it.
// object_ has to be initialised before control_, which is taken from it.
ActiveXHost::ActiveXHost(Form* form, std::string name, std::string progId, int index)
    : Control(form, std::move(name), progId, index), object_(com::CreateObject(progId)),
      control_(HostedFace(object_, progId)) {}

// OnUnload sets window_ to 0, so this applies to a host destroyed while still loaded.
ActiveXHost::~ActiveXHost() {
    if (window_) DestroyCoreWindow(window_);
}

// Brings the control up in a fixed order: site, window, saved properties, state reset. Ambient
// writes to the same log_, so its reads appear among these steps in the order they happened.
void ActiveXHost::OnLoaded() {
    // The client site comes before anything else the control is told.
    log_.push_back("client site");
    control_->SetClientSite(this);
    // A control that is invisible at run time gets no window.
    if (!(control_->MiscStatus() & kMiscInvisibleAtRuntime)) {
        window_ = hWnd();
        log_.push_back("window");
    }
    log_.push_back("properties");
    control_->LoadProperties(saved_);
    // The reset happens on the first load only; later loads just read the saved properties.
    if (fresh_) {
        log_.push_back("reset state");
        control_->OnResetState();
        fresh_ = false;
    }
}

// The control loses its site before the base class unloads. Clearing window_ keeps the destructor
// from acting on that handle later.
void ActiveXHost::OnUnload() {
    control_->SetClientSite(nullptr);
    window_ = 0;
    Control::OnUnload();
}

// Names match in any case. An unknown name is logged too and yields an Empty Variant, not an
// error.
vb::Variant ActiveXHost::Ambient(const std::string& name) {
    log_.push_back("ambient " + name);
    std::string n = Upper(name);
    if (n == "USERMODE") return vb::Variant(true);
    if (n == "DISPLAYNAME") return vb::Variant(Name());
    if (n == "FONT") return vb::Variant(base_.fontName);
    if (n == "FORECOLOR") return vb::Variant(base_.foreColor);
    if (n == "BACKCOLOR") return vb::Variant(base_.backColor);
    if (n == "LOCALEID") return vb::Variant(1033);
    return vb::Variant();
}

void ActiveXHost::OnSetModified() { log_.push_back("set modified"); }

// Queues the event on the form instead of running it here. The lambda owns both the event and the
// procedure name, since the locals are gone by the time it runs, and the scope opens only then.
void ActiveXHost::PostToUi(std::function<void()> event) {
    std::string proc = Parent().Name() + "." + Name() + "_Event";
    Parent().Queue().Post([event = std::move(event), proc] {
        ProcedureScope scope(proc);
        event();
    });
}

} // namespace vx::forms
