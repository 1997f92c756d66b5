// ScriptedOperatorTest.cpp - the scripted-operator fixture.
#include "platform/forms/testing/ScriptedOperatorTest.h"

#include "platform/forms/Clock.h"
#include "platform/forms/Form.h"
#include "platform/forms/WinUser.h"
#include "platform/forms/Window.h"

namespace vx::forms::testing {

// Puts the state that TearDown resets again into a known condition, so nothing queued or recorded
// by an earlier test shows up here. The operator comes last and starts with no steps; Script()
// appends to that same object.
void ScriptedOperatorTest::SetUp() {
    FreshRootTest::SetUp();
    clock::SetVirtual(true);
    ResetUiState();
    ThreadQueue::Current().DropPending();
    transcript::Clear();
    ClearWindowCalls();
    win32::ResetWin32State();
    operator_ = std::make_shared<ScriptOperator>(std::vector<Step>{});
    AttachOperator(operator_);
}

void ScriptedOperatorTest::TearDown() {
    // Read before the UI is reset and the operator detached. A recorded failure, even an expected
    // one, silences the report on leftover steps below.
    std::string failure = operator_->Failure();
    if (!failure.empty() && !failureExpected_) ADD_FAILURE() << failure;
    if (operator_->RemainingCount() != 0 && failure.empty()) {
        ADD_FAILURE() << "scripted operator: steps remain at the end:\n"
                      << operator_->Remaining() << "\n" << transcript::Text();
    }
    ResetUiState();
    ThreadQueue::Current().DropPending();
    win32::ResetWin32State();
    AttachOperator(nullptr);
    FreshRootTest::TearDown();
}

void ScriptedOperatorTest::Script(std::vector<Step> steps) { operator_->Add(std::move(steps)); }

} // namespace vx::forms::testing
