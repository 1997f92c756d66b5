// Core.h - what the forms face of the window back end shares between its
// sources: the face itself (its windows, the loop hook-up, the mirror of the
// model), the form and message-box windows' common drawing, and the rules for
// what of a control shows. Not for other modules.
#pragma once

#include "platform/forms/window/Backend.h"
#include "platform/forms/window/Painter.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Fl_Image;

namespace vx::forms {
class Form;
class Control;
class ThreadQueue;
struct Picture;
}

namespace vx::forms::window {

// System colours the painters use (OLE colours, drawn through ToFlColor).
inline constexpr std::int32_t kWindowColour = static_cast<std::int32_t>(0x80000005u);
inline constexpr std::int32_t kWindowText = static_cast<std::int32_t>(0x80000008u);
inline constexpr std::int32_t kButtonFace = static_cast<std::int32_t>(0x8000000Fu);
inline constexpr std::int32_t kButtonShadow = static_cast<std::int32_t>(0x80000010u);
inline constexpr std::int32_t kButtonText = static_cast<std::int32_t>(0x80000012u);
inline constexpr std::int32_t kHighlight = static_cast<std::int32_t>(0x8000000Du);
inline constexpr std::int32_t kHighlightText = static_cast<std::int32_t>(0x8000000Eu);
inline constexpr std::int32_t kGrayText = static_cast<std::int32_t>(0x80000011u);
inline constexpr std::int32_t kHighlight3d = static_cast<std::int32_t>(0x80000014u);
inline constexpr std::int32_t kDarkShadow3d = static_cast<std::int32_t>(0x80000015u);
inline constexpr std::int32_t kAppWorkspace = static_cast<std::int32_t>(0x8000000Cu);
inline constexpr std::int32_t kMenuColour = static_cast<std::int32_t>(0x80000004u);
inline constexpr std::int32_t kMenuText = static_cast<std::int32_t>(0x80000007u);


class FormWindow;
class MessageBoxWindow;

// The client area's origin inside a top-level window (see Backend.h).
inline constexpr int kClientX = 4;
inline constexpr int kClientY = 4 + 23;

// Runs `action` (an operator action) later on the UI thread; an action the
// model refuses (OperatorError: disabled, hidden, under a modal form) is
// dropped, as a click on a dead spot of the screen is.
void PostAction(std::function<void()> action);

// Whether the face's windows take `event` themselves (focus, pointer moves,
// releases, key releases, shortcuts): FLTK then moves no focus and runs no
// shortcut of its own.
bool TakenByTheFace(int event);

// Whether `control` shows: shown on its form as the model says (ShownOnForm,
// Visibility.h) and drawn by the kind (a control invisible at run time, such
// as a timer, never shows).
bool ShownOnScreen(const Control& control);
// Whether `control` and all its containers are enabled.
bool EnabledOnScreen(const Control& control);
// What the control shows as its label (UTF-8): its caption, else its text
// (masked by a password character), else "".
std::string LabelOf(Control& control);
// The painter that draws `control`: its kind's, else the plain one.
const KindPainter& PainterOf(const Control& control);
// The controls of `form` directly inside `container` (null: the form), in
// the form's order.
std::vector<Control*> ChildrenOf(Form& form, const Control* container);

// The menus' part in a form's geometry, set by the menus' kind: the height of
// a form's menu bar (0: none), which moves the form's controls down, and a
// menu's own box (w 0: not shown). Unset, no form has a bar.
struct MenuLayout {
    int (*barHeight)(const Form& form) = nullptr;
    Box (*place)(const Control& menu) = nullptr;
};
void SetMenuLayout(MenuLayout layout);
const MenuLayout& CurrentMenuLayout();
int MenuBarHeight(const Form& form);

// A view-only pop-up over a form's controls (a combo box's dropped list): the
// form's window draws it after its controls and gives it presses first; a
// press outside it, a key or the form's going closes it. It holds no model
// state: what a press on it means is an operator action.
struct PopUp {
    const Form* form = nullptr;
    Box box;                                                    // window coordinates
    std::function<void(const Box& box)> draw;
    std::function<std::function<void()>(const Box& box, int x, int y)> press;
};
void OpenPopUp(PopUp popUp);   // replaces the one open
void ClosePopUp();
const PopUp* CurrentPopUp();

// The image of a picture (.bmp or .gif, told apart by their header), read
// from the file inside the root and cached until the file changes; null for
// the empty picture or a file that cannot be read.
Fl_Image* PictureImage(const Picture& picture);

// The frame every top-level window of the face draws: a 4-pixel raised
// border, a 23-pixel caption bar (active or not) with `caption`, and a close
// box when `closeBox`; then the client area in the button face colour.
void DrawWindowFrame(int w, int h, const std::string& caption, bool active, bool closeBox);
// The close box's rectangle in a window `w` wide.
Box CloseBoxRect(int w);
// A raised (or pressed) 3-D edge around `box`, as buttons and frames have.
void DrawEdge(const Box& box, bool raised);
// A sunken 2-pixel field edge, as text and list boxes have.
void DrawFieldEdge(const Box& box);

// The forms face: one per process, on the UI thread.
class FormsFace {
public:
    static FormsFace& Get();
    // Opens the face on the calling thread's queue (the display is open).
    void Start();
    bool Started() const { return queue_ != nullptr; }
    ThreadQueue& Queue() const { return *queue_; }
    // Asks for the mirror to be brought up to date at the paint step.
    void Invalidate();
    // Draws every window again at the next paint step.
    void Redraw();
    // Brings the windows up to date with the model and draws what changed.
    void Sync();
    // Serves what the X connection has for FLTK.
    void PumpX();
    // After X round trips (which read events into Xlib's queue, where the
    // connection's descriptor no longer shows them): serves them later.
    void ServeQueuedEvents();
    // A form's window is going (its form unloads).
    void Forget(Form& form);
    // Whether `form` is still loaded (a window never touches a gone form).
    static bool Alive(const Form* form);
    // The probe's view of the face's windows.
    void Tree(std::vector<WindowInfo>& out);
    // The X window of a top-level window by name ("<box>" for the box), 0.
    unsigned long WindowByName(const std::string& name) const;

private:
    FormsFace() = default;
    void Restack();
    void FocusKeyboard();

    std::shared_ptr<ThreadQueue> queue_;
    std::uintptr_t painter_ = 0;              // the core window whose paint step syncs
    std::map<Form*, std::unique_ptr<FormWindow>> windows_;
    std::vector<Form*> order_;                // bottom first
    Form* lastActive_ = nullptr;
    std::unique_ptr<MessageBoxWindow> box_;
    int boxNumber_ = -1;
    unsigned long focused_ = 0;               // the X window given the keyboard
    std::vector<unsigned long> applied_;      // the stacking last given to X, bottom first
};

// Every face's top-level windows, bottom of the stack first.
std::vector<WindowInfo> AllWindows();

// The stacking position of X window `xid` among the screen's top-level
// windows (0 at the bottom), -1 when it is not on the screen.
int StackIndex(unsigned long xid);

} // namespace vx::forms::window
