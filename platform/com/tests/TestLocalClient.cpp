// TestLocalClient.cpp - comlocalclient, a client process of comlocalserver
// for the tests. Modes:
//   rendezvous  creates VxTest.Free, prints "pid <server pid> <its command
//               line>", meets a second client inside Rendezvous(2), prints
//               "met <n>", releases it and ends;
//   hold        creates VxTest.Free and VxTest.Echo, advises a sink of its own
//               on Free, prints "ready <own pid> <cookie>" and pumps until it
//               is killed;
//   lock        takes a LockServer lock on VxTest.Echo's class object,
//               prints "locked <own pid> <server pid>" and pumps until it is
//               killed;
//   unlock      gives back a LockServer lock it never took and ends;
//   holdcall    creates VxTest.Echo, prints "calling <own pid>", then calls
//               VxTest.Free's HoldForObject and waits in it until it is
//               killed.
#include <unistd.h>

#include <iostream>
#include <string>

#include "platform/com/ClassFactory.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/com/LocalServers.h"
#include "platform/com/MemberTable.h"
#include "platform/com/tests/LocalServerTestClasses.h"
#include "platform/forms/MessageQueue.h"

namespace {

using namespace vx;
using namespace vx::com;

class Sink : public Dispatchable<Sink> {
public:
    static const MemberTable& Members() {
        static const MemberTable table =
            MemberTableBuilder<Sink>("Sink").Sub("Ping", {ByVal(ArgType::Long)}, [](Sink&, auto) {}).Build();
        return table;
    }
};

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        UseLocalServers();
        if (mode == "rendezvous") {
            vb::ObjectRef free = CreateObject("VxTest.Free");
            std::cout << "pid " << vb::CLng(Call(free, "Pid")) << " " << vb::CStr(Call(free, "CommandLine"))
                      << std::endl;
            std::cout << "met " << vb::CLng(Call(free, "Rendezvous", 2)) << std::endl;
            free = nullptr;
            std::cout << "released" << std::endl;
            return 0;
        }
        if (mode == "hold") {
            vb::ObjectRef free = CreateObject("VxTest.Free");
            vb::ObjectRef echo = CreateObject("VxTest.Echo");
            vb::ObjectRef sink(new Sink);
            std::uint32_t cookie = 0;
            ConnectionPoint* point = FindConnectionPoint(free);
            if (!point || Failed(point->Advise(sink, &cookie))) return 4;
            std::cout << "ready " << ::getpid() << " " << cookie << std::endl;
            forms::ThreadQueue::Current().PumpUntil([] { return false; }, "holding the server's objects");
            return 0;
        }
        if (mode == "lock" || mode == "unlock") {
            vb::ObjectRef factory;
            HRESULT hr = GetClassObject(testing::kEchoClsid, CLSCTX_LOCAL_SERVER, &factory);
            if (Failed(hr)) return 5;
            hr = static_cast<ClassFactory&>(*factory).LockServer(mode == "lock");
            if (Failed(hr)) return 6;
            if (mode == "unlock") return 0;
            vb::ObjectRef echo;
            hr = static_cast<ClassFactory&>(*factory).CreateInstance(nullptr, IID_IDispatch, &echo);
            if (Failed(hr)) return 7;
            const int server = vb::CLng(Call(echo, "Pid"));
            echo = nullptr;
            std::cout << "locked " << ::getpid() << " " << server << std::endl;
            forms::ThreadQueue::Current().PumpUntil([] { return false; }, "holding the server's lock");
            return 0;
        }
        if (mode == "holdcall") {
            vb::ObjectRef echo = CreateObject("VxTest.Echo");
            vb::ObjectRef free = CreateObject("VxTest.Free");
            std::cout << "calling " << ::getpid() << std::endl;
            Call(free, "HoldForObject");
            forms::ThreadQueue::Current().PumpUntil([] { return false; }, "holding the server's objects");
            return 0;
        }
    } catch (const std::exception& e) {
        std::cout << "failed " << e.what() << std::endl;
        return 1;
    }
    std::cerr << "comlocalclient: unknown mode \"" << mode << "\"\n";
    return 2;
}
