// frmPellam_PEDCheck.cpp - the PIN entry device check window and its
// registration.
#include "eft/uk_screen/frmPellam_PEDCheck.h"

#include "eft/EftModule.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/modSessionHooks.h"
#include "eft/shared/ProviderPopup.h"
#include "platform/forms/Clock.h"
#include "platform/forms/DeadlineWait.h"
#include "platform/forms/MessageQueue.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

namespace {

// Asks the card terminal for information over TCP and keeps its answer. SendPEDRq connects, waits
// for the outcome while messages are pumped, and sends the request; the answer comes later through
// DataArrival, which puts it in gstrPEDResponse and closes the connection. Error and SendPEDRq
// share mblnTCPError.
constexpr const char* kRequest = "REQINFO,5\r\n";

com::ClassInfo Describe() {
    return DescribeForm<frmPellam_PEDCheck>(kPellamPEDCheckProgId, "{6f2d8a41-93c5-4b7e-a0d2-5c18e7b94f36}");
}

} // namespace

VX_EFT_CLASS(Describe);

frmPellam_PEDCheck::frmPellam_PEDCheck() : forms::Form("frmPellam_PEDCheck") {
    TCPClient = vb::MakeObject<net::Winsock>();
    TCPClient->SetEvents(this);
}

frmPellam_PEDCheck::~frmPellam_PEDCheck() {
    // Detached before Close, so that closing cannot raise an event on a form that is being
    // destroyed.
    TCPClient->SetEvents(nullptr);
    TCPClient->Close();
}

const com::MemberTable& frmPellam_PEDCheck::Members() {
    static const com::MemberTable table = com::MemberTableBuilder<frmPellam_PEDCheck>("frmPellam_PEDCheck")
                                              .Method("SendPEDRq", &frmPellam_PEDCheck::SendPEDRq)
                                              .Build();
    return table;
}

void frmPellam_PEDCheck::Design() { Caption("Form1"); }

void frmPellam_PEDCheck::SendPEDRq() {
    const std::string request = kRequest;
    // Cleared before Connect; a flag left from an earlier call would otherwise end this attempt at
    // once.
    mblnTCPError = false;
    TCPClient->SetRemoteHost(gLocalSettings.gstrPellamForPCIPAddress);
    TCPClient->SetRemotePort(vb::CLng(vb::Variant(gLocalSettings.gstrPellamForPCPortNo)));
    TCPClient->Connect();
    // The connection is waited for in one blocking wait: the client's
    // events (connected, an error, closed) or the bound end it.
    if (mblnTCPError || TCPClient->State() == net::sckConnected) return;
    forms::PumpUntilDeadline(
        forms::ThreadQueue::Current(),
        [this] {
            const std::int32_t state = TCPClient->State();
            return mblnTCPError || state == net::sckConnected || state == net::sckClosed || state == net::sckClosing;
        },
        forms::clock::NowMs() + PedWaitBoundMs(), "the card terminal's connection");
    // The wait also ends on an error, a close or the time limit, so the state is read again before
    // sending.
    if (TCPClient->State() == net::sckConnected) TCPClient->SendData(request);
}

void frmPellam_PEDCheck::DataArrival(std::int32_t) {
    const std::string answer = TCPClient->GetData();
    // An answer of five characters or fewer after trimming, such as "OK", is not stored and leaves
    // the connection open. A longer one is stored untrimmed.
    if (vb::Len(vb::Trim(answer)) > 5) {
        gstrPEDResponse = answer;
        TCPClient->Close();
    }
}

void frmPellam_PEDCheck::Error(std::int32_t, const std::string&) { mblnTCPError = true; }

} // namespace vx::eft
