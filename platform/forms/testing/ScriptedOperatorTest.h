// ScriptedOperatorTest.h - a test fixture for anything with a UI: a fresh
// system root, virtual time, a fresh UI state and a scripted operator whose
// leftovers and failures fail the test with the transcript.
//
// Use: derive or use directly; Script({step::Click("frmB.cmdOK"), ...}) adds
// steps, then drive the code under test (for example Show vbModal). At the
// end, steps left over or an operator failure (even one that code under test
// swallowed) fail the test.
#pragma once

#include "platform/files/testing/FreshRootTest.h"
#include "platform/forms/ScriptOperator.h"

#include <memory>
#include <vector>

namespace vx::forms::testing {

class ScriptedOperatorTest : public vx::files::testing::FreshRootTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Appends steps to the operator's script.
    void Script(std::vector<Step> steps);
    ScriptOperator& Operator() { return *operator_; }
    // Marks an expected operator failure as handled, so tear-down accepts it.
    void ExpectOperatorFailure() { failureExpected_ = true; }

private:
    std::shared_ptr<ScriptOperator> operator_;
    bool failureExpected_ = false;
};

} // namespace vx::forms::testing
