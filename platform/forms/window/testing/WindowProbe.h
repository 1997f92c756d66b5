// WindowProbe.h - the test's side of the window back end's probe
// (VX_WINDOW_PROBE): what the program under test shows, read over the
// probe's socket.
//
// Exports: WindowProbe, ShownWindow, ShownWidget.
//
// The probe speaks the socket operator's line protocol (SocketOperator.h)
// with observations only, so the model's observations (forms, modal stack,
// focus, properties, boxes, transcript, describe) come through the socket
// operator's own client (Model()). Beside them it answers "tree", the
// windows shown and their widgets in screen coordinates, bottom of the
// stack first, and "shot", a PNG of the screen or of one window written
// into the root. Every reply is awaited at most 30 s.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/forms/testing/OperatorClient.h"

namespace vx::forms::window::testing {

// A widget as the back end shows it: path "frmB.cmdOK", kind, label in UTF-8.
struct ShownWidget {
    std::string path, kind, label;
    int x = 0, y = 0, w = 0, h = 0;
    bool enabled = false, visible = false, focus = false;
    int CentreX() const { return x + w / 2; }
    int CentreY() const { return y + h / 2; }
};

// A top-level window: name (the form's, a box's), kind "form", "msgbox" or
// "win32", its outer rectangle, place in the stack (0 at the bottom).
struct ShownWindow {
    std::string name, kind;
    int x = 0, y = 0, w = 0, h = 0;
    int stack = 0;
    bool active = false, modal = false;
    std::vector<ShownWidget> widgets;
    const ShownWidget* Widget(const std::string& path) const;
    int CentreX() const { return x + w / 2; }
    int CentreY() const { return y + h / 2; }
};

class WindowProbe {
public:
    // Connects to the probe listening at `socket` (a host path). Throws
    // OperatorError when nobody listens there.
    explicit WindowProbe(const std::filesystem::path& socket);

    // The model's observations, through the same protocol.
    forms::testing::OperatorClient& Model() { return *client_; }

    // The windows shown, bottom first. Throws OperatorError on a reply that
    // is not a tree.
    std::vector<ShownWindow> Tree();
    // The window `name` of the tree, if it is shown.
    static std::optional<ShownWindow> Find(const std::vector<ShownWindow>& tree, const std::string& name);

    // Has the back end write a PNG of the screen (window empty) or of one
    // window at `pathInRoot`. Throws OperatorError when it refuses.
    void Shot(const std::string& pathInRoot, const std::string& window = {});

private:
    std::unique_ptr<forms::testing::OperatorClient> client_;
};

} // namespace vx::forms::window::testing
