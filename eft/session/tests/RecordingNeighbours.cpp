// RecordingNeighbours.cpp - the recording popups and provider classes.
#include "eft/session/tests/RecordingNeighbours.h"

#include <cstdio>
#include <map>
#include <span>

#include "eft/EftModule.h"
#include "eft/session/CardAuth.h"
#include "eft/session/OutRecord.h"
#include "eft/session/ProviderPopup.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/LateBinding.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Form.h"
#include "platform/serial/MSCommControl.h"

namespace vx::eft::testing {
namespace {

using com::ArgType;
using com::ByRef;

const char* const kNames[] = {
    "frmAUSPopup",    "frmUKPopup",       "frmSpainPopup",     "frmUSPCChargePopup", "frmUSICVPopup",
    "frmCorvanePopUp", "frmSADrovanPopUP", "frmMPSBPopUp",     "clsVxCCConfig",      "clsPellamExch",
    "clsTrackData",   "clsPCChargeExch",  "clsPCChargeConfig", "clsICVerifyConfig",  "clsICVerifyExch",
    "clsCorvaneExch", "clsCorvaneConfig", "clsSADrovanExch",   "clsSADrovanConfig",  "clsMPSBExch",
    "frmQuorvelUKPopup",
};

std::map<std::string, int>& Counts() {
    static std::map<std::string, int> counts;
    return counts;
}

std::string NextId(const std::string& name) {
    const std::string id = name + "#" + std::to_string(++Counts()[name]);
    RecordingNeighbours::Events().push_back("New " + id);
    return id;
}

class Neighbour : public com::Dispatchable<Neighbour> {
public:
    explicit Neighbour(const std::string& name) : id_(NextId(name)) {}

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

// The form a popup shows, with the serial controls of the card reader and
// the slip printer.
class RecordingPopupForm : public forms::Form {
public:
    RecordingPopupForm() : forms::Form("frmRecordingPopup") {}
    std::string id;
    serial::MSCommControl comMSR{this, "comMSR"};
    serial::MSCommControl comPrinter{this, "comPrinter"};

protected:
    void Form_Unload(int&) override { RecordingNeighbours::Events().push_back("Unload " + id); }
};

// The popup kinds: which entries they offer and whether they carry the
// serial controls.
enum Offers { kAutomatic = 1, kPreRecorded = 2, kControls = 4 };

template <int kOffers>
class RecordingPopup : public com::Dispatchable<RecordingPopup<kOffers>>, public ProviderPopup {
public:
    explicit RecordingPopup(const std::string& name) : id_(NextId(name)), form_(forms::NewInstance<RecordingPopupForm>()) {
        form_->id = id_;
    }
    ~RecordingPopup() override {
        if (form_->IsLoaded()) forms::Unload(*form_);
    }

    forms::Form& PopupForm() override { return *form_; }

    static const com::MemberTable& Members() {
        static const com::MemberTable table = [] {
            com::MemberTableBuilder<RecordingPopup> b("RecordingPopup");
            const std::vector<com::Param> params = {ByRef(ArgType::Currency, "cAmount"),
                                                    ByRef(ArgType::Object, "orData"),
                                                    ByRef(ArgType::Currency, "cCash")};
            if (kOffers & kAutomatic)
                b.Method("Automatic", params, [](RecordingPopup& p, auto a) { return p.Answer("Automatic", a); });
            if (kOffers & kPreRecorded)
                b.Method("PreRecorded", params, [](RecordingPopup& p, auto a) { return p.Answer("PreRecorded", a); });
            if (kOffers & kControls) {
                b.Get("comMSR", {}, [](RecordingPopup& p, auto) { return vb::Variant(forms::DispatchOf(p.form_->comMSR)); });
                b.Get("comPrinter", {},
                      [](RecordingPopup& p, auto) { return vb::Variant(forms::DispatchOf(p.form_->comPrinter)); });
            }
            return b.Build();
        }();
        return table;
    }

private:
    vb::Variant Answer(const char* entry, std::span<vb::Variant> a) {
        const PopupScript& script = RecordingNeighbours::Popup();
        form_->Load();
        RecordingNeighbours::Events().push_back(std::string(entry) + " " + id_ + " " + vb::CStr(a[0]) + " " +
                                                vb::CStr(a[2]));
        if (script.replaceRecord) a[1] = vb::Variant(vb::ObjectRef(vb::MakeObject<OutRecord>()));
        const vb::ObjectRef record = a[1].GetObject();
        if (!script.pan.empty()) com::Let(record, "Pan", script.pan);
        if (!script.expiry.empty()) com::Let(record, "Expiry", script.expiry);
        if (!script.authorisationCode.empty()) com::Let(record, "AuthorisationCode", script.authorisationCode);
        if (script.setUKPopupUsed) gflagUKPopupUsed = true;
        return vb::Variant(script.answer);
    }

    std::string id_;
    std::shared_ptr<RecordingPopupForm> form_;
};

// The object a class name creates.
vb::ObjectRef Create(const std::string& name) {
    if (name == "frmAUSPopup" || name == "frmUKPopup" || name == "frmSpainPopup")
        return vb::ObjectRef(new RecordingPopup<kAutomatic | kPreRecorded | kControls>(name));
    if (name == "frmUSPCChargePopup" || name == "frmUSICVPopup")
        return vb::ObjectRef(new RecordingPopup<kAutomatic>(name));
    if (name == "frmCorvanePopUp" || name == "frmSADrovanPopUP" || name == "frmMPSBPopUp")
        return vb::ObjectRef(new RecordingPopup<kAutomatic | kPreRecorded>(name));
    if (name == "frmQuorvelUKPopup") return vb::ObjectRef(new RecordingPopup<0>(name));
    return vb::ObjectRef(new Neighbour(name));
}

} // namespace

RecordingNeighbours::RecordingNeighbours(const std::vector<std::string>& missing) {
    Events().clear();
    Counts().clear();
    Popup() = PopupScript{};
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
        info.create = [className] { return Create(className); };
        classes_.push_back(std::make_unique<com::ScopedClass>(std::move(info), kEftModule));
    }
}

RecordingNeighbours::~RecordingNeighbours() = default;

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

PopupScript& RecordingNeighbours::Popup() {
    static PopupScript script;
    return script;
}

} // namespace vx::eft::testing
