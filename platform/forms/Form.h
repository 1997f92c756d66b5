// Form.h - the VB form: instances, loading, modal and modeless Show, the
// event order, focus and keys, Unload; the Forms collection, Screen and App.
//
// Exports: Form, Unload, Load, DefaultInstance<T>, NewInstance<T>,
// ReleaseDefaultInstances, LoadedForms, Screen (MousePointer, ActiveForm,
// ActiveControl), App (Title, HelpFile), SendKeys, Beep, MessageBeep,
// HelpCalls, vbModal, vbModeless.
//
// Model. A form is a subclass of Form with its controls as members and its
// handlers as methods; Design() sets the design-time values and binds the
// control events to the handlers (`cmdOK.Click = [this] { cmdOK_Click(); };`).
// Initialize runs when an instance is made (DefaultInstance, NewInstance);
// touching a control or a form property of an unloaded instance loads it
// (design values, then Load). After Unload the next touch reloads it with its
// design values; the C++ members of the subclass (form-level variables) live
// until the instance is released.
//
// Show vbModal runs a nested loop on the thread's queue until the form is
// hidden or unloaded. While a modal form (or a message box) is up, operator
// input to the thread's other forms is refused. Showing runs Load, Resize,
// Activate, the focus to the first control in tab order that can take it
// (or the form's own GotFocus when none can), then Paint from the loop.
#pragma once

#include "platform/forms/Control.h"

#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace vx::forms {

class FormObject;

inline constexpr int vbModeless = 0;
inline constexpr int vbModal = 1;
// QueryUnload's UnloadMode.
inline constexpr int vbFormControlMenu = 0;
inline constexpr int vbFormCode = 1;

class Form {
public:
    explicit Form(std::string name);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    const std::string& Name() const { return name_; }
    bool IsLoaded() const { return loaded_; }
    bool IsModal() const { return modal_; }
    // The thread whose queue serves this form (the one that made it).
    ThreadQueue& Queue() const { return *queue_; }

    // Load statement: loads when not loaded (Load, no Show).
    void Load();
    // Show [vbModal], with or without an owner. Raises 400 when shown modally
    // while already shown, 401 for a modeless show while a modal form is up.
    void Show(int modal = vbModeless, Form* owner = nullptr);
    void Hide();

    std::string Caption();
    void Caption(std::string v);
    int Left();
    void Left(int v);
    int Top();
    void Top(int v);
    int Width();
    void Width(int v);
    int Height();
    void Height(int v);
    void Move(int left, int top = -1, int width = -1, int height = -1);
    int ScaleWidth();
    int ScaleHeight();
    bool Visible();
    void Visible(bool v);
    bool Enabled();
    void Enabled(bool v);
    Hwnd hWnd();
    bool KeyPreview();
    void KeyPreview(bool v);
    int MousePointer();
    void MousePointer(int v);
    int HelpContextID();
    void HelpContextID(int v);
    void Refresh();

    // The controls in declaration order (array elements included).
    std::vector<Control*> Controls();
    // A control by name (case-insensitive) and index (-1 plain), or null.
    Control* FindControl(const std::string& name, int index = -1);
    Control* ActiveControl();

    // --- Used by controls and the operator. --------------------------------

    // Loads the instance when it is not loaded (the touch rule).
    void EnsureLoaded();
    // Moves the focus to `target` (null: nothing focused), running Validate
    // on the control being left when `target` causes validation. Returns
    // false when Validate cancelled; the focus then stays.
    bool MoveFocus(Control* target);
    // The next (or previous) control in tab order after `from`.
    Control* NextInTabOrder(Control* from, bool backwards);
    // A key from the operator or SendKeys: KeyDown, the Default/Cancel/Tab/F1
    // handling, KeyPress with `keyAscii` (0 for none), KeyUp.
    void KeyInput(int keyCode, int shift, int keyAscii);
    // The close box: QueryUnload with UnloadMode 0, then Unload.
    void CloseBox();
    // Whether operator input may reach this form now (no modal form above it,
    // no message box open).
    bool AcceptsInput() const;
    // Unload with `mode`; returns false when QueryUnload or Unload cancelled.
    bool UnloadForm(int mode);
    // Runs the first Initialize (DefaultInstance and NewInstance do).
    void Initialize();

protected:
    // Sets the design-time values of the form and its controls and binds the
    // handlers; runs at every load, with events held back.
    virtual void Design() {}

    virtual void Form_Initialize() {}
    virtual void Form_Load() {}
    virtual void Form_Resize() {}
    virtual void Form_Activate() {}
    virtual void Form_Deactivate() {}
    virtual void Form_GotFocus() {}
    virtual void Form_Paint() {}
    virtual void Form_QueryUnload(int& Cancel, int UnloadMode) { (void)Cancel; (void)UnloadMode; }
    virtual void Form_Unload(int& Cancel) { (void)Cancel; }
    virtual void Form_KeyDown(int& KeyCode, int Shift) { (void)KeyCode; (void)Shift; }
    virtual void Form_KeyPress(int& KeyAscii) { (void)KeyAscii; }
    virtual void Form_KeyUp(int& KeyCode, int Shift) { (void)KeyCode; (void)Shift; }
    // Messages addressed to the form's window other than paint (for
    // components that post to their form); returns the result.
    virtual LResult WindowProc(const Msg& msg) { (void)msg; return 0; }

private:
    friend class Control;
    friend void Activate(Form* form);
    template <class T> friend class ControlArray;
    void Register(Control* c);
    void Unregister(Control* c);
    void RunEvent(const char* name, const std::function<void()>& body);
    void LoadNow();
    void DoShow(int modal, Form* owner);
    LResult Proc(const Msg& msg);
    void Notify(std::string_view what);
    void Changed(std::string_view property);
    void FocusFirst();

    struct Props {
        std::string caption;
        int left = 0, top = 0, width = 4800, height = 3600;
        bool enabled = true;
        bool keyPreview = false;
        int mousePointer = 0;
        int helpContextId = 0;
    };
    Props props_;
    std::string name_;
    std::shared_ptr<ThreadQueue> queue_;
    std::vector<Control*> controls_;
    int nextOrder_ = 0;
    bool initialized_ = false;
    bool loaded_ = false;
    bool loading_ = false;
    bool visible_ = false;
    bool modal_ = false;
    bool designing_ = false;
    Control* active_ = nullptr;
    Hwnd hwnd_ = 0;
    std::vector<std::function<void()>> unloadHooks_;
    friend vb::ObjectRef DispatchOf(Form& form);
    FormObject* face_ = nullptr;   // holds one reference while the form lives
};

// Unload statement for a form (UnloadMode 1).
void Unload(Form& form);

// The default instance of a form class, made (with Initialize) on first use.
template <class T>
T& DefaultInstance();
// A fresh instance (New), Initialize run.
template <class T>
std::shared_ptr<T> NewInstance();
// Releases every default instance (Set frmX = Nothing for all); unloads the
// loaded ones first. Tests call it between cases.
void ReleaseDefaultInstances();
// Releases one default instance.
template <class T>
void ReleaseDefaultInstance();

// The Forms collection, as a snapshot in load order.
std::vector<Form*> LoadedForms();
// The modal stack, bottom first: forms and, as null entries, message boxes.
std::vector<Form*> ModalStack();
// Pushes/pops a message box level on the modal stack (the box service).
void PushModalBox();
void PopModalBox();

namespace Screen {
int MousePointer();
void MousePointer(int v);
Form* ActiveForm();
Control* ActiveControl();
} // namespace Screen

namespace App {
std::string Title();
void Title(std::string v);
std::string HelpFile();
void HelpFile(std::string v);
} // namespace App

// Queues keystrokes for the active form, served at the next pump ("{TAB}",
// "{HOME}+{END}", "{Down}", "{F1}", "~", "+x", "^x", plain text). Raises 5
// for a key name it does not know.
void SendKeys(const std::string& keys);

// Beep, MessageBeep(type) and DosBeep(freq, ms) are recorded in the
// transcript; DosBeep is the same record with frequency and duration.
void Beep();
bool MessageBeep(unsigned type);
bool DosBeep(unsigned frequency, unsigned durationMs);

// A help request (F1 or a message box's Help button): file and topic.
struct HelpCall {
    std::string file;
    int topic = 0;
};
// Records the request and calls the help hook, if one is set.
void ShowHelp(const std::string& file, int topic);
std::vector<HelpCall> HelpCalls();
void SetHelpHook(std::function<void(const HelpCall&)> hook);

// Releases the default instances and resets the modal stack, Screen, App
// and the help record to a fresh process's (test support).
void ResetUiState();

// Clipboard.Clear: there is no clipboard here; nothing happens.
namespace Clipboard {
inline void Clear() {}
} // namespace Clipboard

// --- instance registry (template support) ----------------------------------
namespace detail {
std::shared_ptr<Form> FindDefault(std::type_index type);
void StoreDefault(std::type_index type, std::shared_ptr<Form> form);
void DropDefault(std::type_index type);
} // namespace detail

template <class T>
T& DefaultInstance() {
    auto f = detail::FindDefault(typeid(T));
    if (!f) {
        f = std::make_shared<T>();
        detail::StoreDefault(typeid(T), f);
        f->Initialize();
    }
    return static_cast<T&>(*f);
}

template <class T>
std::shared_ptr<T> NewInstance() {
    auto f = std::make_shared<T>();
    f->Initialize();
    return f;
}

template <class T>
void ReleaseDefaultInstance() {
    auto f = detail::FindDefault(typeid(T));
    if (f && f->IsLoaded()) f->UnloadForm(vbFormCode);
    detail::DropDefault(typeid(T));
}

} // namespace vx::forms
