// DialogThread.h - runs a test's window code on a thread of its own, as the
// system's dialog threads do, and hands its failure back to the test.
//
// Use: RunOnDialogThread([&] { ... GetMessage loop ... }); returns once the
// thread has ended; an exception (a failed ASSERT is not one) thrown there is
// thrown again here. The scripted operator plays its steps on that thread
// whenever its loop waits for input.
#pragma once

#include <functional>

namespace vx::forms::testing {

void RunOnDialogThread(const std::function<void()>& body);

} // namespace vx::forms::testing
