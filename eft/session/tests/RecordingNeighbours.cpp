// RecordingNeighbours.cpp - the recording popups and provider classes.
#include "eft/session/tests/RecordingNeighbours.h"

#include <cstdio>
#include <map>

#include "eft/EftModule.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/MemberTable.h"

namespace vx::eft::testing {
namespace {

using com::ArgType;

const char* const kNames[] = {
    "frmAUSPopup",    "frmUKPopup",       "frmSpainPopup",     "frmUSPCChargePopup", "frmUSICVPopup",
    "frmCorvanePopUp", "frmSADrovanPopUP", "frmMPSBPopUp",     "clsVxCCConfig",      "clsPellamExch",
    "clsTrackData",   "clsPCChargeExch",  "clsPCChargeConfig", "clsICVerifyConfig",  "clsICVerifyExch",
    "clsCorvaneExch", "clsCorvaneConfig", "clsSADrovanExch",   "clsSADrovanConfig",  "clsMPSBExch",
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

} // namespace

RecordingNeighbours::RecordingNeighbours(const std::vector<std::string>& missing) {
    Events().clear();
    Counts().clear();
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
        info.create = [className] { return vb::ObjectRef(new Neighbour(className)); };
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

} // namespace vx::eft::testing
