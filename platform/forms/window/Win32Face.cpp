// Win32Face.cpp - the Win32 face of the window core in real windows. Every
// shown top-level window of the face (dialogs from templates, message
// dialogs, the servers' windows) is an X window over its outer rectangle in
// pixels; the face draws its frame and caption bar, then the window and each
// visible child from their display lists (the built-in controls draw
// themselves into theirs), the focused control with a focus rectangle and a
// disabled control's text greyed. The mirror follows the face's change
// notifications: whatever thread changes a window asks the UI thread for a
// repaint, and the UI thread's paint step brings the windows up to date.
//
// Input: a press on a control and a key become the Win32 operator's actions
// (WinOperator.h), posted to the thread that owns the window and run there;
// an action the model refuses (disabled, hidden, behind a modal dialog or a
// message box) is dropped. A press on a list box clicks the entry under it
// (a second press in a row double-clicks it); a press elsewhere in a control
// clicks the control. Keys go to the foreground window of the face, as the
// dialog manager takes them there.
//
// Bitmaps and icons of a display list carry only their resource number and
// size (resources hold no pixels), so nothing is drawn for them.
#include "platform/forms/Gdi.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/Metrics.h"
#include "platform/forms/Operator.h"
#include "platform/forms/WinInternal.h"
#include "platform/forms/WinOperator.h"
#include "platform/forms/Window.h"
#include "platform/forms/window/Backend.h"
#include "platform/forms/window/Core.h"
#include "platform/forms/window/Painter.h"
#include "platform/forms/window/Text.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vx::forms::window {

namespace {

using namespace vx::forms::win32;

// One window of the face as the UI thread last read it.
struct Node {
    HWND hwnd = 0;
    std::string kind;           // the class name, lower case
    DWORD style = 0;
    int id = 0;
    RECT outer;                 // in the top-level window's drawing area
    RECT frame;                 // the non-client edges: left, top, right, bottom
    bool modal = false;
    int listTop = 0, itemHeight = 16, itemCount = 0;
    std::string text;           // Windows-1252
    std::vector<DrawOp> ops;
    std::vector<Node> children; // in creation order: the last is on top

    bool Shown() const { return (style & WS_VISIBLE) != 0; }
    bool Enabled() const { return (style & WS_DISABLED) == 0; }
    int ClientX() const { return outer.left + frame.left; }
    int ClientY() const { return outer.top + frame.top; }
    int ClientW() const { return std::max<int>(0, outer.right - outer.left - frame.left - frame.right); }
    int ClientH() const { return std::max<int>(0, outer.bottom - outer.top - frame.top - frame.bottom); }
};

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Reads `hwnd` and its children; `x`, `y` is where its parent's client area
// starts in the top-level window (the top-level window itself sits at 0, 0).
Node Read(HWND hwnd, int x, int y, bool topLevel) {
    Node n;
    n.hwnd = hwnd;
    auto w = detail::Find(hwnd);
    if (!w) return n;
    RECT rect;
    bool dialog = false;
    {
        std::lock_guard lock(detail::Mutex());
        n.kind = Lower(w->cls->name);
        n.style = w->style;
        n.id = w->id;
        rect = w->rect;
        dialog = w->dialog;
        n.modal = w->modal;
        n.listTop = w->list.top;
        n.itemHeight = std::max(1, w->list.itemHeight);
        n.itemCount = static_cast<int>(w->list.items.size());
    }
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    n.outer = topLevel ? RECT{0, 0, width, height} : RECT{x + rect.left, y + rect.top, x + rect.right, y + rect.bottom};
    n.frame = detail::FrameOf(n.style, dialog);
    n.text = detail::Text(hwnd);
    n.ops = DisplayList(hwnd);
    for (const auto& child : detail::Children(hwnd)) n.children.push_back(Read(child->hwnd, n.ClientX(), n.ClientY(), false));
    return n;
}

// A system colour (COLOR_*) as FLTK's.
unsigned SystemColour(int index) { return ToFlColor(static_cast<std::int32_t>(0x80000000u | static_cast<unsigned>(index))); }

constexpr int kColorWindowFrame = 6;
constexpr int kColorGrayText = 17;

unsigned Colour(COLORREF c) {
    return fl_rgb_color(static_cast<uchar>(c & 0xFF), static_cast<uchar>((c >> 8) & 0xFF),
                        static_cast<uchar>((c >> 16) & 0xFF));
}

// A display list's font, "Tahoma -13 700": the face, then the height in
// pixels, then the weight.
FontChoice OpFont(const std::string& font) {
    const std::size_t weightAt = font.rfind(' ');
    const std::size_t heightAt = weightAt == std::string::npos || weightAt == 0 ? std::string::npos : font.rfind(' ', weightAt - 1);
    int pixels = 16;
    bool bold = false;
    std::string face = font;
    if (heightAt != std::string::npos) {
        face = font.substr(0, heightAt);
        pixels = std::abs(std::atoi(font.c_str() + heightAt + 1));
        bold = std::atoi(font.c_str() + weightAt + 1) >= FW_BOLD;
    }
    if (pixels == 0) pixels = 16;
    return ChooseFont(face, pixels * 72.0 / metrics::kDpi, bold);
}

// What a piece of text shows: without its "&" marks when they mark.
std::string Shown(const std::string& cp1252, bool prefix) { return ToUtf8(prefix ? ParseCaption(cp1252).text : cp1252); }

// One piece of a text at x, centred on a line `height` high from `top`;
// with the "&" rule its marked character is underlined.
void DrawPiece(const std::string& cp1252, int x, int top, int height, bool prefix) {
    const int baseline = top + (height - fl_height()) / 2 + fl_height() - fl_descent();
    const std::string utf8 = Shown(cp1252, prefix);
    fl_draw(utf8.c_str(), static_cast<int>(utf8.size()), x, baseline);
    if (!prefix) return;
    const ParsedCaption parsed = ParseCaption(cp1252);
    if (parsed.underline < 0) return;
    const std::string before = ToUtf8(parsed.text.substr(0, static_cast<std::size_t>(parsed.underline)));
    const std::string marked = ToUtf8(parsed.text.substr(static_cast<std::size_t>(parsed.underline), 1));
    const int from = x + static_cast<int>(fl_width(before.c_str(), static_cast<int>(before.size())));
    const int width = static_cast<int>(fl_width(marked.c_str(), static_cast<int>(marked.size())));
    fl_xyline(from, baseline + 1, from + std::max(1, width) - 1);
}

void DrawOne(const DrawOp& op, int ox, int oy, bool enabled) {
    const RECT& r = op.rect;
    if (op.op == "fill") {
        if (op.hollow) return;
        fl_color(Colour(op.colour));
        fl_rectf(ox + r.left, oy + r.top, r.right - r.left, r.bottom - r.top);
    } else if (op.op == "rectangle") {
        const int w = r.right - r.left, h = r.bottom - r.top;
        if (!op.hollow && w > 2 && h > 2) {
            fl_color(Colour(op.fillColour));
            fl_rectf(ox + r.left + 1, oy + r.top + 1, w - 2, h - 2);
        }
        fl_color(Colour(op.colour));
        if (w > 0 && h > 0) fl_rect(ox + r.left, oy + r.top, w, h);
    } else if (op.op == "line") {
        fl_color(Colour(op.colour));
        fl_line(ox + r.left, oy + r.top, ox + r.right, oy + r.bottom);
    } else if (op.op == "text") {
        // The pieces between tabs, each with the room the fixed metrics gave it.
        struct Piece {
            std::string text;
            int at = 0, room = 0;
        };
        std::vector<Piece> pieces;
        std::size_t start = 0;
        for (std::size_t n = 0;; ++n) {
            const std::size_t tab = op.text.find('\t', start);
            const int at = n == 0 || n > op.pieces.size() ? 0 : op.pieces[n - 1];
            const int end = n < op.pieces.size() ? op.pieces[n] : r.right - r.left;
            pieces.push_back({op.text.substr(start, tab == std::string::npos ? std::string::npos : tab - start), at, end - at});
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        // A screen font wider than the fixed metrics is drawn smaller, so the
        // text keeps to the place its window laid it out in.
        FontChoice font = OpFont(op.font);
        fl_font(font.face, font.pixels);
        double scale = 1.0;
        for (const Piece& p : pieces) {
            const std::string shown = Shown(p.text, op.prefix);
            const double width = fl_width(shown.c_str(), static_cast<int>(shown.size()));
            if (width > p.room && p.room > 0) scale = std::min(scale, p.room / width);
        }
        if (scale < 1.0) fl_font(font.face, std::max(1, static_cast<int>(font.pixels * scale)));
        fl_color(enabled ? Colour(op.colour) : SystemColour(kColorGrayText));
        for (const Piece& p : pieces) DrawPiece(p.text, ox + r.left + p.at, oy + r.top, r.bottom - r.top, op.prefix);
    }
}

void DrawNode(const Node& n, HWND focus, bool topLevel) {
    if (!topLevel && n.frame.left > 0) {
        // A child's border: one dark line.
        fl_color(SystemColour(kColorWindowFrame));
        for (int i = 0; i < n.frame.left; ++i) {
            fl_rect(n.outer.left + i, n.outer.top + i, n.outer.right - n.outer.left - 2 * i, n.outer.bottom - n.outer.top - 2 * i);
        }
    }
    fl_push_clip(n.ClientX(), n.ClientY(), n.ClientW(), n.ClientH());
    for (const DrawOp& op : n.ops) DrawOne(op, n.ClientX(), n.ClientY(), n.Enabled());
    for (const Node& child : n.children) {
        if (child.Shown()) DrawNode(child, focus, false);
    }
    if (!topLevel && n.hwnd == focus && n.ClientW() > 4 && n.ClientH() > 4) {
        fl_color(FL_BLACK);
        fl_line_style(FL_DOT);
        fl_rect(n.ClientX() + 2, n.ClientY() + 2, n.ClientW() - 4, n.ClientH() - 4);
        fl_line_style(0);
    }
    fl_pop_clip();
}

// The shown child deepest under (x, y), the last made first; null when the
// point is on the window itself.
const Node* ChildAt(const Node& n, int x, int y, const Node** parent) {
    for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) {
        const Node& c = *it;
        if (!c.Shown() || x < c.outer.left || y < c.outer.top || x >= c.outer.right || y >= c.outer.bottom) continue;
        if (const Node* inner = ChildAt(c, x, y, parent)) return inner;
        *parent = &n;
        return &c;
    }
    return nullptr;
}

// Runs `action` on the thread that owns `window`; the model's refusal drops it.
void PostToOwner(HWND window, std::function<void()> action) {
    auto owner = vx::forms::WindowOwner(window);
    if (!owner) return;
    owner->PostInput(window, [action = std::move(action)] {
        try {
            action();
        } catch (const OperatorError&) {
            // A press or key the model refuses does nothing, as on a dead spot.
        }
    });
}

class Win32Window;

class Face final : public Win32ViewListener {
public:
    static Face& Get() {
        static Face* face = new Face;   // lives as long as the process: any thread may tell it of a change
        return *face;
    }

    void Start();
    void WindowChanged(HWND, std::string_view) override {
        if (ui_) ui_->Invalidate(painter_);
    }
    void Sync();
    void Tree(std::vector<WindowInfo>& out) const;

    void Press(const Node& top, int x, int y, bool twice);
    void Key(HWND receiver, const KeyInput& key);

private:
    Face() = default;
    void Restack();

    std::shared_ptr<ThreadQueue> ui_;
    Hwnd painter_ = 0;                                   // the core window whose paint step syncs
    std::map<HWND, std::unique_ptr<Win32Window>> windows_;
    std::vector<HWND> order_;                            // bottom first
    HWND foreground_ = 0;
    unsigned long focused_ = 0;                          // the X window given the keyboard
};

std::string NameOf(const Node& n) { return n.text.empty() ? "win32 " + std::to_string(n.hwnd) : ToUtf8(n.text); }

class Win32Window : public Fl_Window {
public:
    explicit Win32Window(const RECT& screen) : Fl_Window(screen.left, screen.top, 1, 1) {
        end();
        // The face draws the frame itself; a window manager adds none.
        border(0);
        callback([](Fl_Widget*, void*) {});   // a window manager's close request does nothing
    }

    void Update(Node node, const RECT& screen, HWND focus, bool active) {
        node_ = std::move(node);
        screen_ = screen;
        focus_ = focus;
        active_ = active;
        const int w = std::max<int>(1, screen.right - screen.left), h = std::max<int>(1, screen.bottom - screen.top);
        if (x() != screen.left || y() != screen.top || this->w() != w || this->h() != h) resize(screen.left, screen.top, w, h);
        const std::string title = NameOf(node_);
        if (title != title_) {
            title_ = title;
            copy_label(title_.c_str());
        }
        redraw();
    }

    const Node& node() const { return node_; }
    const RECT& screen() const { return screen_; }
    HWND focus() const { return focus_; }
    bool active() const { return active_; }

    void draw() override {
        const int w = this->w(), h = this->h();
        const RECT& f = node_.frame;
        if (f.left == metrics::kBorderPixels && f.top == metrics::kBorderPixels + metrics::kCaptionPixels) {
            DrawWindowFrame(w, h, node_.text, active_, false);
        } else {
            fl_color(SystemColour(COLOR_BTNFACE));
            fl_rectf(0, 0, w, h);
            if (f.left >= 2) {
                DrawEdge(Box{0, 0, w, h}, true);
            } else if (f.left == 1) {
                fl_color(SystemColour(kColorWindowFrame));
                fl_rect(0, 0, w, h);
            }
        }
        DrawNode(node_, focus_, true);
    }

    int handle(int event) override {
        switch (event) {
        case FL_PUSH:
            Face::Get().Press(node_, Fl::event_x(), Fl::event_y(), Fl::event_clicks() > 0);
            return 1;
        case FL_KEYBOARD:
            Face::Get().Key(node_.hwnd, KeyInputFor(Fl::event_key(), Fl::event_state(), Fl::event_text()));
            return 1;
        default:
            // FLTK moves no focus and runs no shortcut of its own.
            return TakenByTheFace(event) ? 1 : Fl_Window::handle(event);
        }
    }

private:
    Node node_;
    RECT screen_;
    HWND focus_ = 0;
    bool active_ = false;
    std::string title_;
};

void Face::Start() {
    if (ui_) return;
    painter_ = CreateCoreWindow("VxWin32Face", "", 0, [this](const Msg& m) -> LResult {
        if (m.message == WM_PAINT) Sync();
        return 0;
    });
    ui_ = ThreadQueue::Current().Shared();
    SetWin32ViewListener(this);
    Sync();
}

void Face::Sync() {
    std::map<HWND, RECT> shown;
    for (HWND h : detail::TopLevelWindows()) {
        RECT r;
        if (IsWindowVisible(h) && GetWindowRect(h, &r) && r.right > r.left && r.bottom > r.top) shown[h] = r;
    }
    for (auto it = windows_.begin(); it != windows_.end();) {
        if (shown.count(it->first)) {
            ++it;
            continue;
        }
        it->second->hide();
        std::erase(order_, it->first);
        it = windows_.erase(it);
    }
    const HWND foreground = GetForegroundWindow();
    bool restack = false;
    for (const auto& [h, screen] : shown) {
        auto& window = windows_[h];
        if (!window) {
            window = std::make_unique<Win32Window>(screen);
            order_.push_back(h);
            restack = true;
        }
        window->Update(Read(h, 0, 0, true), screen, FocusOf(h), h == foreground);
    }
    if (foreground != foreground_ && windows_.count(foreground)) {
        // The window the model activates comes to the top.
        std::erase(order_, foreground);
        order_.push_back(foreground);
        restack = true;
    }
    foreground_ = foreground;
    // Topmost windows stay above the others, each group in its own order.
    std::vector<HWND> order = order_;
    std::stable_partition(order.begin(), order.end(),
                          [](HWND h) { return !(GetWindowLongPtr(h, GWL_EXSTYLE) & WS_EX_TOPMOST); });
    if (order != order_) {
        order_ = std::move(order);
        restack = true;
    }
    if (restack) Restack();
    Fl::flush();
    // A round trip to the server (a restack) may have read events the
    // connection's descriptor no longer shows.
    FormsFace::Get().ServeQueuedEvents();
}

void Face::Restack() {
    for (HWND h : order_) windows_[h]->show();   // shows, or raises a shown window
    auto it = windows_.find(foreground_);
    if (it == windows_.end() || !it->second->shown()) return;
    const unsigned long xid = fl_xid(it->second.get());
    if (xid == focused_) return;
    focused_ = xid;
    XSetInputFocus(fl_display, xid, RevertToParent, CurrentTime);
}

void Face::Press(const Node& top, int x, int y, bool twice) {
    const Node* parent = nullptr;
    const Node* target = ChildAt(top, x, y, &parent);
    if (!target || !parent || target->id == 0) return;
    const HWND dialog = parent->hwnd, topHwnd = top.hwnd;
    const int id = target->id;
    std::function<void()> action;
    if (target->kind == "listbox") {
        const int index = target->listTop + (y - target->ClientY()) / target->itemHeight;
        if (y < target->ClientY() || index >= target->itemCount) return;
        action = [dialog, id, index, twice] {
            twice ? act::DoubleClickItem(dialog, id, index) : act::ClickEntry(dialog, id, index);
        };
    } else {
        action = [dialog, id] { act::ClickItem(dialog, id); };
    }
    PostToOwner(target->hwnd, [topHwnd, action = std::move(action)] {
        // Under a modal dialog the whole window refuses the mouse.
        if (IsWindowEnabled(topHwnd)) action();
    });
}

void Face::Key(HWND receiver, const KeyInput& key) {
    const HWND dialog = windows_.count(foreground_) ? foreground_ : receiver;
    if (key.kind == KeyInput::Kind::Key) {
        PostToOwner(dialog, [dialog, name = key.value] { act::PressDialogKey(dialog, name); });
    } else if (key.kind == KeyInput::Kind::Text) {
        for (char c : key.value) {
            const std::string name = c == ' ' ? "Space" : std::string(1, c);
            PostToOwner(dialog, [dialog, name] { act::PressDialogKey(dialog, name); });
        }
    }
}

void AddWidgets(const Node& n, const std::string& prefix, int sx, int sy, bool parentShown, HWND focus,
                std::vector<WidgetInfo>& out) {
    for (const Node& c : n.children) {
        const std::string path = prefix.empty() ? std::to_string(c.id) : prefix + "." + std::to_string(c.id);
        const bool shown = parentShown && c.Shown();
        out.push_back(WidgetInfo{path, c.kind, ToUtf8(c.text), sx + c.outer.left, sy + c.outer.top,
                                 static_cast<int>(c.outer.right - c.outer.left), static_cast<int>(c.outer.bottom - c.outer.top),
                                 c.Enabled(), shown, c.hwnd == focus});
        AddWidgets(c, path, sx, sy, shown, focus, out);
    }
}

void Face::Tree(std::vector<WindowInfo>& out) const {
    for (HWND h : order_) {
        Win32Window& w = *windows_.at(h);
        const Node& n = w.node();
        const RECT& s = w.screen();
        WindowInfo info{NameOf(n), "win32", static_cast<int>(s.left), static_cast<int>(s.top),
                        static_cast<int>(s.right - s.left), static_cast<int>(s.bottom - s.top),
                        w.shown() ? StackIndex(fl_xid(&w)) : -1, w.active(), n.modal, {}};
        AddWidgets(n, "", s.left, s.top, true, w.focus(), info.widgets);
        out.push_back(std::move(info));
    }
    if (ui_) FormsFace::Get().ServeQueuedEvents();
}

[[maybe_unused]] const bool kRegistered = [] {
    RegisterFace("win32", [] { Face::Get().Start(); });
    RegisterTreeSource([](std::vector<WindowInfo>& out) { Face::Get().Tree(out); });
    return true;
}();

} // namespace

} // namespace vx::forms::window
