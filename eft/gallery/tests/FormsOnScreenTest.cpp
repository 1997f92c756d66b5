// FormsOnScreenTest.cpp - every window a person meets, opened in real
// windows on a virtual screen (vx_form_gallery), laid out so that it can be
// read: each shown control lies inside its window's client area, and no two
// shown controls cover each other (a frame, tab control or border shape and
// what lies inside it aside; a control's parts, such as toolbar buttons and
// grid cells, lie inside it). A screenshot of each window in each of its
// screens stays in the test's artefacts folder for a person to look at.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/com/ModuleLoader.h"
#include "platform/files/SystemRoot.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/window/testing/VirtualScreenTest.h"
#include "platform/registry/RegistryValues.h"

namespace vx::eft {
namespace {

using forms::window::testing::ShownWidget;
using forms::window::testing::ShownWindow;
using forms::window::testing::WindowProbe;

// The kinds that hold other controls or frame them.
const std::set<std::string>& Holders() {
    static const std::set<std::string> kinds{"Frame", "PictureBox", "TabControl", "Elastic", "Shape"};
    return kinds;
}

bool Inside(const ShownWidget& inner, int x, int y, int w, int h) {
    return inner.x >= x && inner.y >= y && inner.x + inner.w <= x + w && inner.y + inner.h <= y + h;
}

bool Covers(const ShownWidget& a, const ShownWidget& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// A part of a control ("frmMain.tbarApplication.button(Exit)") names the
// control's path and one more piece.
bool IsPartOf(const ShownWidget& part, const ShownWidget& control) {
    return part.path.size() > control.path.size() && part.path.compare(0, control.path.size(), control.path) == 0 &&
           part.path[control.path.size()] == '.';
}

bool IsPart(const ShownWindow& window, const ShownWidget& widget) {
    return std::any_of(window.widgets.begin(), window.widgets.end(),
                       [&](const ShownWidget& w) { return &w != &widget && IsPartOf(widget, w); });
}

bool Same(const ShownWindow& a, const ShownWindow& b) {
    if (a.x != b.x || a.y != b.y || a.w != b.w || a.h != b.h || a.widgets.size() != b.widgets.size()) return false;
    for (std::size_t i = 0; i < a.widgets.size(); ++i) {
        const ShownWidget& p = a.widgets[i];
        const ShownWidget& q = b.widgets[i];
        if (p.path != q.path || p.label != q.label || p.x != q.x || p.y != q.y || p.w != q.w || p.h != q.h ||
            p.visible != q.visible)
            return false;
    }
    return true;
}

std::string Describe(const ShownWidget& w) {
    std::ostringstream text;
    text << w.path << " (" << w.x << "," << w.y << " " << w.w << "x" << w.h << ")";
    return text.str();
}

// What a person would see wrong in `window`, one line each.
std::vector<std::string> LayoutFaults(const ShownWindow& window) {
    std::vector<std::string> faults;
    const int left = window.x + 4, top = window.y + 27, width = window.w - 8, height = window.h - 31;
    std::vector<const ShownWidget*> shown;
    for (const ShownWidget& w : window.widgets) {
        if (!w.visible || w.w <= 0 || w.h <= 0) continue;
        // A control's parts lie where its kind draws them, clipped to it.
        if (IsPart(window, w)) continue;
        if (!Inside(w, left, top, width, height)) faults.push_back(Describe(w) + " reaches outside the window");
        shown.push_back(&w);
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const ShownWidget& a = *shown[i];
            const ShownWidget& b = *shown[j];
            if (!Covers(a, b)) continue;
            const bool held = (Holders().count(a.kind) && Inside(b, a.x, a.y, a.w, a.h)) ||
                              (Holders().count(b.kind) && Inside(a, b.x, b.y, b.w, b.h));
            if (!held) faults.push_back(Describe(a) + " covers " + Describe(b));
        }
    }
    return faults;
}

// What some screens must show, or not, beyond their layout: a screen shows
// only its own frame's controls; a toolbar button whose picture the build
// does not ship names its key.
struct Expected {
    const char* entry;
    const char* path;
    bool shown;
    const char* label;   // null: any
};
const Expected kExpected[] = {
    {"us-keyboard/swipe", "frmUSKeyboardMSR.lblSwipe", true, "Please Swipe Card ..."},
    {"us-keyboard/swipe", "frmUSKeyboardMSR.txtPAN", false, nullptr},
    {"us-keyboard/manual", "frmUSKeyboardMSR.lblSwipe", false, nullptr},
    {"us-pccharge/finalising", "frmUSPCChargePopup.lblTimeOut1", false, nullptr},
    {"us-pccharge/finalising", "frmUSPCChargePopup.lblApprovalCodeCaption", true, "Approval Code"},
    {"console/main", "frmMain.tbarApplication.button(Connection)", true, "Connection"},
    {"console/main", "frmMain.tbarApplication.button(Exit)", true, "Exit"},
    {"console/main", "frmMain.sbarApplication", true, nullptr},
};

class FormsOnScreenTest : public forms::window::testing::VirtualScreenTest {
protected:
    // The till's sample store with the back office's gateway and its user
    // "manager"/"secret", as the demo seeds it.
    void Seed() {
        const auto seeded = kernel::testing::RunProgram(
            {VX_VXPOS, "--root", Root().string(), "--seed", "classic", "--component",
             "C:\\Program Files\\VeRovuda\\VeRovudaNetGW.dll", "--component",
             "C:\\Program Files\\ZeRIDEvedaveDoviz\\ZeRIDEvedaveDoviz.dll", "--component",
             "C:\\Windows\\System32\\Quillet.OCX", "--component", "C:\\Vivored\\PE\\Vove.ocx", "--component",
             "C:\\Program Files\\Corvane\\Veltra\\Kestrel.exe", "--script", "/dev/null"},
            Artefacts());
        ASSERT_EQ(seeded.exitCode, 0) << seeded.out << seeded.err;
        files::SystemRoot::Open(Root());
        com::AddModuleDirectory(VX_MODULE_DIR);
        com::Call(com::CreateObject("VeRovuda.NetGW"), "AddUser", std::string("manager"), std::string("secret"), 4);
        // The signature pad's driver, which the US configuration windows make.
        for (const char* module : {"C:\\Program Files\\Vx Tender\\PadUsbTransport.dll",
                                   "C:\\Program Files\\Vx Tender\\PadBridge.dll"})
            ASSERT_EQ(com::RegisterServer(module), com::S_OK) << module;
        WritePluginInstallation();
        files::SystemRoot::Close();
    }
    // What an installation of the Spanish payment plug-in leaves on the
    // till: its keys for the shared user and the card host, and its result
    // texts. The popup opens the plug-in's session when it loads.
    static void WritePluginInstallation() {
        const std::string family = "SOFTWARE\\DOVOD\\Vivored\\Plug-in PE";
        const std::pair<const char*, const char*> common[] = {
            {"path_name", "C:\\Vivored\\PE\\"}, {"State", "0"}, {"POS_ID", "00000003"},
            {"Store_ID", "0000000042"}, {"Operator_ID", "00000012"}, {"EnterpriseCode", "12345678"},
            {"Eps_Rn", "000400"}, {"AutoCommit", "False"}};
        const std::pair<const char*, const char*> users[] = {
            {"RunningMode", "CLIENT"}, {"PurchasesTMode", "1"}, {"RefundsTMode", "3"}, {"VoidsTMode", "3"},
            {"TraceLevel", "0"}, {"HotList", "NO"}, {"OldOperation", "7"}, {"Interface_ID", "01"},
            {"Limit_Eps", "999999"}, {"TimeOnLine", "5"}, {"TimeOffLine", "5"}, {"ServerA", "127.0.0.1"},
            {"ServerPortA", "7190"}, {"EnterpriseCode", "12345678"}, {"Operator_ID", "00000012"},
            {"POS_ID", "00000003"}, {"Store_ID", "0000000042"}, {"TrainingMode", "False"}};
        for (const auto& [name, value] : common)
            ASSERT_EQ(registry::WriteText(registry::HKEY_LOCAL_MACHINE, family, name, value), 0) << name;
        for (const auto& [name, value] : users)
            ASSERT_EQ(registry::WriteText(registry::HKEY_LOCAL_MACHINE, family + "\\All Users", name, value), 0)
                << name;
        const std::filesystem::path messages = files::MapPath("C:\\Vivored\\PE\\MSGPE.INI").host;
        std::filesystem::create_directories(messages.parent_path());
        std::ofstream(messages, std::ios::binary) << "[Error]\r\n000=OPERACION AUTORIZADA\r\n";
    }
    // The gallery's lines of standard output so far.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::istringstream in(ProgramOutput());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    bool Said(const std::string& line) const {
        const auto lines = Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // The gallery's line that starts with `prefix`, or "".
    std::string LineFrom(const std::string& prefix) const {
        for (const std::string& line : Lines()) {
            if (line.rfind(prefix, 0) == 0) return line;
        }
        return {};
    }
    // The console's login by a person's keys.
    void LogIn() {
        ASSERT_TRUE(Await([&] { return Model().Focus() == "frmLogin.txtUserID"; }, "the focus on the user box"));
        X().Type("manager");
        X().Key("Tab");
        ASSERT_TRUE(Await([&] { return Model().Focus() == "frmLogin.txtPassword"; }, "the focus on the password box"));
        X().Type("secret");
        X().Key("Tab");
        ASSERT_TRUE(Await([&] { return Model().Focus() == "frmLogin.cmdOK"; }, "the focus on OK"));
        X().Key("Space");
    }
    // The window `form` of entry `name` once the back end shows it and its
    // tree has settled: its screenshot kept, what is wrong with it added to
    // `faults`. False when no window shows.
    bool Check(const std::string& name, const std::string& form, std::vector<std::string>& faults) {
        std::optional<ShownWindow> window;
        Await(
            [&] {
                auto now = WindowProbe::Find(Probe().Tree(), form);
                const bool settled = now && window && Same(*now, *window);
                window = now;
                return settled;
            },
            name + " to settle");
        if (!window) {
            faults.push_back(name + ": no window shows");
            return false;
        }
        std::string shot = name;
        std::replace(shot.begin(), shot.end(), '/', '-');
        Shot(shot, form);
        for (const std::string& f : LayoutFaults(*window)) faults.push_back(name + ": " + f);
        for (const Expected& x : kExpected) {
            if (name != x.entry) continue;
            const ShownWidget* w = window->Widget(x.path);
            const bool shown = w && w->visible;
            if (shown != x.shown) faults.push_back(name + ": " + x.path + (x.shown ? " does not show" : " shows"));
            if (shown && x.label && w->label != x.label)
                faults.push_back(name + ": " + x.path + " reads \"" + w->label + "\", not \"" + x.label + "\"");
        }
        return true;
    }
    // A program of its own, started as a person starts it on the till: its
    // window `form` checked as an entry `name`, then its button `close`
    // clicked, which ends the program.
    void WalkProgram(const std::string& name, const std::string& program, const std::string& form,
                     const std::string& close, std::vector<std::string>& faults) {
        Start(program, {}, {std::string("VX_MODULE_PATH=") + VX_MODULE_DIR});
        if (!AwaitWindow(form)) {
            faults.push_back(name + ": did not open: " + ProgramOutput());
            return;
        }
        if (!Check(name, form, faults)) return;
        const auto window = WindowProbe::Find(Probe().Tree(), form);
        const ShownWidget* button = window ? window->Widget(form + "." + close) : nullptr;
        ASSERT_NE(button, nullptr) << form << "." << close;
        X().Click(button->CentreX(), button->CentreY());
        EXPECT_EQ(Program().Wait(), 0) << ProgramOutput();
    }
    // Opens every window of the gallery's `start` in turn, keeps its
    // screenshot and adds what is wrong with it to `faults`.
    void Walk(const std::string& start, std::vector<std::string>& faults) {
        Start(VX_FORM_GALLERY, {"--root", Root().string(), start});
        ASSERT_TRUE(Await([&] { return Said("end"); }, "the gallery's list"));
        struct Listed {
            std::string name, form;
            bool started = false;
        };
        std::vector<Listed> entries;
        for (const std::string& line : Lines()) {
            std::istringstream words(line);
            std::string word, started;
            Listed e;
            if (!(words >> word >> e.name >> e.form) || word != "entry") continue;
            e.started = static_cast<bool>(words >> started) && started == "started";
            entries.push_back(e);
        }
        ASSERT_FALSE(entries.empty());
        for (const Listed& e : entries) {
            if (!e.started) Program().Write("show " + e.name + "\n");
            // A box its opening raised is a fault of its own; Enter answers it.
            int boxes = 0;
            const bool opened = Await(
                [&] {
                    if (const auto open = Model().OpenBox()) {
                        faults.push_back(e.name + ": a box opened: " + open->prompt);
                        if (++boxes > 3) throw std::runtime_error("boxes without end");
                        const auto answered = [&] {
                            std::size_t n = 0;
                            for (const auto& b : Model().Boxes()) n += b.answer != 0;
                            return n;
                        };
                        const std::size_t before = answered();
                        // Its first button (OK) answers it, clicked as a person would.
                        const auto box = WindowProbe::Find(Probe().Tree(), "<box>");
                        const ShownWidget* ok = box ? box->Widget("<box>.OK") : nullptr;
                        if (ok) X().Click(ok->CentreX(), ok->CentreY());
                        else X().Key("Enter");
                        Await([&] { return answered() > before; }, "the box to be answered");
                        return false;
                    }
                    if (e.started) return WindowProbe::Find(Probe().Tree(), e.form).has_value();
                    return Said("shown " + e.name) || !LineFrom("error " + e.name).empty();
                },
                e.name + " to open");
            ASSERT_TRUE(opened);
            if (!e.started && !Said("shown " + e.name)) {
                faults.push_back(e.name + ": did not open: " + LineFrom("error " + e.name));
                continue;
            }
            if (!Check(e.name, e.form, faults)) continue;
            if (e.name == "console/login") LogIn();
        }
        Program().Write("quit\n");
        EXPECT_EQ(Program().Wait(), 0) << ProgramOutput();
    }
};

// One table of windows (the gallery's and the settlement program's), one
// check for all; the screenshots,
// one a window and screen, are in the artefacts folder the test names.
TEST_F(FormsOnScreenTest, EveryWindowShowsEachControlInsideItAndNoneOverAnother) {
    Seed();
    std::cout << "screenshots: " << Artefacts().string() << "\n";
    std::vector<std::string> faults;
    Walk("till", faults);
    Walk("console", faults);
    WalkProgram("settlement/australia-program", VX_AUS_SETTLEMENT, "frmEFTSettlement", "cmdClose", faults);
    std::string listed;
    for (const std::string& f : faults) listed += f + "\n";
    EXPECT_EQ(listed, "");
}

} // namespace
} // namespace vx::eft
