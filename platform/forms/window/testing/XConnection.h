// XConnection.h - the test's own connection to a virtual screen: sends a
// person's input as real X events (the XTest extension) and samples the
// pixels the screen shows.
//
// Exports: XConnection, Rgb.
//
// Input goes to whatever window lies under the pointer or holds the X
// focus, exactly as a person's would; nothing here knows the program under
// test. Each call returns once the server has taken the events (XSync), not
// once the program handled them: the test waits for the effect it expects.
// Keys are the operator's key names (Keys.h: "Enter", "Esc", "Tab",
// "Shift+Tab", "F1".."F12", the arrows, "Home", "End", "PgUp", "PgDn",
// "Delete", "Backspace", "Space", or one printable character, each with
// "Shift+", "Ctrl+" or "Alt+" in front), typed on the server's US keyboard.
#pragma once

#include <string>
#include <vector>

struct _XDisplay;

namespace vx::forms::window::testing {

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
std::string ToString(const Rgb& c);   // "#rrggbb"

class XConnection {
public:
    // Connects to `display` (":7"). Throws std::runtime_error when it cannot,
    // or when the server lacks the XTest extension.
    explicit XConnection(const std::string& display);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    // Moves the pointer to (x, y) on the screen.
    void Move(int x, int y);
    // Moves there and presses and releases `button` (1-3) `clicks` times.
    void Click(int x, int y, int button = 1, int clicks = 1);
    // Presses and releases the key `name` with its modifiers (see the file
    // comment). Throws std::invalid_argument for a name it does not know or a
    // character the keyboard has no key for.
    void Key(const std::string& name);
    // Types `text` (printable ASCII) key by key, with Shift where the US
    // keyboard needs it.
    void Type(const std::string& text);

    // Whether the server shows a mapped top-level window at (x, y) (a
    // program's window has reached the screen, not only its request).
    bool WindowAt(int x, int y);

    // The colour the screen shows at (x, y).
    Rgb Pixel(int x, int y);
    // The colours of the rectangle at (x, y), `w` x `h`, row by row.
    // Throws std::invalid_argument for a rectangle not on the screen.
    std::vector<Rgb> Pixels(int x, int y, int w, int h);

private:
    void Stroke(unsigned long keysym, bool shift, bool ctrl, bool alt);
    void Sync();

    _XDisplay* display_ = nullptr;
};

} // namespace vx::forms::window::testing
