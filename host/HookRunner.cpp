// HookRunner.cpp - hook calls through platform/com.
#include "host/HookRunner.h"

#include <algorithm>

#include "platform/com/ClassTable.h"
#include "platform/com/Creation.h"
#include "platform/com/Registration.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Transcript.h"
#include "platform/registry/Registry.h"
#include "platform/vb/VbError.h"

namespace vx::host {

bool HookRunner::Run(int type, const vb::ObjectRef& session, bool stopAtFalse) {
    bool all = true;
    const auto hooks = KeptHooks(product_);
    for (const HookEntry& entry : *hooks) {
        if (entry.hookType != type) continue;
        if (!CallProcess(type, entry.objectName, session)) {
            all = false;
            if (stopAtFalse) break;
        }
    }
    return all;
}

bool HookRunner::CallProcess(int type, const std::string& progId, const vb::ObjectRef& session) {
    HookCall call;
    call.type = type;
    call.progId = progId;
    try {
        vb::ObjectRef hook = CreateHook(progId);
        vb::Variant argument(session);
        const vb::Variant answer = com::Call(hook, "Process", vb::Variant::ByRef(argument));
        call.answer = vb::CBool(answer);
        hook.Reset();
    } catch (const vb::VbError& e) {
        call.answer = false;
        call.error = std::to_string(e.Number()) + " " + e.Description();
    } catch (const std::exception& e) {
        call.answer = false;
        call.error = e.what();
    }
    const bool answer = call.answer;
    Record(std::move(call));
    return answer;
}

std::vector<HookCall> HookRunner::CallsSince(std::size_t count) const {
    const std::size_t since = count < callCount_ ? callCount_ - count : 0;
    const std::size_t kept = std::min(since, calls_.size());
    return {calls_.end() - static_cast<std::ptrdiff_t>(kept), calls_.end()};
}

vb::ObjectRef HookRunner::CreateHook(const std::string& progId) {
    // Taken before any look-up, so that a change meanwhile is seen next time.
    const std::uint64_t stamp = registry::ChangeStamp();
    if (auto it = kept_.find(progId); it != kept_.end()) {
        KeptClass& kept = it->second;
        if (stamp != 0 && kept.stamp == stamp && !com::ClassTable::Find(kept.clsid)) {
            return com::CreateObjectFrom(kept.factory);
        }
        kept_.erase(it);
    }
    // Only a class of an in-process server named in the registry is kept;
    // anything else (a class object of the process, a built-in class, a local
    // server, a failure) takes the whole way of CreateObject every time.
    const auto clsid = com::ClsidFromProgId(progId);
    if (stamp != 0 && clsid && !com::ClassTable::Find(*clsid) && com::InprocServerPath(*clsid)) {
        vb::ObjectRef factory;
        if (com::Succeeded(com::GetClassObject(*clsid, com::CLSCTX_INPROC_SERVER, &factory))) {
            vb::ObjectRef hook = com::CreateObjectFrom(factory);
            kept_.insert_or_assign(progId, KeptClass{stamp, *clsid, std::move(factory)});
            return hook;
        }
    }
    return com::CreateObject(progId);
}

void HookRunner::Record(HookCall call) {
    // "type <n> <ProgID> -> True|False[ (error <text>)]", made in one buffer.
    const std::string type = std::to_string(call.type);
    std::string text;
    text.reserve(32 + type.size() + call.progId.size() + call.error.size());
    text.append("type ").append(type).append(" ").append(call.progId).append(" -> ");
    text.append(call.answer ? "True" : "False");
    if (!call.error.empty()) {
        ++errors_;
        text.append(" (error ").append(call.error).append(")");
    }
    forms::transcript::Add("hook", text);
    calls_.push_back(std::move(call));
    ++callCount_;
    if (calls_.size() > kKeptCalls) calls_.pop_front();
}

} // namespace vx::host
