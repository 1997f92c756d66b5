// DialogThread.cpp - a thread of its own for a test's window code.
#include "platform/forms/testing/DialogThread.h"

#include <exception>
#include <thread>

namespace vx::forms::testing {

void RunOnDialogThread(const std::function<void()>& body) {
    std::exception_ptr error;
    std::thread t([&] {
        try {
            body();
        } catch (...) {
            error = std::current_exception();
        }
    });
    t.join();
    if (error) std::rethrow_exception(error);
}

} // namespace vx::forms::testing
