// Backend.cpp - starting the window back end, its faces and its tree sources.
#include "platform/forms/window/Backend.h"

#include "platform/forms/Control.h"
#include "platform/forms/Form.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/window/Core.h"
#include "platform/forms/window/Probe.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace vx::forms::window {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::function<void()>>> faces;
    std::vector<std::function<void(std::vector<WindowInfo>&)>> trees;
    std::optional<bool> started;
};

Registry& Reg() {
    static Registry registry;
    return registry;
}

// The model's notifications, heard on the thread that changes the model: the
// windows are brought up to date at that thread's next paint step.
class Mirror : public ViewListener {
public:
    void PropertyChanged(Form&, Control*, std::string_view) override { FormsFace::Get().Invalidate(); }
    void FormStateChanged(Form& form, std::string_view what) override {
        FormsFace& face = FormsFace::Get();
        // A form unloading may be released right after: its window goes now.
        if (what == "Unload" && face.Queue().OnOwnerThread()) face.Forget(form);
        face.Invalidate();
    }
    void BoxStateChanged() override { FormsFace::Get().Invalidate(); }
};

// How long the display's server may take to answer the connection.
std::chrono::milliseconds DisplayWait() {
    if (const char* text = std::getenv("VX_DISPLAY_WAIT"); text && *text) {
        char* end = nullptr;
        const long ms = std::strtol(text, &end, 10);
        if (end && *end == '\0' && ms > 0) return std::chrono::milliseconds(ms);
    }
    return std::chrono::milliseconds(5000);
}

// Opens the display DISPLAY names, waiting at most `limit` for its server's
// answer: the X library's open has no bound of its own, and a server that
// accepts the connection but never answers (hung, stopped, a stale forwarded
// display) would hold the program for ever. The open runs on a thread of its
// own; one that outlasts the limit is left to finish by itself, and closes
// what it opened. Answers the display, or null with `*late` telling whether
// the limit passed (else the display did not open).
Display* OpenDisplayWithin(std::chrono::milliseconds limit, bool* late) {
    struct Opening {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool abandoned = false;
        Display* display = nullptr;
    };
    auto opening = std::make_shared<Opening>();
    *late = false;
    std::thread([opening] {
        Display* display = XOpenDisplay(nullptr);
        std::lock_guard lock(opening->mutex);
        if (opening->abandoned) {
            if (display) XCloseDisplay(display);
            return;
        }
        opening->display = display;
        opening->finished = true;
        opening->done.notify_all();
    }).detach();
    std::unique_lock lock(opening->mutex);
    if (!opening->done.wait_for(lock, limit, [&] { return opening->finished; })) {
        opening->abandoned = true;
        *late = true;
        return nullptr;
    }
    return opening->display;
}

} // namespace

bool StartIfWanted() {
    Registry& r = Reg();
    {
        std::lock_guard lock(r.mutex);
        if (r.started) return *r.started;
        r.started = false;
    }
    const char* op = std::getenv("VX_OPERATOR");
    if (op && *op) return false;
    bool late = false;
    const auto wait = DisplayWait();
    Display* display = OpenDisplayWithin(wait, &late);
    if (late) {
        const char* name = std::getenv("DISPLAY");
        std::fprintf(stderr, "real windows: the display \"%s\" did not answer within %lld ms; going on without windows\n",
                     name ? name : "", static_cast<long long>(wait.count()));
    }
    if (!display) return false;
    // A probe path refused leaves the process as it was.
    try {
        StartProbeFromEnvironment();
    } catch (...) {
        XCloseDisplay(display);
        throw;
    }
    fl_open_display(display);
    // Only the model moves the focus: FLTK draws no focus of its own.
    Fl::visible_focus(0);
    Fl::option(Fl::OPTION_VISIBLE_FOCUS, false);
    Fl::option(Fl::OPTION_DND_TEXT, false);
    FormsFace::Get().Start();
    static Mirror mirror;
    SetViewListener(&mirror);
    std::vector<std::function<void()>> starts;
    {
        std::lock_guard lock(r.mutex);
        r.started = true;
        for (auto& [name, start] : r.faces) starts.push_back(start);
    }
    for (auto& start : starts) start();
    return true;
}

} // namespace vx::forms::window

// The entry forms::StartRealWindowsIfWanted (platform/forms/RealWindows.h)
// looks this module up by.
extern "C" __attribute__((visibility("default"))) bool vx_forms_window_start_if_wanted() {
    return vx::forms::window::StartIfWanted();
}

namespace vx::forms::window {

void RegisterFace(std::string_view name, std::function<void()> start) {
    Registry& r = Reg();
    bool now = false;
    {
        std::lock_guard lock(r.mutex);
        r.faces.emplace_back(std::string(name), start);
        now = r.started.value_or(false);
    }
    // A face registered after the start starts at once.
    if (now) start();
}

void RegisterTreeSource(std::function<void(std::vector<WindowInfo>&)> source) {
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    r.trees.push_back(std::move(source));
}

std::vector<WindowInfo> AllWindows() {
    std::vector<std::function<void(std::vector<WindowInfo>&)>> sources;
    {
        Registry& r = Reg();
        std::lock_guard lock(r.mutex);
        sources = r.trees;
    }
    std::vector<WindowInfo> out;
    // The forms' windows first: other sources may add to them (the parts of complex kinds).
    FormsFace& face = FormsFace::Get();
    if (face.Started()) face.Tree(out);
    for (auto& source : sources) source(out);
    if (face.Started()) face.ServeQueuedEvents();
    std::stable_sort(out.begin(), out.end(), [](const WindowInfo& a, const WindowInfo& b) { return a.stack < b.stack; });
    return out;
}

} // namespace vx::forms::window
