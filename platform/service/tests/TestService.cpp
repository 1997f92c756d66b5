// TestService.cpp - vxtestservice, a service program for the tests of the
// service manager: under the manager it reports running, waits for the stop
// control and reports stopped; started by hand it prints "refused <error>".
#include <atomic>
#include <condition_variable>
#include <iostream>
#include <mutex>

#include "platform/kernel/Handles.h"
#include "platform/service/ServiceManager.h"

namespace {

using namespace vx::service;

SERVICE_STATUS_HANDLE gStatus = nullptr;
std::mutex gLock;
std::condition_variable gStopped;
bool gStop = false;

void Report(DWORD state) {
    SERVICE_STATUS status;
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = SERVICE_ACCEPT_STOP;
    SetServiceStatus(gStatus, &status);
}

void Handler(DWORD control) {
    if (control != SERVICE_CONTROL_STOP) return;
    Report(SERVICE_STOP_PENDING);
    std::lock_guard lock(gLock);
    gStop = true;
    gStopped.notify_all();
}

void Main(DWORD, char**) {
    gStatus = RegisterServiceCtrlHandler("VxTestService", Handler);
    if (!gStatus) return;
    Report(SERVICE_RUNNING);
    std::unique_lock lock(gLock);
    gStopped.wait(lock, [] { return gStop; });
    Report(SERVICE_STOPPED);
}

} // namespace

int main() {
    const SERVICE_TABLE_ENTRY table[] = {{"VxTestService", Main}, {nullptr, nullptr}};
    if (!StartServiceCtrlDispatcher(table)) {
        std::cout << "refused " << vx::kernel::GetLastError() << std::endl;
        return 3;
    }
    return 0;
}
