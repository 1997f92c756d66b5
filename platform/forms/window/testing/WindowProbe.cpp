// WindowProbe.cpp - the probe's client (see the header).
#include "platform/forms/window/testing/WindowProbe.h"

#include "platform/forms/Operator.h"

#include <stdexcept>

namespace vx::forms::window::testing {

namespace {

// Every refusal leaves through here as an OperatorError. Being noreturn, it lets Flag end in a
// call to it without a return value.
[[noreturn]] void Fail(const std::string& text) { throw OperatorError("window probe: " + text); }

// The whole field has to be the number: "12px" converts to 12 but uses 2 of its 4 characters, so
// it is refused.
int Number(const std::string& field, const char* what) {
    std::size_t used = 0;
    int value = 0;
    try {
        value = std::stoi(field, &used);
    } catch (const std::logic_error&) {
        // Both exceptions of stoi, no digits and out of range, are logic errors. Zero used
        // characters makes the check below refuse the field, with the empty field tested apart
        // because its size is zero too.
        used = 0;
    }
    if (field.empty() || used != field.size()) Fail(std::string("the tree's ") + what + " is \"" + field + "\", not a number");
    return value;
}

bool Flag(const std::string& field, const char* what) {
    if (field == "1") return true;
    if (field == "0") return false;
    Fail(std::string("the tree's ") + what + " is \"" + field + "\", not 1 or 0");
}

} // namespace

// The pointer leads into this window's own list, so it holds only while the window lives and its
// widgets are left unchanged. An unknown path gives null.
const ShownWidget* ShownWindow::Widget(const std::string& path) const {
    for (const ShownWidget& w : widgets) {
        if (w.path == path) return &w;
    }
    return nullptr;
}

WindowProbe::WindowProbe(const std::filesystem::path& socket)
    : client_(std::make_unique<forms::testing::OperatorClient>(socket)) {}

// Turns the flat list of records into windows with their widgets. Nothing is returned from a reply
// that is malformed in part, since the first bad record throws.
std::vector<ShownWindow> WindowProbe::Tree() {
    const auto reply = client_->Request("tree");
    if (!reply.ok) Fail("tree refused: " + reply.text);
    std::vector<ShownWindow> tree;
    for (const auto& f : forms::testing::ListRecords(reply.text)) {
        const std::string type = f.empty() ? std::string() : f[0];
        // The count includes the type itself, so a window is "window" plus nine fields. A record
        // of another length falls through to the refusal below, as does an empty one.
        if (type == "window" && f.size() == 10) {
            ShownWindow w;
            w.name = f[1];
            w.kind = f[2];
            w.x = Number(f[3], "window x");
            w.y = Number(f[4], "window y");
            w.w = Number(f[5], "window width");
            w.h = Number(f[6], "window height");
            w.stack = Number(f[7], "stack place");
            w.active = Flag(f[8], "active flag");
            w.modal = Flag(f[9], "modal flag");
            tree.push_back(std::move(w));
        } else if (type == "widget" && f.size() == 11) {
            // A widget record does not name its window as a field of its own: it belongs to the
            // last window record before it, so the order of the records matters.
            if (tree.empty()) Fail("the tree names the widget " + f[1] + " before any window");
            ShownWidget w;
            w.path = f[1];
            w.kind = f[2];
            w.label = f[3];
            w.x = Number(f[4], "widget x");
            w.y = Number(f[5], "widget y");
            w.w = Number(f[6], "widget width");
            w.h = Number(f[7], "widget height");
            w.enabled = Flag(f[8], "enabled flag");
            w.visible = Flag(f[9], "visible flag");
            w.focus = Flag(f[10], "focus flag");
            tree.back().widgets.push_back(std::move(w));
        } else {
            Fail("a tree record of type \"" + type + "\" has " + std::to_string(f.size()) + " fields");
        }
    }
    return tree;
}

// Answers a copy, which stays usable after the tree is gone.
std::optional<ShownWindow> WindowProbe::Find(const std::vector<ShownWindow>& tree, const std::string& name) {
    for (const ShownWindow& w : tree) {
        if (w.name == name) return w;
    }
    return std::nullopt;
}

void WindowProbe::Shot(const std::string& pathInRoot, const std::string& window) {
    // With a window the request reads "shot shots/a.png frmA"; without one the third word is left
    // out.
    const auto reply = client_->Request("shot " + pathInRoot + (window.empty() ? "" : " " + window));
    if (!reply.ok) Fail("shot " + pathInRoot + " refused: " + reply.text);
}

} // namespace vx::forms::window::testing
