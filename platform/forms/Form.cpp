// Form.cpp - form instances, loading, Show/Hide/Unload, activation, focus and
// keys; the Forms collection, Screen, App, SendKeys, beeps and help.
#include "platform/forms/Form.h"

#include "platform/forms/Controls.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Keys.h"
#include "platform/forms/Metrics.h"
#include "platform/forms/StartUpPosition.h"
#include "platform/forms/Transcript.h"
#include "platform/forms/Window.h"
#include "platform/vb/VbError.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace vx::forms {

namespace {

// Forms live on the UI thread; these lists are only touched there.
std::vector<Form*> gLoaded;
// Used as a stack with the top at the back. AcceptsInput compares only the back entry with the
// form, so a null on top refuses input to all forms.
std::vector<Form*> gModal;     // null entries: message boxes
// Hide, UnloadForm and the destructor set this to null directly, so Form_Deactivate runs only when
// Activate switches from one form to another or to none.
Form* gActive = nullptr;
int gScreenPointer = 0;
std::map<std::type_index, std::shared_ptr<Form>> gDefaults;

// Guards the App strings, the help record and the hook below, not the form lists above. It is not
// recursive, so no handler or hook may run while it is held.
std::mutex gAppMutex;
std::string gAppTitle = "Vx EFT";
std::string gHelpFile = "VeRovuda.chm";
std::vector<HelpCall> gHelpCalls;
std::function<void(const HelpCall&)> gHelpHook;

// Each form's StartUpPosition, and whether it was applied since its load.
struct StartUp {
    int position = vbStartUpOwner;
    // Cleared by LoadNow, so a reloaded form is placed again, while hiding and showing it keeps
    // the position the user or code gave it.
    bool placed = false;
};
// Kept past the end of the program's statics: a form that outlives them
// (a default instance) still forgets its entry.
std::map<const Form*, StartUp>& StartUps() {
    static auto* startUps = new std::map<const Form*, StartUp>();
    return *startUps;
}

// Applies `form`'s start-up position at its first show since its load.
void PlaceAtStartUp(Form& form, Form* owner) {
    StartUp& startUp = StartUps()[&form];
    if (startUp.placed) return;
    // Set before the early returns below: a form that finds no owner stays where it is and is not
    // placed at a later show until it is reloaded.
    startUp.placed = true;
    const int screenWidth = metrics::PixelsToTwips(metrics::kScreenWidthPixels);
    const int screenHeight = metrics::PixelsToTwips(metrics::kScreenHeightPixels);
    const int width = form.Width(), height = form.Height();
    int left = 0, top = 0;
    if (startUp.position == vbStartUpOwner) {
        // Show calls this before Activate, so gActive is still the form that was in front and can
        // stand in for a missing owner. IsLoaded is asked first because Visible() would load an
        // unloaded form.
        if (!owner && gActive != &form && gActive && gActive->IsLoaded() && gActive->Visible()) owner = gActive;
        if (!owner || owner == &form || !owner->IsLoaded()) return;
        // Centres over the owner in twips: an owner at 1000 with width 6000 and a form of width
        // 4800 give 1000 + 1200 / 2 = 1600.
        left = owner->Left() + (owner->Width() - width) / 2;
        top = owner->Top() + (owner->Height() - height) / 2;
    } else if (startUp.position == vbStartUpScreen) {
        left = (screenWidth - width) / 2;
        top = (screenHeight - height) / 2;
    } else {
        return;
    }
    // A window opens wholly on the screen where it fits.
    left = std::max(0, std::min(left, screenWidth - width));
    // The outer max wins when the form is larger than the screen: with 500 twips too many, min
    // gives at most -500 and max then pins the edge to 0. Move also depends on this, since it
    // ignores a negative top.
    top = std::max(0, std::min(top, screenHeight - height));
    if (left != form.Left() || top != form.Top()) form.Move(left, top);
}

// Equal TabIndex values are ordered by address, so two controls sharing an index still have
// distinct places and NextInTabOrder steps through both instead of skipping one.
bool SortKeyLess(Control* a, Control* b) {
    if (a->TabIndex() != b->TabIndex()) return a->TabIndex() < b->TabIndex();
    return a < b;
}

} // namespace

// Switches gActive before running handlers, so Form_Deactivate already sees the new form as
// Screen::ActiveForm. Activating the form that is already active raises nothing; null only
// deactivates the old one.
void Activate(Form* form) {
    if (gActive == form) return;
    Form* old = gActive;
    gActive = form;
    if (old && old->loaded_) old->RunEvent("Form_Deactivate", [&] { old->Form_Deactivate(); });
    if (form) {
        form->RunEvent("Form_Activate", [&] { form->Form_Activate(); });
        form->Notify("Activate");
    }
}

Form::Form(std::string name) : name_(std::move(name)), queue_(ThreadQueue::Current().Shared()) {
    props_.caption = name_;
}

// Runs no unload events. The face is detached before its reference is released, because late-bound
// callers may still hold it and must get error 91 rather than reach a dead form.
Form::~Form() {
    if (face_) {
        face_->Detach();
        face_->Release();
    }
    if (hwnd_) DestroyCoreWindow(hwnd_);
    std::erase(gLoaded, this);
    std::erase(gModal, this);
    if (gActive == this) gActive = nullptr;
    // A form made later at the same address would otherwise inherit this one's start-up position.
    StartUps().erase(this);
}

void Form::Register(Control* c) {
    c->order_ = nextOrder_++;
    controls_.push_back(c);
}

// Drops the focus without LostFocus, so active_ never points at a control that has left the form.
void Form::Unregister(Control* c) {
    std::erase(controls_, c);
    if (active_ == c) active_ = nullptr;
}

void Form::RunEvent(const char* name, const std::function<void()>& body) {
    ProcedureScope proc(name_ + "." + name);
    body();
}

void Form::Notify(std::string_view what) {
    if (auto* v = CurrentViewListener()) v->FormStateChanged(*this, what);
}

// Silent until loaded_ is set, so the values assigned in Design() are not reported one by one;
// LoadNow sends a single "Load" instead.
void Form::Changed(std::string_view property) {
    if (auto* v = CurrentViewListener(); v && loaded_) v->PropertyChanged(*this, nullptr, property);
}

void Form::Initialize() {
    if (initialized_) return;
    // Set before the handler runs: a Form_Initialize that touches a property loads the form, which
    // calls here again and must not raise the event twice.
    initialized_ = true;
    RunEvent("Form_Initialize", [&] { Form_Initialize(); });
}

// The touch rule. While loading_ is set the call does nothing, which lets Design() use the
// ordinary property setters without starting a second load.
void Form::EnsureLoaded() {
    if (!loaded_ && !loading_) LoadNow();
}

void Form::Load() { EnsureLoaded(); }

void Form::LoadNow() {
    Initialize();
    loading_ = true;
    designing_ = true;
    try {
        // Every load starts from defaults, so property values set at run time before an unload do
        // not survive it. Only the position in StartUps is kept; its placed flag is cleared.
        props_ = Props{};
        props_.caption = name_;
        if (auto it = StartUps().find(this); it != StartUps().end()) it->second.placed = false;
        for (Control* c : controls_) c->ResetToDefaults();
        Design();
    } catch (...) {
        // With both flags cleared and loaded_ still false, a failed load leaves the form unloaded
        // and the next touch tries again.
        designing_ = false;
        loading_ = false;
        throw;
    }
    designing_ = false;
    // Must precede OnLoaded and Form_Load, whose property accesses would otherwise find the form
    // unloaded and load it again.
    loaded_ = true;
    loading_ = false;
    active_ = nullptr;
    // Created after Design() so that the window opens with the designed caption. The class name is
    // the one the VB6 runtime gives its form windows.
    hwnd_ = CreateCoreWindow("ThunderRT6FormDC", props_.caption, 0, [this](const Msg& m) { return Proc(m); });
    gLoaded.push_back(this);
    Notify("Load");
    // Iterates over a copy, so registering or unregistering a control meanwhile does not
    // invalidate the loop.
    for (Control* c : std::vector<Control*>(controls_)) c->OnLoaded();
    RunEvent("Form_Load", [&] { Form_Load(); });
}

LResult Form::Proc(const Msg& m) {
    if (m.message == WM_PAINT) {
        if (loaded_ && visible_) RunEvent("Form_Paint", [&] { Form_Paint(); });
        return 0;
    }
    // Returns 0 whether or not the close went through; a cancelled unload simply leaves the form
    // open.
    if (m.message == WM_CLOSE) {
        CloseBox();
        return 0;
    }
    return WindowProc(m);
}

// A control that kept the focus through Hide gets GotFocus again. Otherwise active_ is cleared
// first, so MoveFocus sees no control being left and raises neither Validate nor LostFocus.
void Form::FocusFirst() {
    if (active_ && active_->CanTakeFocus()) {
        active_->RaiseEvent("GotFocus", active_->GotFocus);
        return;
    }
    active_ = nullptr;
    Control* first = NextInTabOrder(nullptr, false);
    if (first) {
        MoveFocus(first);
    } else {
        RunEvent("Form_GotFocus", [&] { Form_GotFocus(); });
    }
}

void Form::Show(int modal, Form* owner) {
    (void)owner;   // an owner only keeps the form above it; nothing to model
    EnsureLoaded();
    if (!loaded_) return;   // its Load unloaded it
    if (modal != vbModeless) {
        if (visible_) vx::vb::Raise(400, name_);
    } else {
        // Null entries also differ from this, so an open message box blocks a modeless show just
        // as another modal form does. A form that is already visible is merely activated.
        bool modalUp = std::any_of(gModal.begin(), gModal.end(), [&](Form* f) { return f != this; });
        if (modalUp && !visible_) vx::vb::Raise(401, name_);
        if (visible_) {
            Activate(this);
            return;
        }
    }
    // Remembered before Activate replaces it; it is the fallback for reactivation once the modal
    // loop ends.
    Form* previous = gActive;
    PlaceAtStartUp(*this, owner);
    visible_ = true;
    Notify("Show");
    RunEvent("Form_Resize", [&] { Form_Resize(); });
    // Each handler may hide or unload the form, so the state is checked again after every step and
    // the remaining steps are dropped.
    if (!loaded_ || !visible_) return;
    Activate(this);
    if (!loaded_ || !visible_) return;
    FocusFirst();
    if (!loaded_) return;
    queue_->Invalidate(hwnd_);
    if (modal == vbModeless) return;

    modal_ = true;
    gModal.push_back(this);
    Notify("Modal");
    // Takes the form off the modal stack when the loop ends, and through the destructor also when
    // a handler throws out of the pump. Run clears f, so the second call does nothing.
    struct Pop {
        Form* f;
        void Run() {
            if (!f) return;
            auto it = std::find(gModal.rbegin(), gModal.rend(), f);
            // Converts the reverse iterator to a forward one on the same element. In {A, B, null}
            // with it at B, it.base() is the null entry and std::next(it).base() is B.
            if (it != gModal.rend()) gModal.erase(std::next(it).base());
            f->modal_ = false;
            f = nullptr;
        }
        ~Pop() { Run(); }
    } pop{this};
    // Hide and UnloadForm do not touch the stack; they end this loop by changing the flags tested
    // here.
    queue_->PumpUntil([&] { return !loaded_ || !visible_; }, "modal form " + name_);
    // Run explicitly so that the listener notified next already sees the stack without this form.
    pop.Run();
    Notify("Modal");
    // The form that was active before (or the one now on top) becomes active again.
    Form* next = nullptr;
    // The topmost modal form still open takes precedence over the previously active one; message
    // box entries are skipped.
    for (auto it = gModal.rbegin(); it != gModal.rend(); ++it) {
        if (*it) {
            next = *it;
            break;
        }
    }
    if (!next && previous && previous->loaded_ && previous->visible_) next = previous;
    // Hiding or unloading left gActive null. If a handler activated a different form meanwhile,
    // that choice stands.
    if (gActive == this || gActive == nullptr) Activate(next);
}

// Hiding an unloaded form loads it first, Form_Load included. active_ is kept, so the next Show
// returns the focus to the same control.
void Form::Hide() {
    EnsureLoaded();
    if (!visible_) return;
    visible_ = false;
    if (gActive == this) gActive = nullptr;
    Notify("Hide");
}

// Both events can veto, and until they have passed nothing is changed, so a cancelled unload
// leaves the form shown and loaded. A form that is not loaded counts as unloaded and returns true
// without events.
bool Form::UnloadForm(int mode) {
    if (!loaded_) return true;
    int cancel = 0;
    RunEvent("Form_QueryUnload", [&] { Form_QueryUnload(cancel, mode); });
    if (cancel) return false;
    cancel = 0;
    RunEvent("Form_Unload", [&] { Form_Unload(cancel); });
    if (cancel) return false;
    visible_ = false;
    // Controls and hooks run while loaded_ is still set; cleared earlier, a property touched there
    // would load the form again.
    for (Control* c : std::vector<Control*>(controls_)) c->OnUnload();
    for (auto& hook : unloadHooks_) hook();
    active_ = nullptr;
    loaded_ = false;
    std::erase(gLoaded, this);
    if (gActive == this) gActive = nullptr;
    if (hwnd_) {
        DestroyCoreWindow(hwnd_);
        hwnd_ = 0;
    }
    Notify("Unload");
    return true;
}

void Form::CloseBox() { UnloadForm(vbFormControlMenu); }

void Unload(Form& form) { form.UnloadForm(vbFormCode); }

// Only the top of the modal stack gets input: with forms A and then B shown modally, A is refused
// until B closes.
bool Form::AcceptsInput() const {
    if (!loaded_ || !visible_) return false;
    if (gModal.empty()) return true;
    return gModal.back() == this;
}

// --- properties -------------------------------------------------------------

std::string Form::Caption() {
    EnsureLoaded();
    return props_.caption;
}

void Form::Caption(std::string v) {
    EnsureLoaded();
    if (props_.caption == v) return;
    props_.caption = std::move(v);
    // There is no window yet while Design() runs; LoadNow passes the caption when it creates one.
    if (hwnd_) SetWindowCaption(hwnd_, props_.caption);
    Changed("Caption");
}

// For properties that are plain stored values. Setting an equal value reports nothing, and #Name
// passes the property's name to the listener as text. Width and Height are written out because
// they also raise Form_Resize.
#define VX_FORM_PROPERTY(Type, Name, field)   \
    Type Form::Name() {                       \
        EnsureLoaded();                       \
        return props_.field;                  \
    }                                         \
    void Form::Name(Type v) {                 \
        EnsureLoaded();                       \
        if (props_.field == v) return;        \
        props_.field = v;                     \
        Changed(#Name);                       \
    }

VX_FORM_PROPERTY(int, Top, top)
VX_FORM_PROPERTY(int, Left, left)
VX_FORM_PROPERTY(bool, Enabled, enabled)
VX_FORM_PROPERTY(bool, KeyPreview, keyPreview)
VX_FORM_PROPERTY(int, MousePointer, mousePointer)
VX_FORM_PROPERTY(int, HelpContextID, helpContextId)
#undef VX_FORM_PROPERTY

int Form::Width() {
    EnsureLoaded();
    return props_.width;
}

void Form::Width(int v) {
    EnsureLoaded();
    if (props_.width == v) return;
    props_.width = v;
    Changed("Width");
    // A hidden form gets no event here, because Show runs Form_Resize itself before the form is
    // activated.
    if (visible_ && !designing_) RunEvent("Form_Resize", [&] { Form_Resize(); });
}

int Form::Height() {
    EnsureLoaded();
    return props_.height;
}

void Form::Height(int v) {
    EnsureLoaded();
    if (props_.height == v) return;
    props_.height = v;
    Changed("Height");
    if (visible_ && !designing_) RunEvent("Form_Resize", [&] { Form_Resize(); });
}

// A negative top, width or height means "keep", while left is always applied. On a visible 4800 by
// 3600 form, Move(100, -1, 5000) changes left and width and raises Form_Resize once; changing both
// sizes still raises it once, unlike setting Width and Height in turn.
void Form::Move(int left, int top, int width, int height) {
    EnsureLoaded();
    props_.left = left;
    if (top >= 0) props_.top = top;
    // Compared before the new sizes are stored, or no difference would be left to see.
    bool resized = (width >= 0 && width != props_.width) || (height >= 0 && height != props_.height);
    if (width >= 0) props_.width = width;
    if (height >= 0) props_.height = height;
    Changed("Geometry");
    if (resized && visible_ && !designing_) RunEvent("Form_Resize", [&] { Form_Resize(); });
}

int Form::ScaleWidth() {
    EnsureLoaded();
    return metrics::ClientWidthTwips(props_.width);
}

int Form::ScaleHeight() {
    EnsureLoaded();
    return metrics::ClientHeightTwips(props_.height);
}

// Reading this loads an unloaded form. Test IsLoaded() first where that is not wanted.
bool Form::Visible() {
    EnsureLoaded();
    return visible_;
}

void Form::Visible(bool v) {
    if (v) {
        Show(vbModeless);
    } else {
        Hide();
    }
}

// Returns 0 if asked from Design(), since the window is created only afterwards.
Hwnd Form::hWnd() {
    EnsureLoaded();
    return hwnd_;
}

void Form::Refresh() {
    EnsureLoaded();
    Changed("Refresh");
    // Refresh paints at once, without waiting for the loop.
    if (visible_) RunEvent("Form_Paint", [&] { Form_Paint(); });
}

std::vector<Control*> Form::Controls() {
    EnsureLoaded();
    return controls_;
}

// Name and index must both match, so an element of a control array is not found with the default
// index -1.
Control* Form::FindControl(const std::string& name, int index) {
    EnsureLoaded();
    auto same = [](const std::string& a, const std::string& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    };
    for (Control* c : controls_) {
        if (same(c->Name(), name) && c->Index() == index) return c;
    }
    return nullptr;
}

Control* Form::ActiveControl() {
    EnsureLoaded();
    return active_;
}

// --- focus and keys --------------------------------------------------------------

bool Form::MoveFocus(Control* target) {
    if (target == active_) return true;
    Control* old = active_;
    // Validate belongs to the control being left, but the target decides whether it runs. A null
    // target, or an old control that can no longer take the focus, skips it, so focus cannot get
    // stuck there.
    if (old && target && target->CausesValidation() && old->CanTakeFocus()) {
        int cancel = 0;
        old->RaiseEvent("Validate", old->Validate, cancel);
        if (cancel) return false;
    }
    // Set before LostFocus, so a handler there may move the focus elsewhere. The check below then
    // finds active_ changed and skips the GotFocus of the superseded target.
    active_ = target;
    if (old) old->RaiseEvent("LostFocus", old->LostFocus);
    if (target && active_ == target) target->RaiseEvent("GotFocus", target->GotFocus);
    Notify("Focus");
    return true;
}

// Searches by sort key rather than by finding `from` in the list, so it works even when `from` has
// left the tab order. With stops at 0, 1 and 3 and `from` at 2, forward gives 3 and backwards 1;
// forward from 3 wraps to 0.
Control* Form::NextInTabOrder(Control* from, bool backwards) {
    std::vector<Control*> order;
    for (Control* c : controls_) {
        if (c->InTabOrder()) order.push_back(c);
    }
    if (order.empty()) return nullptr;
    std::sort(order.begin(), order.end(), SortKeyLess);
    if (!from) return backwards ? order.back() : order.front();
    if (!backwards) {
        for (Control* c : order) {
            if (SortKeyLess(from, c)) return c;
        }
        return order.front();
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (SortKeyLess(*it, from)) return *it;
    }
    return order.back();
}

void Form::KeyInput(int keyCode, int shift, int keyAscii) {
    if (!loaded_ || !visible_) return;
    Control* c = active_ && active_->CanTakeFocus() ? active_ : nullptr;
    // Without a control that has the focus, the form gets the keys itself.
    bool formSees = props_.keyPreview || !c;

    // Handlers get this copy by reference, and setting it to 0 stops the later KeyDown and the
    // built-in handling. KeyPress depends on keyAscii alone: if KeyDown zeroes an Enter, the
    // Default button is not clicked but KeyPress(13) still follows.
    int kc = keyCode;
    if (formSees && kc) RunEvent("Form_KeyDown", [&] { Form_KeyDown(kc, shift); });
    if (kc && c) c->RaiseEvent("KeyDown", c->KeyDown, kc, shift);
    bool noPress = false;
    if (kc) {
        auto* button = dynamic_cast<CommandButton*>(c);
        // The first match in registration order wins; a button that is not reachable is passed
        // over.
        auto findButton = [&](bool wantDefault) -> CommandButton* {
            for (Control* x : controls_) {
                auto* b = dynamic_cast<CommandButton*>(x);
                if (b && (wantDefault ? b->Default() : b->Cancel()) && b->Reachable()) return b;
            }
            return nullptr;
        };
        // Shift+Enter counts as Enter. With Ctrl or Alt the key falls through to the focused
        // control's HandleKey.
        if (kc == vbKeyReturn && !(shift & (vbCtrlMask | vbAltMask))) {
            // A focused button takes Enter itself; otherwise the Default
            // button is clicked without moving the focus, so no Validate runs.
            CommandButton* target = button ? button : findButton(true);
            if (target) {
                target->OperatorClick();
                noPress = true;
            }
        } else if (kc == vbKeyEscape) {
            if (CommandButton* target = findButton(false)) {
                target->OperatorClick();
                noPress = true;
            }
        } else if (kc == vbKeyTab && !(shift & vbCtrlMask)) {
            if (Control* next = NextInTabOrder(c, shift & vbShiftMask)) MoveFocus(next);
            // The key is used up even when Validate kept the focus in place, so a Tab never
            // arrives as KeyPress.
            noPress = true;
        } else if (kc == vbKeyF1) {
            // A topic of 0 means none: the focused control's own topic is preferred, then the
            // form's.
            int topic = c && c->HelpContextID() ? c->HelpContextID() : props_.helpContextId;
            ShowHelp(App::HelpFile(), topic);
            noPress = true;
        } else if (c) {
            c->HandleKey(kc, shift);
        }
    }
    if (!loaded_) return;
    if (!noPress && keyAscii) {
        int ka = keyAscii;
        if (formSees) RunEvent("Form_KeyPress", [&] { Form_KeyPress(ka); });
        // The handlers above may have moved the focus, so the character goes to the control that
        // has it now.
        c = active_ && active_->CanTakeFocus() ? active_ : nullptr;
        if (ka && c) c->RaiseEvent("KeyPress", c->KeyPress, ka);
        // Gets the value the handlers left: if KeyPress turned 97 ("a") into 65, "A" is entered; 0
        // discards the character.
        if (ka && c) c->HandleChar(ka);
    }
    if (!loaded_) return;
    // Starts again from the original key, so a KeyDown that was zeroed still has its KeyUp. After
    // a Tab the newly focused control receives it.
    int ku = keyCode;
    c = active_ && active_->CanTakeFocus() ? active_ : nullptr;
    if (formSees && ku) RunEvent("Form_KeyUp", [&] { Form_KeyUp(ku, shift); });
    if (ku && c) c->RaiseEvent("KeyUp", c->KeyUp, ku, shift);
}

// --- collections and globals ---------------------------------------------

namespace detail {
std::shared_ptr<Form> FindDefault(std::type_index type) {
    auto it = gDefaults.find(type);
    return it == gDefaults.end() ? nullptr : it->second;
}
// DefaultInstance stores the form before running Initialize, so a handler that names its own
// default instance finds this one instead of making another.
void StoreDefault(std::type_index type, std::shared_ptr<Form> form) { gDefaults[type] = std::move(form); }
void DropDefault(std::type_index type) { gDefaults.erase(type); }
} // namespace detail

void ReleaseDefaultInstances() {
    // The copy keeps the iteration valid and the forms alive while unload handlers run, as these
    // may add or drop default instances.
    auto all = gDefaults;
    for (auto& [t, f] : all) {
        if (f->IsLoaded()) f->UnloadForm(vbFormCode);
    }
    gDefaults.clear();
}

std::vector<Form*> LoadedForms() { return gLoaded; }
std::vector<Form*> ModalStack() { return gModal; }
void PushModalBox() { gModal.push_back(nullptr); }
// Removes the topmost null entry, leaving any forms above it in place.
void PopModalBox() {
    auto it = std::find(gModal.rbegin(), gModal.rend(), nullptr);
    if (it != gModal.rend()) gModal.erase(std::next(it).base());
}

int StartUpPosition(const Form& form) {
    auto it = StartUps().find(&form);
    return it == StartUps().end() ? vbStartUpOwner : it->second.position;
}

// Takes effect at the first show after a load; once the form has been placed, a new value waits
// for the next load. Values outside the known range raise 380.
void SetStartUpPosition(Form& form, int position) {
    if (position < vbStartUpManual || position > vbStartUpWindowsDefault) vx::vb::Raise(380, form.Name());
    StartUps()[&form].position = position;
}

namespace Screen {
int MousePointer() { return gScreenPointer; }
void MousePointer(int v) { gScreenPointer = v; }
Form* ActiveForm() { return gActive; }
Control* ActiveControl() { return gActive ? gActive->ActiveControl() : nullptr; }
} // namespace Screen

namespace App {
std::string Title() {
    std::lock_guard lock(gAppMutex);
    return gAppTitle;
}
void Title(std::string v) {
    std::lock_guard lock(gAppMutex);
    gAppTitle = std::move(v);
}
std::string HelpFile() {
    std::lock_guard lock(gAppMutex);
    return gHelpFile;
}
void HelpFile(std::string v) {
    std::lock_guard lock(gAppMutex);
    gHelpFile = std::move(v);
}
} // namespace App

void SendKeys(const std::string& keys) {
    auto strokes = ParseSendKeys(keys);
    // The whole string is parsed before anything is queued, so an unknown key name sends no part
    // of it.
    if (!strokes) vx::vb::Raise(5, "SendKeys");
    transcript::Add("sendkeys", keys);
    ThreadQueue& q = ThreadQueue::Current();
    for (const KeyStroke& k : *strokes) {
        q.PostInput(0, [k] {
            // The active form is looked up when the stroke is served, not when it is queued: if
            // one stroke opens a form, the following ones go there. With no active form the stroke
            // is dropped.
            if (Form* f = Screen::ActiveForm()) f->KeyInput(k.keyCode, k.shift, k.keyAscii);
        });
    }
}

void Beep() { transcript::Add("beep", "Beep"); }

bool MessageBeep(unsigned type) {
    transcript::Add("beep", "MessageBeep " + std::to_string(type));
    return true;
}

bool DosBeep(unsigned frequency, unsigned durationMs) {
    transcript::Add("beep", "DosBeep " + std::to_string(frequency) + " " + std::to_string(durationMs));
    return true;
}

void ShowHelp(const std::string& file, int topic) {
    std::function<void(const HelpCall&)> hook;
    HelpCall call{file, topic};
    {
        std::lock_guard lock(gAppMutex);
        gHelpCalls.push_back(call);
        // Copied under the lock and called after it is released, so the hook may itself use
        // HelpCalls, SetHelpHook or App, which take the same mutex.
        hook = gHelpHook;
    }
    transcript::Add("help", file + " " + std::to_string(topic));
    if (hook) hook(call);
}

std::vector<HelpCall> HelpCalls() {
    std::lock_guard lock(gAppMutex);
    return gHelpCalls;
}

void ResetUiState() {
    // Comes first because unload handlers may still change the state reset below, and before the
    // lock because they may call App functions that take it.
    ReleaseDefaultInstances();
    gModal.clear();
    gActive = nullptr;
    gScreenPointer = 0;
    std::lock_guard lock(gAppMutex);
    gAppTitle = "Vx EFT";
    gHelpFile = "VeRovuda.chm";
    gHelpCalls.clear();
    gHelpHook = nullptr;
}

// An empty function removes the hook; requests are still recorded.
void SetHelpHook(std::function<void(const HelpCall&)> hook) {
    std::lock_guard lock(gAppMutex);
    gHelpHook = std::move(hook);
}

} // namespace vx::forms
