// UKPopupTest.cpp - the UK popup tests' fixture.
#include "eft/uk_screen/tests/UKPopupTest.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "eft/shared/SessionObjects.h"
#include "eft/data/modSessionStartup.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/Operator.h"
#include "platform/forms/Transcript.h"

namespace vx::eft::testing {

// Puts the session globals the popup tests depend on to known values for each test, as they
// outlive a single fixture, and creates the popup only after them. The base SetUp comes first; a
// derived fixture that needs other values sets them after calling this one.
void UKPopupTest::SetUp() {
    ConnectedDatabaseTest::SetUp();
    gLocalSettings.gintProgramActivateValue = cActivateSelvaneFile;
    gstrRegisterMotsValue = "False";
    gstrMotsValue = "False";
    gstrCV2Value = "False";
    gstrAVSValue = "False";
    gstrPCRValue = "False";
    gCardAuth.StartSentinel = ";";
    gCardAuth.EndSentinel = "?";
    gstrDataDirectory = "C:\\Vx\\";
    std::filesystem::create_directories(files::MapPath("C:\\Vx").host);
    gCardAuth.Synchronous = true;
    gCardAuth.PopupModal = false;
    gintMSRType = KeyboardPassThrough;
    gobjLog = vb::MakeObject<clsLog>();
    // The UK start-up makes the card configuration; no stored cards here.
    gobjVxCCConfig = com::CreateObject("EFT.clsVxCCConfig");
    popupRef_ = com::CreateObject(kUKPopupProgId);
    // popupRef_ keeps the object alive and popup_ is a plain pointer into it. The cast gives null
    // when the ProgID makes another class, and the assertion then ends only this function, so
    // derived SetUps check HasFatalFailure.
    popup_ = dynamic_cast<frmUKPopup*>(popupRef_.Get());
    ASSERT_NE(popup_, nullptr) << "EFT.frmUKPopup is not the UK popup";
}

void UKPopupTest::TearDown() {
    // popup_ is still null when SetUp stopped early. A loaded form is unloaded while the reference
    // still holds it.
    if (popup_ && popup_->IsLoaded()) popup_->UnloadForm(forms::vbFormCode);
    popup_ = nullptr;
    popupRef_ = nullptr;
    ConnectedDatabaseTest::TearDown();
}

void UKPopupTest::ShowPopup() { Popup().Show(); }

bool UKPopupTest::CallEntry(const char* entry, vb::Currency amount, const vb::ObjectRef& record,
                            vb::Currency cash) {
    // By-reference arguments need variables to point at. Amounts the entry changes stay in these
    // locals, while changes to the record show through the caller's own reference.
    vb::Variant a(amount), r(record), c(cash);
    return vb::CBool(com::Call(popupRef_, entry, vb::Variant::ByRef(a), vb::Variant::ByRef(r), vb::Variant::ByRef(c)));
}

vb::ObjectRef UKPopupTest::NewRecord() {
    vb::ObjectRef record = com::CreateObject(kOutRecordProgId);
    // The marker lets a test tell whether the entry replaced Pan.
    com::Let(record, "Pan", "KEEP");
    return record;
}

void UKPopupTest::WriteFile(const std::string& path, const std::string& text) {
    const std::filesystem::path host = files::MapPath(path).host;
    std::filesystem::create_directories(host.parent_path());
    // Binary mode keeps CR LF as given, and the temporary stream closes at the end of the
    // statement.
    std::ofstream(host, std::ios::binary) << text;
}

bool UKPopupTest::FileExists(const std::string& path) { return std::filesystem::exists(files::MapPath(path).host); }

void UKPopupTest::TypeInto(forms::Control& box, const std::string& text) {
    forms::act::Type(box, text);
    forms::DoEvents();
}

void UKPopupTest::Press(const std::string& key) {
    forms::act::PressKey(key);
    forms::DoEvents();
}

std::string UKPopupTest::ReadFile(const std::string& path) {
    std::ifstream in(files::MapPath(path).host, std::ios::binary);
    // A file that cannot be opened reads as empty text; FileExists tells the two apart.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> UKPopupTest::Prompts() {
    std::vector<std::string> out;
    for (const forms::BoxRecord& box : forms::transcript::Boxes()) out.push_back(box.prompt);
    return out;
}

} // namespace vx::eft::testing
