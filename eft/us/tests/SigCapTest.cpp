// SigCapTest.cpp - the signature pad tests' fixture (see SigCapTest.h).
#include "eft/us/tests/SigCapTest.h"

#include "eft/data/clsEncrypt.h"
#include "eft/data/modSessionStartup.h"
#include "eft/us/clsORLSigCap.h"
#include "pad/PadBridge.h"
#include "platform/com/Creation.h"
#include "platform/com/ModuleLoader.h"
#include "platform/forms/Transcript.h"
#include "platform/vb/Format.h"

namespace vx::eft::testing {

namespace {
// Drives a simulated signature pad for the tests and reads back what was sent to it. Starting the
// pad registers two components and hands over the simulator. The step builders then weave operator
// clicks, one-second waits and pad variable changes into scripts, and the readers pick labels,
// text variables and downloads out of the frames the simulator recorded. Steps hold the pad by
// reference, so it must outlive the run of its script.
constexpr const char* kUsbModule = "C:\\Program Files\\Vx Tender\\PadUsbTransport.dll";
} // namespace

std::unique_ptr<peers::SimulatedPad> StartSimulatedPad(const std::filesystem::path& root) {
    com::AddModuleDirectory(VX_PAD_USB_DIR);
    com::AddModuleDirectory(VX_PAD_BRIDGE_DIR);
    // A function that returns a value cannot use ASSERT, so a failed registration is only recorded
    // and the pad is still returned. Callers therefore check HasFailure() afterwards, as SetUp
    // does.
    EXPECT_EQ(com::RegisterServer(kUsbModule), com::S_OK);
    EXPECT_EQ(com::RegisterServer(pad::bridge::kModulePath), com::S_OK);
    auto pad = std::make_unique<peers::SimulatedPad>(root / "sigpad.sock");
    pad->SetModel(4210);
    pad->SetTextVariable("OWNER", kPadScriptOwner);
    for (const char* label : {"padStart", "padSwipe", "padAuthorising", "padSignature", kPadScriptName})
        pad->AddLabel(label);
    return pad;
}

// The variables change when the step runs, not when the list of steps is built. The values are
// copied into the step, so a caller may pass a temporary map.
forms::Step PadMove(peers::SimulatedPad& pad, std::map<std::string, std::string> values) {
    return forms::step::Call("the pad", [&pad, values] {
        for (const auto& [name, value] : values) pad.SetTextVariable(name, value);
    });
}

std::map<std::string, std::string> PadSwipeValues() {
    return {{"ACCOUNT", "4111111111111111"}, {"EXPDATE", "2512"}, {"FIRSTNAME", "ANN"}, {"LASTNAME", "LEE"},
            {"TRACK2", "4111111111111111=2512101"}};
}

// The explicit lengths 16 and 8 count the bytes. Without the 16, the text would end after its
// first byte, because the second one is zero.
std::string PadSignaturePoints() {
    // x, y with high halves 0xFFFF.
    return std::string("\x10\x00\xFF\xFF\x08\x00\xFF\xFF\x40\x00\xFF\xFF\x20\x00\xFF\xFF", 16) +
           std::string("\x01\x01\xFF\xFF\x01\x01\xFF\x01", 8);
}

std::vector<forms::Step> PadCreditCapture(peers::SimulatedPad& pad, const std::string& points) {
    using forms::step::Click;
    const forms::Step tick = forms::step::Wait(1000);
    // SAVED and SIGPOINTS are set in one step, so the next tick finds both. The signature is
    // accepted only after that tick.
    return {Click("frmUSORLSigCap.cmdOK"), tick, tick, PadMove(pad, PadSwipeValues()), tick,
            PadMove(pad, {{"SAVED", "true"}, {"SIGPOINTS", points}}), tick, Click("frmUSORLSigCap.optVerify(0)"),
            Click("frmUSORLSigCap.cmdOK")};
}

std::vector<forms::Step> PadDebitCapture(peers::SimulatedPad& pad, const std::string& cashBack,
                                         const std::string& pin) {
    using forms::step::Click;
    const forms::Step tick = forms::step::Wait(1000);
    // Card type and cash back are entered before OK starts the capture. Unlike the credit script,
    // this one ends in ticks, with no signature to accept.
    return {Click("frmUSORLSigCap.optCardType(1)"), forms::step::Type("frmUSORLSigCap.txtCashBack", cashBack),
            Click("frmUSORLSigCap.cmdOK"), tick, PadMove(pad, PadSwipeValues()), tick, PadMove(pad, {{"PIN", pin}}),
            tick, tick};
}

std::vector<std::pair<std::string, std::vector<forms::Step>>> PadCancellations(peers::SimulatedPad& pad) {
    using forms::step::Click;
    const forms::Step tick = forms::step::Wait(1000);
    // RESET is put to false before OK and to TRUE a tick later, so the change falls within the
    // running capture.
    return {{"the operator cancels", {Click("frmUSORLSigCap.cmdCancel")}},
            {"the customer cancels on the pad",
             {forms::step::Call("the pad is idle", [&pad] { pad.SetTextVariable("RESET", "false"); }),
              Click("frmUSORLSigCap.cmdOK"), tick, PadMove(pad, {{"RESET", "TRUE"}}), tick}}};
}

void SigCapTest::SetUp() {
    HostSaleTest::SetUp();
    // A fatal failure in the base set-up returns only from that function, so it has to be checked
    // here before going on.
    if (HasFatalFailure()) return;
    pad_ = StartSimulatedPad(root());
    ASSERT_FALSE(HasFailure()) << "the pad's components are not registered";
    // A PC Charge till (its provider objects need only its user name).
    Set("ProgramActivate", "8");
    Set("PCChargeUser", vb::MakeObject<clsEncrypt>()->Code("till7"));
    Set("DeviceType", "2");
    // The add-in starts as a sale's first payment starts it (its log,
    // translation table and message boxes).
    ASSERT_TRUE(InitialiseObject()) << forms::transcript::Text();
}

void SigCapTest::TearDown() {
    // Without this reset the pad would live until the fixture is destroyed, after the base
    // tear-down has run.
    pad_.reset();
    HostSaleTest::TearDown();
}

std::vector<std::pair<std::string, std::string>> SigCapTest::Written() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const peers::PadFrameSeen& f : pad_->Frames()) {
        if (f.isLong || f.command != 0x12 || f.cls != 0x28) continue;
        std::size_t at = 4;
        // Reads one field: a two-byte length, low byte first, then that many characters. With 05
        // 00 at offset 4 it returns the five bytes from 6 and moves on to 11. A field cut short
        // gives an empty text and leaves the offset where it was.
        auto counted = [&] {
            if (f.bytes.size() < at + 2) return std::string();
            const std::size_t n = f.bytes[at] | f.bytes[at + 1] << 8;
            if (f.bytes.size() < at + 2 + n) return std::string();
            std::string text(f.bytes.begin() + static_cast<std::ptrdiff_t>(at + 2),
                             f.bytes.begin() + static_cast<std::ptrdiff_t>(at + 2 + n));
            at += 2 + n;
            return text;
        };
        // The name is read in a statement of its own because C++ does not fix the order in which
        // arguments are evaluated. Two calls inside emplace_back could swap name and text.
        std::string name = counted();
        out.emplace_back(name, counted());
    }
    return out;
}

std::vector<std::string> PadLabels(peers::SimulatedPad& pad) {
    std::vector<std::string> out;
    for (const peers::PadFrameSeen& f : pad.Frames()) {
        // A label has no length field here: its text is everything after the first four bytes.
        if (!f.isLong && f.command == 0x90 && f.cls == 0x14) out.emplace_back(f.bytes.begin() + 4, f.bytes.end());
    }
    return out;
}

bool PadScriptDownloadedSince(peers::SimulatedPad& pad, std::size_t from) {
    // The pad takes a script in long frames; every other command is short.
    const auto frames = pad.Frames();
    // Pass the frame count taken before the action under test; index `from` is then the first new
    // frame. A `from` at or past the end gives false.
    for (std::size_t i = from; i < frames.size(); ++i)
        if (frames[i].isLong) return true;
    return false;
}

std::vector<std::string> SigCapTest::Labels() { return PadLabels(*pad_); }

std::string SigCapTest::LastLabel() {
    const auto labels = Labels();
    return labels.empty() ? std::string() : labels.back();
}

std::string SigCapTest::Money(double value) {
    return vb::FormatCurrency(vb::Variant(vb::Currency::FromDouble(value)));
}

} // namespace vx::eft::testing
