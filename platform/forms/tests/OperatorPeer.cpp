// OperatorPeer.cpp - a small program with a till-like form, driven by a test
// in another process through the operator of VX_OPERATOR (the socket
// operator's tests start it with VX_ROOT and VX_OPERATOR set).
//
// With "--real-time" it runs on the real clock, without its timer. It prints "ready" once its operator is attached, shows frmTill modally and,
// when that returns, prints "result <what cmdOK last did>" and ends with 0; an
// error ends it with 2 after printing "failed <text>".
#include "platform/forms/Clock.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Operator.h"

#include <iostream>
#include <string>

namespace vx::forms {
namespace {

// On the real clock the form runs without its timer, so that only requests
// wake the loop.
bool gRealTime = false;

class frmMore : public Form {
public:
    frmMore() : Form("frmMore") {}
    CommandButton cmdBack{this, "cmdBack"};

protected:
    void Design() override {
        cmdBack.Cancel(true);
        cmdBack.Click = [this] { Hide(); };
    }
};

class frmTill : public Form {
public:
    frmTill() : Form("frmTill") {}
    TextBox txtAmount{this, "txtAmount"};
    CommandButton cmdOK{this, "cmdOK"};
    CommandButton cmdMore{this, "cmdMore"};
    CommandButton cmdHidden{this, "cmdHidden"};
    CheckBox chkPrint{this, "chkPrint"};
    ComboBox cboType{this, "cboType"};
    Label lblResult{this, "lblResult"};
    Label lblTicks{this, "lblTicks"};
    Timer tmrTick{this, "tmrTick"};
    int ticks = 0;
    std::string result;   // outlives an unload, as a form-level variable does

protected:
    void Design() override {
        Caption("Till");
        txtAmount.Text("");
        lblResult.Caption("");
        lblTicks.Caption("");
        txtAmount.MaxLength(4);
        cmdOK.Default(true);
        cmdHidden.Visible(false);
        cboType.Style(2);
        tmrTick.Interval(gRealTime ? 0 : 1000);
        txtAmount.KeyPress = [](int& keyAscii) {
            if (keyAscii < '0' || keyAscii > '9') keyAscii = 0;
        };
        cmdOK.Click = [this] {
            std::string amount = txtAmount.Text();
            int answer = MsgBox("Pay " + amount + "?", vbYesNo | vbQuestion, "Vx Tender");
            result = answer == vbYes ? "paid " + amount : "declined";
            lblResult.Caption(result);
        };
        cmdMore.Click = [] {
            auto more = NewInstance<frmMore>();
            more->Show(vbModal);
            Unload(*more);
        };
        tmrTick.Tick = [this] { lblTicks.Caption(std::to_string(++ticks)); };
    }
    void Form_Load() override {
        for (const char* item : {"Sale", "Refund", "Void"}) cboType.AddItem(item);
    }
};

} // namespace
} // namespace vx::forms

int main(int argc, char** argv) {
    using namespace vx::forms;
    try {
        // Virtual time unless asked for the real clock, as the till program has.
        gRealTime = argc > 1 && std::string(argv[1]) == "--real-time";
        clock::SetVirtual(!gRealTime);
        AttachOperatorFromEnvironment(true);
        std::cout << "ready" << std::endl;
        frmTill& till = DefaultInstance<frmTill>();
        till.Show(vbModal);
        std::string result = till.result;
        // Detaching lets the operator answer the action that closed the form.
        AttachOperator(nullptr);
        std::cout << "result " << result << std::endl;
        return 0;
    } catch (const std::exception& e) {
        std::cout << "failed " << e.what() << std::endl;
        AttachOperator(nullptr);
        return 2;
    }
}
