// WithEvents.cpp - event sinks for C++ classes.
#include "platform/com/WithEvents.h"

#include <memory>

#include "platform/com/ArgConversion.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/MemberTable.h"
#include "platform/vb/VbError.h"
#include "platform/vb/Windows1252.h"

namespace vx::com {

// The sink: a dispatch object whose members are the handled events, with the
// parameters the source's event interface declares.
class WithEvents::Sink : public vb::Object {
public:
    Sink(const MemberTable* events, const std::map<std::string, Handler>& handlers) {
        std::vector<Member> members;
        if (events) {
            for (const Member& event : events->Members()) {
                auto it = handlers.find(vb::UpperWindows1252(event.name));
                if (it == handlers.end()) continue;
                Member m = event;
                m.hasResult = false;
                m.handler = [handler = it->second](vb::Object&, std::span<vb::Variant> args) {
                    handler(args);
                    return vb::Variant();
                };
                members.push_back(std::move(m));
            }
        }
        table_ = MemberTable(events ? events->ClassName() : std::string(), std::move(members), {}, true);
    }

    std::int32_t GetIDOfName(std::string_view name) override { return table_.GetIDOfName(name); }

    vb::Variant Invoke(std::int32_t dispid, vb::InvokeKind kind, std::span<vb::Variant> args) override {
        // An event the class has no handler for is ignored, as VB did.
        if (table_.Find(dispid).empty()) return vb::Variant();
        return table_.Invoke(*this, dispid, kind, args);
    }

private:
    MemberTable table_;
};

WithEvents::WithEvents() = default;

WithEvents::~WithEvents() { Detach(); }

void WithEvents::On(std::string_view name, Handler handler) {
    handlers_[vb::UpperWindows1252(name)] = std::move(handler);
    if (object_) {
        // Rebind with the new handler set.
        vb::ObjectRef object = object_;
        Set(object);
    }
}

void WithEvents::Set(const vb::ObjectRef& object) {
    vb::ObjectRef keep = object; // the caller's reference may be the one held
    Detach();
    if (!keep) return;
    ConnectionPoint* point = FindConnectionPoint(keep);
    if (!point) vb::Raise(459, {}, "Object or class does not support the set of events");
    vb::ObjectRef sink = MakeObject<Sink>(point->Events(), handlers_);
    std::uint32_t cookie = 0;
    const HRESULT hr = point->Advise(sink, &cookie);
    if (Failed(hr)) RaiseHResult(hr);
    object_ = std::move(keep);
    sink_ = std::move(sink);
    point_ = point;
    cookie_ = cookie;
}

void WithEvents::Detach() {
    if (point_) point_->Unadvise(cookie_);
    point_ = nullptr;
    cookie_ = 0;
    sink_ = nullptr;
    object_ = nullptr;
}

} // namespace vx::com
