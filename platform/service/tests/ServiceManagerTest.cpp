// ServiceManagerTest.cpp - services of a fresh root: their configuration in
// the registry, a real service process started and stopped through the
// manager, and a service program started by hand.
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/files/testing/FreshRootTest.h"
#include "platform/forms/testing/OperatorClient.h"
#include "platform/kernel/Handles.h"
#include "platform/registry/Registry.h"
#include "platform/service/ServiceManager.h"

namespace vx::service {
namespace {

using ServiceManagerTest = files::testing::FreshRootTest;

// The quoted-looking path is stored as given: it has spaces and no quotes, and the registry test
// expects exactly these characters plus one closing NUL under ImagePath.
constexpr const char* kImage = "C:\\Program Files\\Vx Test\\vxtestservice.exe";

// Registers the test service with one fixed configuration. The expected rows in the registry test
// repeat these arguments as bytes, so a change here needs the same change there. The caller owns
// the returned handle; a failed creation gives null and leaves the reason in the last error.
SC_HANDLE Create(SC_HANDLE manager) {
    return CreateService(manager, "VxTestService", "Vx Test Service", SERVICE_ALL_ACCESS,
                         SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS, SERVICE_DEMAND_START,
                         SERVICE_ERROR_NORMAL, kImage, nullptr, nullptr, "RPCSS\0", nullptr, nullptr);
}

// A failed query gives 0, which is none of the Windows service states (SERVICE_STOPPED is 1), so a
// comparison with a real state then fails.
DWORD StateOf(SC_HANDLE service) {
    SERVICE_STATUS status;
    return QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
}

TEST_F(ServiceManagerTest, ServiceIsKeptInTheRegistryUntilDeleted) {
    SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager, nullptr);
    SC_HANDLE service = Create(manager);
    ASSERT_NE(service, nullptr);
    // The name is already taken while the first handle is still open, so the same call must now
    // fail.
    EXPECT_EQ(Create(manager), nullptr);
    EXPECT_EQ(kernel::GetLastError(), ERROR_SERVICE_EXISTS);
    registry::HKEY key = 0;
    ASSERT_EQ(registry::RegOpenKeyEx(registry::HKEY_LOCAL_MACHINE,
                                     "SYSTEM\\CurrentControlSet\\Services\\VxTestService", 0, registry::KEY_READ, &key),
              registry::ERROR_SUCCESS);
    // The lengths are explicit because a std::string built from a plain literal would end at its
    // first zero byte. Type is 0x10 | 0x100 = 0x110, little-endian 10 01 00 00; Start is 3, demand
    // start. DependOnService is five letters, the NUL of that entry and the NUL that ends the
    // list: 7 bytes. ObjectName is LocalSystem because Create passes no account.
    const struct {
        const char* value;
        std::string bytes;
    } rows[] = {
        {"Type", std::string("\x10\x01\0\0", 4)},
        {"Start", std::string("\x03\0\0\0", 4)},
        {"ImagePath", std::string(kImage) + '\0'},
        {"DependOnService", std::string("RPCSS\0\0", 7)},
        {"ObjectName", std::string("LocalSystem\0", 12)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        char data[256];
        // The size goes in as the buffer's capacity and comes back as the value's length, so it
        // has to be set afresh for each row.
        registry::DWORD size = sizeof data, type = 0;
        ASSERT_EQ(registry::RegQueryValueEx(key, row.value, nullptr, &type, reinterpret_cast<registry::BYTE*>(data), &size),
                  registry::ERROR_SUCCESS);
        EXPECT_EQ(std::string(data, size), row.bytes);
    }
    registry::RegCloseKey(key);
    EXPECT_EQ(StateOf(service), SERVICE_STOPPED);
    EXPECT_TRUE(DeleteService(service));
    // Windows drops a deleted service once its last handle is closed, so the handle goes before
    // the name is looked up again.
    CloseServiceHandle(service);
    EXPECT_EQ(OpenService(manager, "VxTestService", SERVICE_ALL_ACCESS), nullptr);
    EXPECT_EQ(kernel::GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    CloseServiceHandle(manager);
}

// The names would climb out of the services key, nest a key inside it, or name no key of their
// own. Each must be refused on creation and must not open either.
TEST_F(ServiceManagerTest, NameThatWouldLeaveItsKeyOrSocketIsRefused) {
    SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    for (const char* name : {"../../outside", "Sub\\Key", "", ".."}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CreateService(manager, name, name, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                SERVICE_ERROR_NORMAL, kImage, nullptr, nullptr, nullptr, nullptr, nullptr),
                  nullptr);
        // The error is read before OpenService runs, since that call may set its own.
        EXPECT_EQ(kernel::GetLastError(), ERROR_INVALID_NAME);
        EXPECT_EQ(OpenService(manager, name, SERVICE_ALL_ACCESS), nullptr);
    }
    CloseServiceHandle(manager);
}

// Takes one real process through its life: a stop while stopped is refused, a second start is
// refused, then the service is polled until it runs, interrogated, stopped and waited for.
TEST_F(ServiceManagerTest, StartedServiceRunsUntilTheStopControlReachesItsHandler) {
    SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = Create(manager);
    ASSERT_NE(service, nullptr);
    SERVICE_STATUS status;
    EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(kernel::GetLastError(), ERROR_SERVICE_NOT_ACTIVE);
    ASSERT_TRUE(StartService(service, 0, nullptr)) << kernel::GetLastError();
    EXPECT_FALSE(StartService(service, 0, nullptr));
    EXPECT_EQ(kernel::GetLastError(), ERROR_SERVICE_ALREADY_RUNNING);
    // The start may return before the service reports running; a stop sent
    // before that is refused, not lost. One that reaches it just after it
    // reported running is taken: the service then ends and is started again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (StateOf(service) != SERVICE_RUNNING && std::chrono::steady_clock::now() < deadline) {
        // The state is queried again here and may have moved on since the loop condition, which is
        // why both outcomes of the stop are accepted below.
        if (StateOf(service) == SERVICE_START_PENDING) {
            if (!ControlService(service, SERVICE_CONTROL_STOP, &status)) {
                EXPECT_EQ(kernel::GetLastError(), ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
            } else {
                EXPECT_TRUE(status.dwCurrentState == SERVICE_STOP_PENDING || status.dwCurrentState == SERVICE_STOPPED)
                    << status.dwCurrentState;
                // The old process has to be gone before the next start, which would otherwise be
                // refused as already running. 0 is what vxtestservice returns from main when its
                // dispatcher succeeded.
                ASSERT_EQ(WaitForServiceProcess("VxTestService"), 0);
                ASSERT_TRUE(StartService(service, 0, nullptr)) << kernel::GetLastError();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(StateOf(service), SERVICE_RUNNING);
    // The interrogation answers the state the service reported.
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_INTERROGATE, &status));
    // The handler in vxtestservice ignores every control but the stop, so this is still the state
    // its Main reported.
    EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    // The handler reported the stop pending; the service may have stopped
    // by the time the answer is read.
    EXPECT_TRUE(status.dwCurrentState == SERVICE_STOP_PENDING || status.dwCurrentState == SERVICE_STOPPED)
        << status.dwCurrentState;
    // Waiting comes first: the stop call may have answered with the stop still pending, and only
    // after the process has ended is the stopped state certain.
    EXPECT_EQ(WaitForServiceProcess("VxTestService"), 0);
    EXPECT_EQ(StateOf(service), SERVICE_STOPPED);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

TEST_F(ServiceManagerTest, ServiceProgramStartedByHandIsRefusedByTheDispatcher) {
    SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    // Only the handle is closed; the service stays registered, so the refusal below is not due to
    // an unknown name.
    CloseServiceHandle(Create(manager));
    CloseServiceHandle(manager);
    forms::testing::PeerProgram program("vxtestservice", {}, {{"VX_ROOT", root().string()}, {"VX_SERVICE", "VxTestService"}});
    // 1063 is Windows' ERROR_FAILED_SERVICE_CONTROLLER_CONNECT, given to a program that the
    // service manager did not start. The program prints it and then returns 3 from main.
    EXPECT_EQ(program.ReadLine("the dispatcher's answer"), "refused 1063");
    EXPECT_EQ(program.Join(), 3);
}

} // namespace
} // namespace vx::service
