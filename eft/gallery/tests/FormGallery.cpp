// FormGallery.cpp - the add-in's windows one after another on a real screen,
// for the window test that checks their layouts: each form a person meets
// (the till's, every provider's popup in its main screens, the console's,
// the settlement windows'), shown modelessly as it opens in its program,
// after the till's start on the root (a seeded sample store). The
// Australian settlement program's window is its own program's; the window
// test starts that program itself.
//
//   vx_form_gallery --root DIR till|console
//
// "till" runs the till's start on the root (a seeded sample store) first;
// "console" opens the back-office console as the host's back office does
// (its login window, answered by the person, then its main window). Each
// first prints one line per entry of its start ("entry <name> <form>", with
// " started" for a window the start itself opens) and then "end". Standard
// input then takes one request a line: "show <name>" unloads the form shown
// before, opens the entry's form and prints "shown <name>" once it is up (a
// box its opening raised is answered first by the person), or "error <name>:
// <description>"; "quit" ends. An entry's name is "<family>/<screen>".
// Standard output is flushed after every line.
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "eft/aus/frmAUSPopup.h"
#include "eft/aus/frmEFTSettlement.h"
#include "eft/aus/frmSettlementAustralia.h"
#include "eft/console/frmAccountHistory.h"
#include "eft/console/frmAdministrator.h"
#include "eft/console/frmConfigurationGlobal.h"
#include "eft/console/frmConfigurationLocal.h"
#include "eft/console/frmConnection.h"
#include "eft/console/frmLogin.h"
#include "eft/console/frmMain.h"
#include "eft/console/frmMerchantDirectories.h"
#include "eft/console/frmSplash.h"
#include "eft/nz_mpsb/frmCorvaneAdmin.h"
#include "eft/nz_mpsb/frmCorvaneConfiguration.h"
#include "eft/nz_mpsb/frmCorvanePopUp.h"
#include "eft/nz_mpsb/frmMPSBPopUp.h"
#include "eft/receipts/frmDateRange.h"
#include "eft/receipts/frmSelectBatch.h"
#include "eft/receipts/frmSelectReceipt.h"
#include "eft/session/frmAbout.h"
#include "eft/session/frmCardChoice.h"
#include "eft/session/frmChPassword.h"
#include "eft/session/frmTenderInformation.h"
#include "eft/session/frmTenderList.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/modSessionChecks.h"
#include "eft/receipts/frmJournalViewer.h"
#include "eft/south_africa/frmSADrovanConfiguration.h"
#include "eft/south_africa/frmSADrovanPopUP.h"
#include "eft/south_africa/frmSetCardSkim.h"
#include "eft/spain/frmSpainPopup.h"
#include "eft/tender/frmCashBack.h"
#include "eft/tender/frmCheckVerification.h"
#include "eft/tender/frmCreditCardVerification.h"
#include "eft/tender/frmDenominations.h"
#include "eft/tender/frmPostTender.h"
#include "eft/tender/frmTender.h"
#include "eft/tender/frmVoucherVerfication.h"
#include "eft/uk_screen/frmPellamConfiguration.h"
#include "eft/uk_screen/frmUKPopup.h"
#include "eft/uk_screen/frmUKUpdateChangedTenders.h"
#include "eft/us/clsICVerifyConfig.h"
#include "eft/us/clsICVerifyExch.h"
#include "eft/us/clsPCChargeConfig.h"
#include "eft/us/clsPCChargeExch.h"
#include "eft/us/frmICVerifyConfiguration.h"
#include "eft/us/frmPCChargeConfiguration.h"
#include "eft/us/frmUSICVPopup.h"
#include "eft/us/frmUSKeyboardMSR.h"
#include "eft/us/frmUSORLSigCap.h"
#include "eft/us/frmUSPCChargePopup.h"
#include "host/PosHost.h"
#include "host/ProgramRoot.h"
#include "platform/com/StartedBus.h"
#include "platform/files/SystemRoot.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Form.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/RealWindows.h"
#include "platform/opos/OposControls.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Format.h"

namespace {

using namespace vx;
using eft::enmState;

constexpr int kNoState = -1;

// One form in one screen: how it is made, and the popup screen (m_State) its
// layout follows, kNoState for a form of one screen.
struct Entry {
    std::string name;
    std::string form;
    // Null for a window the start opens.
    std::function<std::shared_ptr<forms::Form>()> make;
    int state = kNoState;
    // What the window's caller does before it opens it, if anything.
    std::function<void()> prepare = nullptr;
    // What moves the open window to its screen, for a form that lays itself
    // out by m_State after its load has set its first one.
    std::function<void(forms::Form&)> after = nullptr;
};

// The US providers' objects, as the start makes them for the provider
// whose configuration window is opened.
void MakePCChargeObjects() {
    if (!eft::gobjPCChargeExch) eft::gobjPCChargeExch = com::CreateObject(eft::kPCChargeExchProgId);
    if (!eft::gobjPCChargeConfig) {
        eft::gobjPCChargeConfig = com::CreateObject(eft::kPCChargeConfigProgId);
        com::Call(eft::gobjPCChargeConfig, "Load");
    }
}
void MakeICVerifyObjects() {
    if (!eft::gobjICVerifyConfig) {
        eft::gobjICVerifyConfig = com::CreateObject(eft::kICVerifyConfigProgId);
        com::Call(eft::gobjICVerifyConfig, "Load");
    }
    if (!eft::gobjICVerifyExch) eft::gobjICVerifyExch = com::CreateObject(eft::kICVerifyExchProgId);
}

// The journal's pickers read the range the date window gave: the last 30
// days.
void PickToday() {
    const vb::Date now = vb::Now();
    eft::gudtDateRange.strFrom = vb::Format(vb::Variant(vb::Date(now.Serial() - 30)), eft::kDateRangeFormat);
    eft::gudtDateRange.strTo = vb::Format(vb::Variant(now), eft::kDateRangeFormat);
}

// The Spanish popup in screen `state`: its load starts it in the swipe
// screen; the entries move it on and lay it out again.
std::function<void(forms::Form&)> SpainScreen(enmState state) {
    return [state](forms::Form& form) {
        eft::m_State = state;
        static_cast<eft::frmSpainPopup&>(form).Form_Resize();
    };
}

// The console's windows, and the journal it opens, come after its start.
bool IsConsole(const Entry& e) { return e.name.rfind("console", 0) == 0; }

// The back office's own form, which the add-in keeps while its console is
// open.
class frmManager : public forms::Form {
public:
    frmManager() : forms::Form("frmManager") {}

protected:
    void Design() override { Caption("Manager"); }
};

template <class T>
std::function<std::shared_ptr<forms::Form>()> Make() {
    return [] { return std::shared_ptr<forms::Form>(forms::NewInstance<T>()); };
}

// The windows a person meets, by family.
const std::vector<Entry>& Entries() {
    static const std::vector<Entry> entries = {
        // The till's own windows.
        {"till/tender", "frmTender", Make<eft::frmTender>()},
        {"till/post-tender", "frmPostTender", Make<eft::frmPostTender>()},
        {"till/cash-back", "frmCashBack", Make<eft::frmCashBack>()},
        {"till/card-choice", "frmCardChoice", Make<eft::frmCardChoice>()},
        {"till/tender-list", "frmTenderList", Make<eft::frmTenderList>()},
        {"till/tender-information", "frmTenderInformation", Make<eft::frmTenderInformation>()},
        {"till/check-verification", "frmCheckVerification", Make<eft::frmCheckVerification>()},
        {"till/voucher-verification", "frmVoucherVerfication", Make<eft::frmVoucherVerfication>()},
        {"till/card-verification", "frmCreditCardVerification", Make<eft::frmCreditCardVerification>()},
        {"till/denominations", "frmDenominations", Make<eft::frmDenominations>()},
        {"till/about", "frmAbout", Make<eft::frmAbout>()},
        {"till/change-password", "frmChPassword", Make<eft::frmChPassword>()},
        // The providers' popups in their main screens.
        {"uk/swipe", "frmUKPopup", Make<eft::frmUKPopup>(), eft::Swipe},
        {"uk/manual", "frmUKPopup", Make<eft::frmUKPopup>(), eft::Manual},
        {"uk/authorising", "frmUKPopup", Make<eft::frmUKPopup>(), eft::authorising},
        {"uk/signature", "frmUKPopup", Make<eft::frmUKPopup>(), eft::Signature},
        {"uk/referral", "frmUKPopup", Make<eft::frmUKPopup>(), eft::Referral},
        {"uk/complete", "frmUKPopup", Make<eft::frmUKPopup>(), eft::Complete},
        {"uk/update-tenders", "frmUKUpdateChangedTenders", Make<eft::frmUKUpdateChangedTenders>()},
        {"aus/swipe", "frmAUSPopup", Make<eft::frmAUSPopup>(), eft::Swipe},
        {"aus/authorising", "frmAUSPopup", Make<eft::frmAUSPopup>(), eft::authorising},
        {"aus/finalising", "frmAUSPopup", Make<eft::frmAUSPopup>(), eft::Finalising},
        {"south-africa/manual", "frmSADrovanPopUP", Make<eft::frmSADrovanPopUP>(), eft::Manual},
        {"south-africa/authorising", "frmSADrovanPopUP", Make<eft::frmSADrovanPopUP>(), eft::authorising},
        {"south-africa/finalising", "frmSADrovanPopUP", Make<eft::frmSADrovanPopUP>(), eft::Finalising},
        {"south-africa/card-skim", "frmSetCardSkim", Make<eft::frmSetCardSkim>()},
        {"spain/swipe", "frmSpainPopup", Make<eft::frmSpainPopup>(), eft::Swipe},
        {"spain/manual", "frmSpainPopup", Make<eft::frmSpainPopup>(), kNoState, nullptr, SpainScreen(eft::Manual)},
        {"spain/authorising", "frmSpainPopup", Make<eft::frmSpainPopup>(), kNoState, nullptr,
         SpainScreen(eft::authorising)},
        {"spain/refund", "frmSpainPopup", Make<eft::frmSpainPopup>(), kNoState, nullptr, SpainScreen(eft::Refund)},
        {"spain/finalising", "frmSpainPopup", Make<eft::frmSpainPopup>(), kNoState, nullptr,
         SpainScreen(eft::Finalising)},
        {"spain/conversion", "frmSpainPopup", Make<eft::frmSpainPopup>(), kNoState, nullptr, SpainScreen(eft::Dcc)},
        {"corvane/processing", "frmCorvanePopUp", Make<eft::frmCorvanePopUp>(), eft::Ready},
        {"corvane/finalising", "frmCorvanePopUp", Make<eft::frmCorvanePopUp>(), eft::Finalising},
        {"mpsb/authorising", "frmMPSBPopUp", Make<eft::frmMPSBPopUp>(), eft::authorising},
        {"mpsb/referral", "frmMPSBPopUp", Make<eft::frmMPSBPopUp>(), eft::Referral},
        {"mpsb/finalising", "frmMPSBPopUp", Make<eft::frmMPSBPopUp>(), eft::Finalising},
        {"us-pccharge/authorising", "frmUSPCChargePopup", Make<eft::frmUSPCChargePopup>(), eft::authorising},
        {"us-pccharge/finalising", "frmUSPCChargePopup", Make<eft::frmUSPCChargePopup>(), eft::Finalising},
        {"us-pccharge/time-out", "frmUSPCChargePopup", Make<eft::frmUSPCChargePopup>(), eft::RequestTimeOut},
        {"us-icverify/authorising", "frmUSICVPopup", Make<eft::frmUSICVPopup>(), eft::authorising},
        {"us-icverify/finalising", "frmUSICVPopup", Make<eft::frmUSICVPopup>(), eft::Finalising},
        {"us-icverify/time-out", "frmUSICVPopup", Make<eft::frmUSICVPopup>(), eft::RequestTimeOut},
        {"us-keyboard/swipe", "frmUSKeyboardMSR", Make<eft::frmUSKeyboardMSR>(), eft::Swipe},
        {"us-keyboard/manual", "frmUSKeyboardMSR", Make<eft::frmUSKeyboardMSR>(), eft::Manual},
        {"us-keyboard/void", "frmUSKeyboardMSR", Make<eft::frmUSKeyboardMSR>(), eft::Void},
        {"us-pad/cash-back", "frmUSORLSigCap", Make<eft::frmUSORLSigCap>(), eft::PreConnect},
        {"us-pad/signature", "frmUSORLSigCap", Make<eft::frmUSORLSigCap>(), eft::Swipe},
        // The providers' configuration windows.
        {"config/pellam", "frmPellamConfiguration", Make<eft::frmPellamConfiguration>()},
        {"config/pccharge", "frmPCChargeConfiguration", Make<eft::frmPCChargeConfiguration>(), kNoState,
         MakePCChargeObjects},
        {"config/icverify", "frmICVerifyConfiguration", Make<eft::frmICVerifyConfiguration>(), kNoState,
         MakeICVerifyObjects},
        {"config/drovan", "frmSADrovanConfiguration", Make<eft::frmSADrovanConfiguration>()},
        {"config/corvane", "frmCorvaneConfiguration", Make<eft::frmCorvaneConfiguration>()},
        {"config/corvane-admin", "frmCorvaneAdmin", Make<eft::frmCorvaneAdmin>()},
        // The back-office console.
        {"console/login", "frmLogin", nullptr},
        {"console/main", "frmMain", nullptr},
        {"console/splash", "frmSplash", Make<eft::frmSplash>()},
        {"console/connection", "frmConnection", Make<eft::frmConnection>()},
        {"console/administrator", "frmAdministrator", Make<eft::frmAdministrator>()},
        {"console/local-settings", "frmConfigurationLocal", Make<eft::frmConfigurationLocal>()},
        {"console/global-settings", "frmConfigurationGlobal", Make<eft::frmConfigurationGlobal>()},
        {"console/account-history", "frmAccountHistory", Make<eft::frmAccountHistory>()},
        {"console/merchant-directories", "frmMerchantDirectories", Make<eft::frmMerchantDirectories>()},
        {"console/merchant-directory", "frmMerchantDirectory", Make<eft::frmMerchantDirectory>()},
        {"console-journal/viewer", "frmJournalViewer", Make<eft::frmJournalViewer>()},
        {"console-journal/date-range", "frmDateRange", Make<eft::frmDateRange>()},
        {"console-journal/select-batch", "frmSelectBatch", Make<eft::frmSelectBatch>(), kNoState, PickToday},
        {"console-journal/select-receipt", "frmSelectReceipt", Make<eft::frmSelectReceipt>(), kNoState, PickToday},
        // The settlement programs' windows.
        {"settlement/eft", "frmEFTSettlement", Make<eft::frmEFTSettlement>()},
        {"settlement/australia", "frmSettlementAustralia", Make<eft::frmSettlementAustralia>()},
    };
    return entries;
}

// One line of standard input, serving the windows while it waits; false at
// its end.
bool ReadLine(std::string& line) {
    static std::string pending;
    static bool ended = false;
    for (;;) {
        if (const auto end = pending.find('\n'); end != std::string::npos) {
            line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return true;
        }
        if (ended) return false;
        forms::ThreadQueue::Current().WaitFd(STDIN_FILENO, EPOLLIN, -1, "the next request");
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof(buffer));
        if (n > 0) {
            pending.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            ended = true;
        }
    }
}

void Say(const std::string& line) { std::cout << line << "\n" << std::flush; }

} // namespace

int main(int argc, char** argv) {
    const std::string start = argc == 4 ? argv[3] : "";
    if (argc != 4 || std::string(argv[1]) != "--root" || (start != "till" && start != "console")) {
        std::cerr << "usage: vx_form_gallery --root DIR till|console\n";
        return 2;
    }
    const bool console = start == "console";
    try {
        host::OpenProgramRoot(argv[2]);
        const com::StartedBus bus(files::SystemRoot::Path());
        if (!forms::StartRealWindowsIfWanted()) {
            std::cerr << "vx_form_gallery: no real windows (no display, or VX_OPERATOR is set)\n";
            return 3;
        }
        for (const Entry& e : Entries()) {
            if (IsConsole(e) == console) Say("entry " + e.name + " " + e.form + (e.make ? "" : " started"));
        }
        Say("end");
        std::unique_ptr<host::PosHost> pos;
        std::shared_ptr<frmManager> manager;
        if (console) {
            // The OPOS controls the back office's windows make (the journal
            // viewer's printer), as on the till.
            opos::RegisterOposClasses();
            manager = forms::NewInstance<frmManager>();
            manager->Load();
            com::Call(com::CreateObject("EFT.clsMain"), "Process", vb::Variant(forms::DispatchOf(*manager)));
            if (!manager->IsLoaded()) {
                std::cerr << "vx_form_gallery: the console did not open\n";
                return 1;
            }
        } else {
            // The till's start: the add-in's session objects its windows use.
            pos = std::make_unique<host::PosHost>();
            pos->Start();
        }
        std::shared_ptr<forms::Form> shown;
        std::string line;
        while (ReadLine(line)) {
            if (line == "quit") break;
            if (line.rfind("show ", 0) != 0) {
                Say("error unknown request " + line);
                continue;
            }
            const std::string name = line.substr(5);
            const Entry* entry = nullptr;
            for (const Entry& e : Entries()) {
                if (e.name == name) entry = &e;
            }
            if (!entry || !entry->make) {
                Say("error no entry " + name);
                continue;
            }
            try {
                if (shown) {
                    if (shown->IsLoaded()) forms::Unload(*shown);
                    shown.reset();
                }
                if (entry->state != kNoState) eft::m_State = static_cast<enmState>(entry->state);
                if (entry->prepare) entry->prepare();
                shown = entry->make();
                shown->Show(forms::vbModeless);
                if (entry->after) entry->after(*shown);
            } catch (const vb::VbError& e) {
                shown.reset();
                Say("error " + name + ": " + e.Description());
                continue;
            }
            Say("shown " + name);
        }
        if (shown && shown->IsLoaded()) forms::Unload(*shown);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "vx_form_gallery: " << e.what() << "\n";
        return 1;
    }
}
