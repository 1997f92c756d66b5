// MPSBPopupTest.cpp - the MPSB fixture (see MPSBPopupTest.h).
#include "eft/nz_mpsb/tests/MPSBPopupTest.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "eft/data/modSessionStartup.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"

namespace vx::eft::testing {

void MPSBPopupTest::SetUp() {
    HostSaleTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so the failure has to
    // be checked here before anything is built on it.
    if (HasFatalFailure()) return;
    terminal_ = std::make_unique<peers::mpsb::MpsbTerminal>();
    Set("ProgramActivate", "13");
    Set("PrepareLog", "1");
    // The port is known only from the terminal just made, so the terminal comes before this
    // setting.
    Set("MPSBPortNo", std::to_string(terminal_->Port()));
    StartHost();
    // A sale with an item: the whole tender amount is the card's purchase.
    AddEntry();
}

void MPSBPopupTest::TearDown() {
    // The object references are let go before the base class takes the host down; the terminal
    // goes last.
    auth_ = nullptr;
    record_ = nullptr;
    gobjPopup = nullptr;
    gobjMPSBExch = nullptr;
    HostSaleTest::TearDown();
    terminal_.reset();
}

void MPSBPopupTest::NoTerminal() {
    // Read before the reset destroys the terminal. Terminal() has nothing to return after this, so
    // a test must not call it again.
    const std::uint16_t port = terminal_->Port();
    terminal_.reset();
    Set("MPSBPortNo", std::to_string(port));
}

bool MPSBPopupTest::Authorise(double amount, double cash) {
    if (!auth_) auth_ = com::CreateObject("EFT.CardAuth");
    vb::Variant a(Money(amount));
    vb::Variant c(Money(cash));
    // A new record for each call keeps RecordText from reading an earlier result; the
    // authorisation object is reused.
    record_ = com::CreateObject("EFT.OutRecord");
    vb::Variant r(record_);
    vb::Variant flag(true);
    return vb::CBool(com::Call(auth_, "Automatic", vb::Variant::ByRef(a), vb::Variant::ByRef(r),
                               vb::Variant::ByRef(c), vb::Variant::ByRef(flag)));
}

std::string MPSBPopupTest::RecordText(const char* member) const { return vb::CStr(com::Get(record_, member)); }

forms::Step MPSBPopupTest::TerminalHas(std::size_t count) {
    return forms::step::Call("the terminal has " + std::to_string(count) + " request(s)", [this, count] {
        ASSERT_TRUE(terminal_->WaitForRequests(count)) << "the terminal received no request";
    });
}

frmMPSBPopUp& MPSBPopupTest::Popup() {
    for (forms::Form* form : forms::LoadedForms()) {
        if (auto* popup = dynamic_cast<frmMPSBPopUp*>(form)) return *popup;
    }
    // ADD_FAILURE does not leave the function, and there is no form to return a reference to,
    // hence the throw.
    ADD_FAILURE() << "no MPSB popup is loaded";
    throw std::runtime_error("no MPSB popup");
}

forms::Step MPSBPopupTest::Tick() { return forms::step::Wait(2000); }

std::vector<std::string> MPSBPopupTest::LogLinesStarting(const std::string& head) {
    std::vector<std::string> found;
    for (const std::string& line : LogLines())
        if (line.rfind(head, 0) == 0) found.push_back(line);
    return found;
}

} // namespace vx::eft::testing
