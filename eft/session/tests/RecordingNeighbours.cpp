// RecordingNeighbours.cpp - the recording popups and provider classes.
#include "eft/session/tests/RecordingNeighbours.h"

#include <cstdio>
#include <map>

#include "eft/EftModule.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/LateBinding.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Form.h"

namespace vx::eft::testing {
namespace {

using com::ArgType;

// Registers a recording class for each name below that a test does not leave out, so that
// creations and calls end up in one shared event list. CreatorOf picks the class behind a name,
// the constructor registers it, and objects created through it add to Events() and, except for the
// console windows, to Counts(). These two lists and Windows() are function-local statics shared by
// the whole process; the constructor empties the first two and the destructor the last. A name's
// position here numbers its class id, from 1 for frmAUSPopup to 25 for frmSplash, so inserting or
// reordering names changes ids.
const char* const kNames[] = {
    "frmAUSPopup",    "frmUKPopup",       "frmSpainPopup",     "frmUSPCChargePopup", "frmUSICVPopup",
    "frmCorvanePopUp", "frmSADrovanPopUP", "frmMPSBPopUp",     "clsVxCCConfig",      "clsPellamExch",
    "clsTrackData",   "clsPCChargeExch",  "clsPCChargeConfig", "clsICVerifyConfig",  "clsICVerifyExch",
    "clsCorvaneExch", "clsCorvaneConfig", "clsSADrovanExch",   "clsSADrovanConfig",  "clsMPSBExch",
    "clsReceipt",     "frmMain",          "frmConnection",     "frmLogin",           "frmSplash",
};

const char* const kTrackDataFields[] = {"Card", "ExpiryDate", "PIN", "Address", "CVV", "ValidFrom", "IssueNumber"};

// The console's windows made in this test, kept alive while registered.
std::vector<std::shared_ptr<forms::Form>>& Windows() {
    static std::vector<std::shared_ptr<forms::Form>> windows;
    return windows;
}

// Instances made so far under a name. A name not seen yet starts at 0 and the constructors
// increment before they read, so the first receipt object is clsReceipt#1 and the second
// clsReceipt#2.
std::map<std::string, int>& Counts() {
    static std::map<std::string, int> counts;
    return counts;
}

// Serves the names for which CreatorOf has no class of their own, popups and provider classes
// alike. The registered name lives on only in id_, which the initializer builds before the body
// records it.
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

// Records its creation and its two command builders.
class ReceiptRenderer : public com::Dispatchable<ReceiptRenderer> {
public:
    ReceiptRenderer() : id_("clsReceipt#" + std::to_string(++Counts()["clsReceipt"])) {
        RecordingNeighbours::Events().push_back("New " + id_);
    }
    static const com::MemberTable& Members() {
        static const com::MemberTable table =
            com::MemberTableBuilder<ReceiptRenderer>("clsReceipt")
                .Method("PrepareReceiptCommands", {},
                        [](ReceiptRenderer& r, auto) {
                            RecordingNeighbours::Events().push_back("PrepareReceiptCommands " + r.id_);
                            return vb::Variant(true);
                        })
                .Method("PrepareReceiptCommandsPOS2009", {},
                        [](ReceiptRenderer& r, auto) {
                            RecordingNeighbours::Events().push_back("PrepareReceiptCommandsPOS2009 " + r.id_);
                            return vb::Variant(true);
                        })
                .Build();
        return table;
    }

private:
    std::string id_;
};

// The card record: text properties only.
class TrackData : public com::Dispatchable<TrackData> {
public:
    TrackData() {
        RecordingNeighbours::Events().push_back("New clsTrackData#" + std::to_string(++Counts()["clsTrackData"]));
    }
    std::map<std::string, std::string> values;
    static const com::MemberTable& Members() {
        // Built once by a lambda run on the spot, so that a loop can add a Get and a Let for each
        // field. The accessors capture name by copy because they are called after the loop's
        // string is gone.
        static const com::MemberTable table = [] {
            com::MemberTableBuilder<TrackData> b("clsTrackData");
            for (const char* field : kTrackDataFields) {
                const std::string name = field;
                // Reading through operator[] adds a missing name with an empty text. A property
                // never set thus reads as "" and from then on also appears in what TrackDataOf
                // returns.
                b.Get(name, {}, [name](TrackData& t, auto) { return vb::Variant(t.values[name]); });
                b.Let(name, {com::ByVal(ArgType::String, field)},
                      [name](TrackData& t, auto a) { t.values[name] = vb::CStr(a[0]); });
            }
            return b.Build();
        }();
        return table;
    }
};

// The UK card configuration: its three fields and Load.
class VxCCConfig : public com::Dispatchable<VxCCConfig> {
public:
    VxCCConfig() : id_("clsVxCCConfig#" + std::to_string(++Counts()["clsVxCCConfig"])) {
        RecordingNeighbours::Events().push_back("New " + id_);
    }
    // The three values start at 0 in each instance. Load only records and answers True, so what a
    // test sets stays in place whether it is set before or after Load.
    std::int16_t VxCC = 0;
    std::int16_t IgnoreAddress = 0;
    std::int32_t PostalCodeCaptionIndex = 0;
    static const com::MemberTable& Members() {
        static const com::MemberTable table =
            com::MemberTableBuilder<VxCCConfig>("clsVxCCConfig")
                .Method("Load", {},
                        [](VxCCConfig& c, auto) {
                            RecordingNeighbours::Events().push_back("Load " + c.id_);
                            return vb::Variant(true);
                        })
                .Property("VxCC", &VxCCConfig::VxCC)
                .Property("IgnoreAddress", &VxCCConfig::IgnoreAddress)
                .Property("PostalCodeCaptionIndex", &VxCCConfig::PostalCodeCaptionIndex)
                .Build();
        return table;
    }

private:
    std::string id_;
};

// A console window: a plain form that records its moments.
class ConsoleWindow : public forms::Form {
public:
    explicit ConsoleWindow(std::string name) : forms::Form(std::move(name)) {}

protected:
    void Form_Load() override { RecordingNeighbours::Events().push_back("Load " + Name()); }
    void Form_Activate() override {
        RecordingNeighbours::Events().push_back("Show " + Name());
    }
    void Form_Unload(int&) override { RecordingNeighbours::Events().push_back("Unload " + Name()); }
};

std::function<vb::ObjectRef()> CreatorOf(const std::string& name) {
    if (name == "clsReceipt") return [] { return vb::ObjectRef(new ReceiptRenderer()); };
    if (name == "clsTrackData") return [] { return vb::ObjectRef(new TrackData()); };
    if (name == "clsVxCCConfig") return [] { return vb::ObjectRef(new VxCCConfig()); };
    // Picks the frm names without "Pop": frmMain, frmConnection, frmLogin and frmSplash. The
    // search is case-sensitive; frmUKPopup, frmCorvanePopUp and frmSADrovanPopUP all contain it
    // and fall through to Neighbour. A popup name added without "Pop" would become a console
    // window.
    if (name.rfind("frm", 0) == 0 && name.find("Pop") == std::string::npos) {
        return [name] {
            auto window = std::make_shared<ConsoleWindow>(name);
            window->Initialize();
            Windows().push_back(window);
            return forms::DispatchOf(*window);
        };
    }
    return [name] { return vb::ObjectRef(new Neighbour(name)); };
}

} // namespace

RecordingNeighbours::RecordingNeighbours(const std::vector<std::string>& missing) {
    Events().clear();
    Counts().clear();
    int n = 0;
    for (const char* name : kNames) {
        // Counted before the skip, so leaving a name out does not shift the ids of the others: the
        // id of frmMain ends in 22 whether or not frmUKPopup is missing.
        ++n;
        bool skip = false;
        for (const auto& m : missing) skip = skip || m == name;
        if (skip) continue;
        char clsid[40];
        std::snprintf(clsid, sizeof clsid, "{6A1D3F52-8C0B-4E27-9B44-%012d}", n);
        com::ClassInfo info{EftRegistration((std::string("EFT.") + name).c_str(), clsid), {}, nullptr, {}};
        info.create = CreatorOf(name);
        classes_.push_back(std::make_unique<com::ScopedClass>(std::move(info), kEftModule));
    }
}

// The windows are unloaded while their classes are still registered, since classes_ is destroyed
// after this body. Unloading has to come before clear(), which drops the references held here.
// Events() is not emptied, so its entries can still be read afterwards.
RecordingNeighbours::~RecordingNeighbours() {
    for (const auto& window : Windows())
        if (window->IsLoaded()) window->UnloadForm(forms::vbFormCode);
    Windows().clear();
}

std::map<std::string, std::string> RecordingNeighbours::TrackDataOf(const vb::ObjectRef& record) {
    std::map<std::string, std::string> out;
    if (auto track = vb::Ref<TrackData>::From(record)) out = track->values;
    return out;
}

std::vector<std::string>& RecordingNeighbours::Events() {
    static std::vector<std::string> events;
    return events;
}

// A plain text match at the start of the event: "New clsReceipt#1" also finds "New clsReceipt#10",
// and an empty prefix returns the whole list.
std::vector<std::string> RecordingNeighbours::EventsStartingWith(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& e : Events())
        if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
}

} // namespace vx::eft::testing
