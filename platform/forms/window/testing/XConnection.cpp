// XConnection.cpp - real X input and pixel sampling (see the header).
#include "platform/forms/window/testing/XConnection.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <vector>

namespace vx::forms::window::testing {

namespace {

// The key names of Keys.h that are not one character, by their X key.
const std::map<std::string, KeySym>& NamedKeys() {
    static const std::map<std::string, KeySym> keys = [] {
        std::map<std::string, KeySym> k = {
            {"ENTER", XK_Return}, {"RETURN", XK_Return}, {"ESC", XK_Escape}, {"ESCAPE", XK_Escape},
            {"TAB", XK_Tab},      {"UP", XK_Up},         {"DOWN", XK_Down},  {"LEFT", XK_Left},
            {"RIGHT", XK_Right},  {"HOME", XK_Home},     {"END", XK_End},    {"PGUP", XK_Page_Up},
            {"PGDN", XK_Page_Down}, {"DEL", XK_Delete},  {"DELETE", XK_Delete}, {"BS", XK_BackSpace},
            {"BKSP", XK_BackSpace}, {"BACKSPACE", XK_BackSpace}, {"SPACE", XK_space},
        };
        // The keysyms of the function keys are consecutive, so f = 5 gives XK_F1 + 4, which is
        // XK_F5.
        for (int f = 1; f <= 12; ++f) k["F" + std::to_string(f)] = XK_F1 + static_cast<KeySym>(f - 1);
        return k;
    }();
    return keys;
}

// The shift of a colour mask (0xff0000 -> 16) and its width in bits.
int MaskShift(unsigned long mask) {
    int shift = 0;
    // The test for zero ends the loop for an empty mask, which has no lowest bit to find.
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

int Channel(unsigned long pixel, unsigned long mask) {
    // An empty mask would make the divisor below zero.
    if (!mask) return 0;
    const unsigned long value = (pixel & mask) >> MaskShift(mask);
    const unsigned long top = mask >> MaskShift(mask);
    // Scales a channel of any width to 0-255: under the mask 0xf800 the top is 31, so 31 gives 255
    // and 16 gives 131.
    return static_cast<int>(value * 255 / top);
}

} // namespace

std::string ToString(const Rgb& c) {
    // Seven characters and the terminating zero; masking each channel to 8 bits keeps it at two
    // digits.
    char text[8];
    std::snprintf(text, sizeof(text), "#%02x%02x%02x", c.r & 0xff, c.g & 0xff, c.b & 0xff);
    return text;
}

XConnection::XConnection(const std::string& display) {
    display_ = XOpenDisplay(display.c_str());
    if (!display_) throw std::runtime_error("X connection: cannot open the display " + display);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
        // The destructor does not run when a constructor throws, so the display is closed here.
        XCloseDisplay(display_);
        display_ = nullptr;
        throw std::runtime_error("X connection: the display " + display + " lacks the XTest extension");
    }
}

XConnection::~XConnection() {
    if (display_) XCloseDisplay(display_);
}

// Sends what is buffered and waits until the server has processed it. False keeps the events
// already queued for this client.
void XConnection::Sync() { XSync(display_, False); }

void XConnection::Move(int x, int y) {
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
    Sync();
}

// The button is checked before the pointer moves, so a refused call has no effect. With zero
// clicks only the move happens.
void XConnection::Click(int x, int y, int button, int clicks) {
    if (button < 1 || button > 3) throw std::invalid_argument("X connection: no mouse button " + std::to_string(button));
    Move(x, y);
    for (int i = 0; i < clicks; ++i) {
        XTestFakeButtonEvent(display_, static_cast<unsigned>(button), True, CurrentTime);
        XTestFakeButtonEvent(display_, static_cast<unsigned>(button), False, CurrentTime);
    }
    Sync();
}

// Key and Type both end here. The keysym is turned into a key of the server's keyboard, which is
// then pressed and released with its modifiers around it.
void XConnection::Stroke(unsigned long keysym, bool shift, bool ctrl, bool alt) {
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    if (!code) throw std::invalid_argument("X connection: the keyboard has no key for keysym " + std::to_string(keysym));
    // A symbol on the key's second level (capitals, "!") needs Shift.
    if (XkbKeycodeToKeysym(display_, code, 0, 0) != keysym && XkbKeycodeToKeysym(display_, code, 0, 1) == keysym) {
        // For "A" the key's first level is "a" and its second "A", so Shift is added though the
        // caller did not ask for it.
        shift = true;
    }
    std::vector<KeyCode> held;
    if (shift) held.push_back(XKeysymToKeycode(display_, XK_Shift_L));
    if (ctrl) held.push_back(XKeysymToKeycode(display_, XK_Control_L));
    if (alt) held.push_back(XKeysymToKeycode(display_, XK_Alt_L));
    // Modifiers go down before the key and come up after it, in reverse order. One left down would
    // change every later stroke and click.
    for (KeyCode m : held) XTestFakeKeyEvent(display_, m, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    for (auto it = held.rbegin(); it != held.rend(); ++it) XTestFakeKeyEvent(display_, *it, False, CurrentTime);
    Sync();
}

// Strips the modifier prefixes one at a time, in any order and case, then takes the rest as one
// character or a name. "Ctrl+Shift+Tab" leaves "Tab" with both flags set.
void XConnection::Key(const std::string& name) {
    std::string rest = name;
    bool shift = false, ctrl = false, alt = false;
    for (;;) {
        std::string upper;
        // Without a "+" find gives npos, and npos + 1 wraps to 0, so the prefix is empty and the
        // loop ends. "Ctrl++" loses "Ctrl+" first; the "+" left matches no modifier and is typed
        // as a character.
        for (char c : rest.substr(0, rest.find('+') + 1)) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (rest.size() > 1 && upper == "SHIFT+") {
            shift = true;
        } else if (rest.size() > 1 && upper == "CTRL+") {
            ctrl = true;
        } else if (rest.size() > 1 && upper == "ALT+") {
            alt = true;
        } else {
            break;
        }
        rest.erase(0, upper.size());
    }
    if (rest.size() == 1) {
        const unsigned char c = static_cast<unsigned char>(rest[0]);
        // Printable ASCII characters have keysyms equal to their codes, which is why the casts
        // below need no table.
        if (c < 0x20 || c > 0x7e) throw std::invalid_argument("X connection: no key types \"" + name + "\"");
        // Ctrl+C is Ctrl with the letter's own key.
        const KeySym sym = (ctrl || alt) && std::isalpha(c) ? static_cast<KeySym>(std::tolower(c)) : static_cast<KeySym>(c);
        Stroke(sym, shift, ctrl, alt);
        return;
    }
    std::string upper;
    for (char c : rest) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto it = NamedKeys().find(upper);
    // A modifier with nothing behind it, such as "Ctrl+", leaves an empty name and is refused here
    // too.
    if (it == NamedKeys().end()) throw std::invalid_argument("X connection: no key is named \"" + name + "\"");
    Stroke(it->second, shift, ctrl, alt);
}

// Bytes are checked as they are reached, so the characters before a refused one have already been
// typed.
void XConnection::Type(const std::string& text) {
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c > 0x7e) throw std::invalid_argument("X connection: cannot type the byte " + std::to_string(c));
        Stroke(static_cast<KeySym>(c), false, false, false);
    }
}

// Asking the root to translate a point into itself leaves the point as it is; the call serves for
// the child it reports there.
bool XConnection::WindowAt(int x, int y) {
    const Window root = RootWindow(display_, DefaultScreen(display_));
    Window child = None;
    int cx = 0, cy = 0;
    // The child named is one mapped at that point; nothing more is asked of
    // it, since the program may destroy it at any moment.
    return XTranslateCoordinates(display_, root, root, x, y, &cx, &cy, &child) && child != None;
}

// A point off the screen throws, as in Pixels.
Rgb XConnection::Pixel(int x, int y) { return Pixels(x, y, 1, 1).front(); }

std::vector<Rgb> XConnection::Pixels(int x, int y, int w, int h) {
    const int screen = DefaultScreen(display_);
    // Checked before asking the server, because a rectangle outside the root is an X error, which
    // Xlib's default handler answers by ending the process. On a screen 1024 wide, x = 1023 with w
    // = 1 passes and x = 1024 does not.
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > DisplayWidth(display_, screen) ||
        y + h > DisplayHeight(display_, screen)) {
        throw std::invalid_argument("X connection: the rectangle (" + std::to_string(x) + ", " + std::to_string(y) +
                                    ") " + std::to_string(w) + "x" + std::to_string(h) + " is not on the screen");
    }
    // Reading the root rather than a program's window gives what is visible there, whichever
    // window drew it. ZPixmap yields whole pixel values, which the colour masks then split.
    XImage* image = XGetImage(display_, RootWindow(display_, screen), x, y, static_cast<unsigned>(w),
                              static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!image) throw std::runtime_error("X connection: the screen's pixels cannot be read");
    std::vector<Rgb> out;
    out.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            const unsigned long pixel = XGetPixel(image, col, row);
            // The pixel at (col, row) lands at index row * w + col, counted from the rectangle's
            // corner; callers index the result this way.
            out.push_back({Channel(pixel, image->red_mask), Channel(pixel, image->green_mask),
                           Channel(pixel, image->blue_mask)});
        }
    }
    // Frees the pixel data along with the image structure.
    XDestroyImage(image);
    return out;
}

} // namespace vx::forms::window::testing
