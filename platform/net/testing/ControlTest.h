// ControlTest.h - the fixture the tests of the network controls share: a
// fresh root on virtual time, one control made by the test with its event
// recorder attached, and the loop pumped until what a test waits for.
#pragma once

#include <functional>
#include <string>

#include "platform/files/testing/FreshRootTest.h"
#include "platform/forms/Clock.h"
#include "platform/forms/MessageQueue.h"
#include "platform/vb/Object.h"
#include "platform/vb/VbError.h"

namespace vx::net::testing {

// Control: the control under test (SetEvents, and Close or Cancel to end
// it); Events: the recorder its events go to.
template <class Control, class Events>
class ControlTest : public files::testing::FreshRootTest {
public:
    void SetUp() override {
        FreshRootTest::SetUp();
        forms::clock::SetVirtual(true);
        control->SetEvents(&events);
    }
    void TearDown() override {
        control->SetEvents(nullptr);
        if constexpr (requires(Control& c) { c.Close(); }) {
            control->Close();
        } else {
            control->Cancel();
        }
        FreshRootTest::TearDown();
    }

    static void Pump(const std::function<bool()>& done, const std::string& what) {
        forms::ThreadQueue::Current().PumpUntil(done, what);
    }
    // The number of the error `call` raises; 0 when it raises none.
    static int Error(const std::function<void()>& call) {
        try {
            call();
        } catch (const vb::VbError& e) {
            return e.Number();
        }
        return 0;
    }

    Events events;
    vb::Ref<Control> control = vb::MakeObject<Control>();
};

} // namespace vx::net::testing
