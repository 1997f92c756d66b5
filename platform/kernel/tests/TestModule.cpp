// TestModule.cpp - a small library for the module-loading tests: an export
// found by name, and attach/detach counted by its constructor and destructor.
extern "C" {

int vx_test_attached = 0;

int vx_test_add(int a, int b) { return a + b; }

int* vx_test_attach_count() { return &vx_test_attached; }
}

namespace {
struct Attach {
    Attach() { ++vx_test_attached; }
} attach;
} // namespace
