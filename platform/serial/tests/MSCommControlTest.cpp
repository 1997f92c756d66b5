// MSCommControlTest.cpp - the serial control on a form, reached by name
// through the form as the card-authorisation code reaches the popups'
// `comMSR` and `comPrinter`.
#include "platform/serial/MSCommControl.h"

#include "platform/com/LateBinding.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Form.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"
#include "platform/kernel/Handles.h"
#include "platform/serial/CommApi.h"
#include "platform/serial/testing/PtyPort.h"

#include <gtest/gtest.h>

namespace vx::serial {
namespace {

using testing::PtyPort;
using V = vb::Variant;

class frmPopup : public forms::Form {
public:
    frmPopup() : Form("frmPopup") {}
    MSCommControl comMSR{this, "comMSR"};
    MSCommControl comPrinter{this, "comPrinter"};
    std::vector<std::string> seen;

protected:
    void Design() override {
        comPrinter.Comm().SetSettings("19200,e,7,1");
        comMSR.OnComm = [this] { seen.push_back("OnComm " + std::to_string(comMSR.Comm().CommEvent())); };
    }
};

class MSCommControlTest : public forms::testing::ScriptedOperatorTest {};

TEST_F(MSCommControlTest, FormCodeSetsThePortsByName) {
    PtyPort pty(3);
    auto f = forms::NewInstance<frmPopup>();
    const vb::ObjectRef form = forms::DispatchOf(*f);
    const vb::ObjectRef msr = com::Get(form, "comMSR").GetObject();
    const vb::ObjectRef printer = com::Get(form, "comPrinter").GetObject();
    EXPECT_EQ(msr->TypeName(), "MSComm");
    EXPECT_EQ(vb::CStr(com::Get(printer, "Settings")), "19200,e,7,1");
    EXPECT_EQ(vb::CStr(com::Get(msr, "Name")), "comMSR");

    com::Let(msr, "CommPort", V(std::int16_t{3}));
    com::Let(msr, "Handshaking", V(MSComm::comXOnXoff));
    com::Let(msr, "Settings", V("9600,n,8,1"));
    EXPECT_EQ(f->comMSR.Comm().CommPort(), 3);
    EXPECT_EQ(vb::CLng(com::Get(msr, "Handshaking")), MSComm::comXOnXoff);

    // Opened by name, its events reach the form's handler.
    com::Let(msr, "RThreshold", V(std::int16_t{1}));
    com::Let(msr, "PortOpen", V(true));
    EXPECT_TRUE(pty.Line().xonXoffOutput);
    pty.Write(";123?");
    forms::ThreadQueue::Current().PumpUntil([&] { return !f->seen.empty(); }, "the form's OnComm handler");
    EXPECT_EQ(f->seen, std::vector<std::string>{"OnComm 2"});
    EXPECT_EQ(vb::CStr(com::Get(msr, "Input")), ";123?");

    // Unloading the form closes the port: another holder may open it.
    forms::Unload(*f);
    HANDLE port = CreateFile("COM3", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(port, kernel::INVALID_HANDLE_VALUE);
    if (port != kernel::INVALID_HANDLE_VALUE) kernel::CloseHandle(port);
    // A reload starts from the design values, with the port closed.
    EXPECT_FALSE(f->comMSR.Comm().PortOpen());
    EXPECT_EQ(vb::CStr(com::Get(printer, "Settings")), "19200,e,7,1");
    EXPECT_EQ(vb::CLng(com::Get(msr, "CommPort")), 1);
}

} // namespace
} // namespace vx::serial
