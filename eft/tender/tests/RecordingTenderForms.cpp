// RecordingTenderForms.cpp - the recording dialogs and CardAuth.
#include "eft/tender/tests/RecordingTenderForms.h"

#include <cstdio>

#include "eft/EftModule.h"
#include "eft/tender/TenderState.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Object.h"
#include "platform/vb/Variant.h"

namespace vx::eft::testing {
namespace {

using vb::Variant;

// Registers recording objects under two class names and supplies the shared lists that tests read
// and script. Constructing RecordingTenderForms empties those lists and registers the classes; an
// object created from them accepts whatever member name it is asked for and logs the call in
// Invoke. Calls on CardAuth branch off to Authorise, which uses up one scripted step per call,
// while another class may run a test's action at Show. The lists are static, so tests must fill
// them after construction, and two instances alive together would share them.
std::string Joined(std::span<Variant> args) {
    std::string out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) out += "|";
        const Variant v = args[i].Deref();
        out += vb::IsObject(v) ? std::string("<object>") : vb::CStr(v);
    }
    return out;
}

// Answers every name; what a name does depends on the class it stands for.
class Recorder : public vb::Object {
public:
    explicit Recorder(std::string name) : name_(std::move(name)) {}

    std::int32_t GetIDOfName(std::string_view name) override {
        // Each lookup adds an entry, even for a name seen before, and its id is the position
        // counted from 1. The first lookup gives 1, which Invoke turns into index 0; an id never
        // handed out makes at() throw.
        names_.emplace_back(name);
        return static_cast<std::int32_t>(names_.size());
    }

    Variant Invoke(std::int32_t dispid, vb::InvokeKind, std::span<Variant> args) override {
        const std::string member = names_.at(static_cast<std::size_t>(dispid - 1));
        if (name_ == "CardAuth") return Authorise(member, args);
        RecordingTenderForms::Events().push_back(name_ + "." + member + "(" + Joined(args) + ")");
        if (member == "Show") {
            // The Show line is logged before the action runs, so events caused by the action
            // follow it. Looking up with find avoids adding an empty entry for a form without an
            // action.
            auto& actions = RecordingTenderForms::OnShow();
            if (auto it = actions.find(name_); it != actions.end() && it->second) it->second();
        }
        return {};
    }

    std::string TypeName() const override { return name_; }

private:
    Variant Authorise(const std::string& member, std::span<Variant> args) {
        std::string line = member + "(" + Joined(args) + ")";
        // The record is expected as the second argument; with fewer arguments the reference stays
        // empty and is neither read nor filled.
        const vb::ObjectRef record = args.size() > 1 ? args[1].Deref().GetObject() : vb::ObjectRef();
        // Pan and Expiry are logged before a step overwrites them, so the line shows what the
        // caller passed in.
        if (member == "PreRecorded" && record) {
            line += " pan=" + vb::CStr(com::Get(record, "Pan")) + " expiry=" + vb::CStr(com::Get(record, "Expiry"));
        }
        line += std::string(" pre=") + (gflagPreRecorded ? "True" : "False");
        RecordingTenderForms::Events().push_back(line);
        auto& steps = RecordingTenderForms::CardSteps();
        if (steps.empty()) return Variant(false);
        // The step is copied because pop_front destroys the element in the queue.
        const CardStep step = steps.front();
        steps.pop_front();
        if (step.approve && record) {
            com::Let(record, "Pan", step.pan);
            com::Let(record, "Expiry", step.expiry);
            com::Let(record, "AuthorisationCode", step.authorisation);
        }
        return Variant(step.approve);
    }

    std::string name_;
    std::vector<std::string> names_;
};

const char* const kNames[] = {"frmPostTender", "CardAuth"};

} // namespace

RecordingTenderForms::RecordingTenderForms() {
    Events().clear();
    CardSteps().clear();
    OnShow().clear();
    int n = 0;
    for (const char* name : kNames) {
        char clsid[40];
        // The counter is padded to twelve digits, giving each name its own identifier. The text
        // has 38 characters, which fits the buffer with its terminator.
        std::snprintf(clsid, sizeof clsid, "{0B7E6C2A-5D14-4F83-A6E9-%012d}", ++n);
        com::ClassInfo info{EftRegistration((std::string("EFT.") + name).c_str(), clsid), {}, nullptr, {}};
        const std::string className = name;
        info.create = [className] { return vb::ObjectRef(new Recorder(className)); };
        classes_.push_back(std::make_unique<com::ScopedClass>(std::move(info), kEftModule));
    }
}

RecordingTenderForms::~RecordingTenderForms() {
    // Events and CardSteps keep their contents until the next construction, but the actions are
    // dropped here since they may capture a test's locals.
    classes_.clear();
    OnShow().clear();
}

std::vector<std::string>& RecordingTenderForms::Events() {
    static std::vector<std::string> events;
    return events;
}

std::vector<std::string> RecordingTenderForms::EventsStartingWith(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& e : Events()) {
        // Searching backwards from position 0 can match only at the very start of the text.
        if (e.rfind(prefix, 0) == 0) out.push_back(e);
    }
    return out;
}

std::deque<CardStep>& RecordingTenderForms::CardSteps() {
    static std::deque<CardStep> steps;
    return steps;
}

std::map<std::string, std::function<void()>>& RecordingTenderForms::OnShow() {
    static std::map<std::string, std::function<void()>> actions;
    return actions;
}

} // namespace vx::eft::testing
