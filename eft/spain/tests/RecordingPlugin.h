// RecordingPlugin.h - a stand-in of the payment plug-in control, registered
// as "PLUGIN.PluginCtrl.1" for a test's life, so the Spanish popup hosts it by
// ProgID as it hosts the real control. It records every write, read and call
// in order, keeps what is written, reads "NO DISPONIBLE" for a property that
// holds nothing, and answers in ResultCode as the test scripts it: per
// written property, per read property and per method; a read can raise. Its
// TransactionComplete is fired by the test (Complete), on the UI thread, from
// an operator step or directly.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/com/ClassTable.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/Hosting.h"
#include "platform/vb/Variant.h"

namespace vx::eft::testing {

class RecordingPlugin : public com::Dispatchable<RecordingPlugin>,
                        public com::ConnectionPointContainer,
                        public forms::HostedControl {
public:
    RecordingPlugin();
    static const com::MemberTable& Members();
    static const com::MemberTable& EventMembers();
    std::vector<com::ConnectionPoint*> ConnectionPoints() override { return {&sinks_}; }

    unsigned MiscStatus() const override { return 0x20491; }
    void SetClientSite(forms::ControlSite*) override {}
    void LoadProperties(const forms::PropertyBag&) override {}
    vb::ObjectRef Dispatch() override { return vb::ObjectRef(this); }

    // --- Script ---------------------------------------------------------------
    // ResultCode after a write of the property / a read / a method call
    // ("RQST_SUCCESS" when not named).
    std::map<std::string, std::string> writeAnswers;
    std::map<std::string, std::string> readAnswers;
    std::map<std::string, std::string> callAnswers;
    // Reads of these raise run-time error 5.
    std::set<std::string> raiseOnRead;
    // What the properties hold (written values land here too).
    std::map<std::string, vb::Variant> values;

    // --- Record ---------------------------------------------------------------
    // "Let Name=value" (the value's text, and "#" before a number),
    // "Get Name", "Call Name", in order.
    std::vector<std::string> log;
    // The names written, in order.
    std::vector<std::string> Writes() const;
    // The calls made, in order.
    std::vector<std::string> Calls() const;
    // The value last written to `name` (Empty when none).
    vb::Variant Written(const std::string& name) const;

    // Raises TransactionComplete to the container.
    void Complete();

    vb::Variant Read(const std::string& name);
    void Write(const std::string& name, const vb::Variant& value);
    void RecordCall(const std::string& method);

private:
    std::string resultCode_ = "RQST_SUCCESS";
    com::SinkList sinks_;
};

// Registers RecordingPlugin under the control's ProgID for the scope's life.
class ScopedRecordingPlugin {
public:
    ScopedRecordingPlugin();

private:
    std::unique_ptr<com::ScopedClass> class_;
};

// The names of the control's properties, and which are Booleans.
const std::vector<std::string>& PluginPropertyNames();
bool IsBooleanProperty(const std::string& name);

} // namespace vx::eft::testing
