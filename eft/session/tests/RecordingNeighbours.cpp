// RecordingNeighbours.cpp - the recording popups and provider classes.
#include "eft/session/tests/RecordingNeighbours.h"

#include <cstdio>
#include <map>

#include "eft/EftModule.h"
#include "eft/session/modSessionHooks.h"
#include "eft/session/modSessionStartup.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Form.h"
#include "platform/forms/MessageQueue.h"
#include "platform/net/Winsock.h"
#include "platform/vb/Strings.h"

namespace vx::eft::testing {
namespace {

using com::ArgType;

const char* const kNames[] = {
    "frmAUSPopup",    "frmUKPopup",       "frmSpainPopup",     "frmUSPCChargePopup", "frmUSICVPopup",
    "frmCorvanePopUp", "frmSADrovanPopUP", "frmMPSBPopUp",     "clsVxCCConfig",      "clsPellamExch",
    "clsTrackData",   "clsPCChargeExch",  "clsPCChargeConfig", "clsICVerifyConfig",  "clsICVerifyExch",
    "clsCorvaneExch", "clsCorvaneConfig", "clsSADrovanExch",   "clsSADrovanConfig",  "clsMPSBExch",
    "frmTender",      "frmSettlementAustralia", "frmPellam_PEDCheck",
};

std::map<std::string, int>& Counts() {
    static std::map<std::string, int> counts;
    return counts;
}

class Neighbour : public com::Dispatchable<Neighbour> {
public:
    explicit Neighbour(std::string name) : id_(name + "#" + std::to_string(++Counts()[name])) {
        RecordingNeighbours::Events().push_back("New " + id_);
    }

    static const com::MemberTable& Members() {
        static const com::MemberTable table =
            com::MemberTableBuilder<Neighbour>("Neighbour")
                .Method("Load", {},
                        [](Neighbour& n, auto) {
                            RecordingNeighbours::Events().push_back("Load " + n.id_);
                            return vb::Variant(true);
                        })
                .Sub("Print_Rct", {com::ByRef(ArgType::String, "strRct")},
                     [](Neighbour& n, auto a) {
                         RecordingNeighbours::Events().push_back("Print_Rct " + n.id_ + " " + vb::CStr(a[0]));
                     })
                .Build();
        return table;
    }

private:
    std::string id_;
};


std::string NewId(const std::string& name) {
    const std::string id = name + "#" + std::to_string(++Counts()[name]);
    RecordingNeighbours::Events().push_back("New " + id);
    return id;
}

void Record(const std::string& event) { RecordingNeighbours::Events().push_back(event); }

// A screen shown modally by the add-in: records the show and closes itself
// from its own loop, as a cashier finishing the screen would.
class RecordingScreen : public forms::Form {
public:
    explicit RecordingScreen(const std::string& name) : forms::Form(name), id_(NewId(name)) {}

protected:
    void Form_Activate() override {
        // Served once the show's own loop runs, where a modal show is seen.
        Queue().Post([this] {
            Record("Show " + id_ + (IsModal() ? " modal" : " modeless"));
            Hide();
        });
    }
    void Form_Unload(int&) override { Record("Unload " + id_); }

private:
    std::string id_;
};

std::vector<std::shared_ptr<forms::Form>>& Screens() {
    static std::vector<std::shared_ptr<forms::Form>> screens;
    return screens;
}

vb::ObjectRef NewScreen(const std::string& name) {
    auto screen = std::make_shared<RecordingScreen>(name);
    screen->Initialize();
    Screens().push_back(screen);
    return forms::DispatchOf(*screen);
}

// The PIN-entry-device check form: one request over a real TCP client.
class PedCheck : public com::Dispatchable<PedCheck>, public net::WinsockEvents {
public:
    PedCheck() : id_(NewId("frmPellam_PEDCheck")) {}
    ~PedCheck() override {
        if (sock_) {
            sock_->SetEvents(nullptr);
            sock_->Close();
        }
    }

    static const com::MemberTable& Members() {
        static const com::MemberTable table = com::MemberTableBuilder<PedCheck>("frmPellam_PEDCheck")
                                                  .Sub("SendPEDRq", {}, [](PedCheck& f, auto) { f.SendPEDRq(); })
                                                  .Build();
        return table;
    }

    void SendPEDRq() {
        const std::string host = gLocalSettings.gstrPellamForPCIPAddress;
        const std::int32_t port = vb::CLng(vb::Variant(gLocalSettings.gstrPellamForPCPortNo));
        Record("SendPEDRq " + id_ + " " + host + ":" + std::to_string(port));
        sock_ = vb::MakeObject<net::Winsock>();
        sock_->SetEvents(this);
        sock_->Connect(host, port);
        forms::ThreadQueue::Current().PumpUntil(
            [this] { return failed_ || sock_->State() == net::sckConnected; }, "frmPellam_PEDCheck connect");
        if (failed_) return;
        sock_->SendData("REQINFO,5\r\n");
    }

    void DataArrival(std::int32_t) override {
        const std::string answer = sock_->GetData();
        Record("Answer " + id_ + " " + answer);
        if (vb::Trim(answer).size() > 5) {
            gstrPEDResponse = answer;
            sock_->Close();
        }
    }
    void Error(std::int32_t number, const std::string&) override {
        Record("Error " + id_ + " " + std::to_string(number));
        failed_ = true;
    }

private:
    std::string id_;
    vb::Ref<net::Winsock> sock_;
    bool failed_ = false;
};

// The South-African popup: ProcessInformation plays the next scripted load.
class DrovanPopup : public com::Dispatchable<DrovanPopup> {
public:
    DrovanPopup() : id_(NewId("frmSADrovanPopUP")) {}
    static const com::MemberTable& Members() {
        static const com::MemberTable table =
            com::MemberTableBuilder<DrovanPopup>("frmSADrovanPopUP")
                .Method("ProcessInformation",
                        {com::ByRef(ArgType::Currency, "cAmount"), com::ByRef(ArgType::Currency, "cCash")},
                        [](DrovanPopup& p, auto a) {
                            Record("ProcessInformation " + p.id_ + " " + vb::CStr(a[0]) + " " + vb::CStr(a[1]));
                            auto& script = RecordingNeighbours::Drovan();
                            if (script.loads.empty()) return vb::Variant(false);
                            const auto load = script.loads.front();
                            script.loads.pop_front();
                            script.status = load.status;
                            return vb::Variant(load.answer);
                        })
                .Build();
        return table;
    }

private:
    std::string id_;
};

// The South-African exchange: Status, intRctNo and the scripted abort and
// print answers.
class DrovanExch : public com::Dispatchable<DrovanExch> {
public:
    DrovanExch() : id_(NewId("clsSADrovanExch")) {}
    static const com::MemberTable& Members() {
        static const com::MemberTable table =
            com::MemberTableBuilder<DrovanExch>("clsSADrovanExch")
                .Get("Status", {}, [](DrovanExch&, auto) { return vb::Variant(RecordingNeighbours::Drovan().status); })
                .Property("intRctNo", &DrovanExch::intRctNo)
                .Method("DrvAbortTransaction", {},
                        [](DrovanExch& x, auto) {
                            Record("DrvAbortTransaction " + x.id_ + " " + std::to_string(glngDrovanTransNo));
                            return vb::Variant(Next(RecordingNeighbours::Drovan().aborts));
                        })
                .Method("DrvPrintData", {},
                        [](DrovanExch& x, auto) {
                            Record("DrvPrintData " + x.id_ + " " + std::to_string(glngDrovanTransNo) + " " +
                                   std::to_string(x.intRctNo));
                            return vb::Variant(Next(RecordingNeighbours::Drovan().prints));
                        })
                .Build();
        return table;
    }
    std::int16_t intRctNo = 0;

private:
    static bool Next(std::deque<bool>& answers) {
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::string id_;
};

vb::ObjectRef NewNeighbour(const std::string& name) {
    if (name == "frmTender" || name == "frmSettlementAustralia") return NewScreen(name);
    if (name == "frmPellam_PEDCheck") return vb::ObjectRef(new PedCheck());
    if (name == "frmSADrovanPopUP") return vb::ObjectRef(new DrovanPopup());
    if (name == "clsSADrovanExch") return vb::ObjectRef(new DrovanExch());
    return vb::ObjectRef(new Neighbour(name));
}

} // namespace

RecordingNeighbours::RecordingNeighbours(const std::vector<std::string>& missing) {
    Events().clear();
    Counts().clear();
    Drovan() = DrovanScript{};
    int n = 0;
    for (const char* name : kNames) {
        ++n;
        bool skip = false;
        for (const auto& m : missing) skip = skip || m == name;
        if (skip) continue;
        char clsid[40];
        std::snprintf(clsid, sizeof clsid, "{6A1D3F52-8C0B-4E27-9B44-%012d}", n);
        com::ClassInfo info{EftRegistration((std::string("EFT.") + name).c_str(), clsid), {}, nullptr, {}};
        const std::string className = name;
        info.create = [className] { return NewNeighbour(className); };
        classes_.push_back(std::make_unique<com::ScopedClass>(std::move(info), kEftModule));
    }
}

RecordingNeighbours::~RecordingNeighbours() {
    for (auto& screen : Screens())
        if (screen->IsLoaded()) screen->UnloadForm(forms::vbFormCode);
    Screens().clear();
}

DrovanScript& RecordingNeighbours::Drovan() {
    static DrovanScript script;
    return script;
}

std::vector<std::string>& RecordingNeighbours::Events() {
    static std::vector<std::string> events;
    return events;
}

std::vector<std::string> RecordingNeighbours::EventsStartingWith(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& e : Events())
        if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
}

} // namespace vx::eft::testing
