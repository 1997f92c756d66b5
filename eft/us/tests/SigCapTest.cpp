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
constexpr const char* kUsbModule = "C:\\Program Files\\Vx Tender\\PadUsbTransport.dll";
} // namespace

void SigCapTest::SetUp() {
    HostSaleTest::SetUp();
    if (HasFatalFailure()) return;
    com::AddModuleDirectory(VX_PAD_USB_DIR);
    com::AddModuleDirectory(VX_PAD_BRIDGE_DIR);
    ASSERT_EQ(com::RegisterServer(kUsbModule), com::S_OK);
    ASSERT_EQ(com::RegisterServer(pad::bridge::kModulePath), com::S_OK);
    // A PC Charge till (its provider objects need only its user name).
    Set("ProgramActivate", "8");
    Set("PCChargeUser", gobjEncrypt->Code("till7"));
    Set("DeviceType", "2");
    // The add-in starts as a sale's first payment starts it (its log,
    // translation table and message boxes).
    ASSERT_TRUE(InitialiseObject()) << forms::transcript::Text();
    pad_ = std::make_unique<peers::SimulatedPad>(root() / "sigpad.sock");
    pad_->SetModel(4210);
    pad_->SetTextVariable("OWNER", kPadScriptOwner);
    for (const char* label : {"padStart", "padSwipe", "padAuthorising", "padSignature", kPadScriptName})
        pad_->AddLabel(label);
}

void SigCapTest::TearDown() {
    pad_.reset();
    HostSaleTest::TearDown();
}

std::vector<std::pair<std::string, std::string>> SigCapTest::Written() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const peers::PadFrameSeen& f : pad_->Frames()) {
        if (f.isLong || f.command != 0x12 || f.cls != 0x28) continue;
        std::size_t at = 4;
        auto counted = [&] {
            if (f.bytes.size() < at + 2) return std::string();
            const std::size_t n = f.bytes[at] | f.bytes[at + 1] << 8;
            if (f.bytes.size() < at + 2 + n) return std::string();
            std::string text(f.bytes.begin() + static_cast<std::ptrdiff_t>(at + 2),
                             f.bytes.begin() + static_cast<std::ptrdiff_t>(at + 2 + n));
            at += 2 + n;
            return text;
        };
        std::string name = counted();
        out.emplace_back(name, counted());
    }
    return out;
}

std::vector<std::string> SigCapTest::Labels() {
    std::vector<std::string> out;
    for (const peers::PadFrameSeen& f : pad_->Frames()) {
        if (!f.isLong && f.command == 0x90 && f.cls == 0x14) out.emplace_back(f.bytes.begin() + 4, f.bytes.end());
    }
    return out;
}

std::string SigCapTest::LastLabel() {
    const auto labels = Labels();
    return labels.empty() ? std::string() : labels.back();
}

std::string SigCapTest::Money(double value) {
    return vb::FormatCurrency(vb::Variant(vb::Currency::FromDouble(value)));
}

} // namespace vx::eft::testing
