// StandardKindsProgram.cpp - forms_window_kinds: a form of the standard kinds
// a person works by pressing on them, shown on the window back end, for the
// window tests.
//
//   forms_window_kinds
//
// frmKinds holds lstItems (a list box of "First", "Second", "Third"),
// cboType (a drop-down list of "Cash", "Card", "Cheque"), chkPrint (a check
// box), fraOptions with optA (set) and optB, txtAmount (empty) and cmdAsk,
// which opens a Yes/No/Cancel box with Help whose second button is the
// default ("Vx EFT - Question", "Print the receipt?") and writes
// "answer N" into lblAnswer; imgBitmap (an Image) and picGif (a PictureBox)
// show "C:\Vx\red.bmp" and "C:\Vx\blue.gif" when the root holds them. The
// form's close box unloads it; the program ends then. It ends with 3 when there is no display or VX_OPERATOR is set.
#include <cstdio>
#include <filesystem>

#include "platform/files/SystemRoot.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/window/Backend.h"

namespace vx::forms {
namespace {

class frmKinds : public Form {
public:
    frmKinds() : Form("frmKinds") {}
    ListBox lstItems{this, "lstItems"};
    ComboBox cboType{this, "cboType"};
    CheckBox chkPrint{this, "chkPrint"};
    Frame fraOptions{this, "fraOptions"};
    OptionButton optA{this, "optA"};
    OptionButton optB{this, "optB"};
    TextBox txtAmount{this, "txtAmount"};
    CommandButton cmdAsk{this, "cmdAsk"};
    Label lblAnswer{this, "lblAnswer"};
    Image imgBitmap{this, "imgBitmap"};
    PictureBox picGif{this, "picGif"};

protected:
    void Design() override {
        Caption("Kinds");
        Move(1500, 1500, 9000, 6000);
        lstItems.Move(300, 300, 2400, 1500);
        for (const char* item : {"First", "Second", "Third"}) lstItems.AddItem(item);
        cboType.Move(3000, 300, 2400, 315);
        cboType.Style(2);
        for (const char* item : {"Cash", "Card", "Cheque"}) cboType.AddItem(item);
        chkPrint.Move(3000, 1200, 2400, 300);
        chkPrint.Caption("&Print");
        fraOptions.Move(5700, 300, 2700, 1500);
        fraOptions.Caption("Tender");
        optA.Container(&fraOptions);
        optA.Move(150, 300, 2000, 300);
        optA.Caption("Option &A");
        optA.Value(true);
        optB.Container(&fraOptions);
        optB.Move(150, 800, 2000, 300);
        optB.Caption("Option &B");
        txtAmount.Move(300, 2100, 2400, 315);
        txtAmount.Text("");
        cmdAsk.Move(3000, 2100, 1500, 450);
        cmdAsk.Caption("&Ask");
        cmdAsk.Click = [this] {
            const int answer = MsgBox("Print the receipt?", vbYesNoCancel | vbQuestion | vbDefaultButton2 | vbMsgBoxHelpButton,
                                      "Vx EFT - Question");
            lblAnswer.Caption("answer " + std::to_string(answer));
        };
        lblAnswer.Move(300, 3000, 4000, 300);
        lblAnswer.Caption("");
        imgBitmap.Move(300, 3600, 600, 600);
        picGif.Move(1200, 3600, 600, 600);
        const auto folder = files::SystemRoot::Path() / "drive_c" / "Vx";
        if (std::filesystem::exists(folder / "red.bmp")) imgBitmap.Picture(LoadPicture("C:\\Vx\\red.bmp"));
        if (std::filesystem::exists(folder / "blue.gif")) picGif.Picture(LoadPicture("C:\\Vx\\blue.gif"));
    }
};

} // namespace
} // namespace vx::forms

// In a sanitizer build: the font matching under FLTK's text (fontconfig) keeps
// what it allocates until the process ends; that is not this program's leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main() {
    using namespace vx::forms;
    try {
        if (!window::StartIfWanted()) {
            std::fprintf(stderr, "forms_window_kinds: no real window (no display, or VX_OPERATOR is set)\n");
            return 3;
        }
        auto form = NewInstance<frmKinds>();
        form->Show();
        ThreadQueue::Current().PumpUntil([&] { return !form->IsLoaded(); }, "the kinds' form");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "forms_window_kinds: %s\n", e.what());
        return 1;
    }
}
