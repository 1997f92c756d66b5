// HookRunner.cpp - hook calls through platform/com.
#include "host/HookRunner.h"

#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Transcript.h"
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
        vb::ObjectRef hook = com::CreateObject(progId);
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
}

} // namespace vx::host
