// MethodTable.h - the rows of the control's method table, shared by the
// control object and its request builders.
//
// Exports: MethodRule, CQuilletCtrl::MethodRow.
#pragma once

#include "platform/com/MemberTable.h"
#include "quillet/CQuilletCtrl.h"

#include <cstdint>
#include <vector>

namespace vx::quillet {

// How a method behaves.
enum class MethodRule {
    Reset,       // DoReset
    TraceOnly,   // the reserved methods 4 to 10
    About,       // AboutBox
    Request,     // opens a request with its bridge letters, then sends
    Send,        // sends without opening a request
    OwnRules,    // follows its own checks in both modes
};

struct CQuilletCtrl::MethodRow {
    std::int32_t dispid;
    const char* name;
    const char* traceName;
    MethodRule rule;            // in bridge mode
    bool bridgeOnly;            // outside bridge mode: error 110
    const char* letters;        // bridge letters of a Request
    const char* failureEvent;   // null: none
    std::vector<com::Param> params = {};
};

} // namespace vx::quillet
