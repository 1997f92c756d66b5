// TestServer.cpp - an in-process server the automation tests load from its
// shared library (libcomtestserver.so, "ComTestServer.dll" on Windows): a
// pad-interface-shaped class, an add-in-shaped class and a probe that reports
// the module's counters.
#include <cstdint>

#include "platform/com/ClassFactory.h"
#include "platform/com/MemberTable.h"

namespace {

using vx::com::ArgType;
using vx::com::ByRef;
using vx::com::ByVal;
using vx::com::GuidOf;
using vx::com::MemberTable;
using vx::com::MemberTableBuilder;
using vx::vb::Variant;

// Module-wide: one copy per load of the module.
int gShowTenderInitialized = 0;
// Raised in Class_Terminate, so it counts objects that have ended, while the constructor counts
// those begun.
int gShowTenderTerminated = 0;
// Never lowered: it counts the pads ever made, not those alive, and so can also number them.
int gPadInstances = 0;

class ShowTender : public vx::com::Dispatchable<ShowTender> {
public:
    ShowTender() { ++gShowTenderInitialized; }
    static const MemberTable& Members() {
        static const MemberTable table = MemberTableBuilder<ShowTender>("clsShowTender")
                                             .Get("Caption", {}, [](ShowTender&, auto) { return Variant("Tender"); })
                                             .Build();
        return table;
    }

protected:
    // Runs when the object ends. Probe's Terminated falling short of Initialized means some
    // ShowTender has not ended yet.
    void Class_Terminate() override { ++gShowTenderTerminated; }
};

// Shaped like the pad's script interface: results in a 16-bit Boolean
// out-parameter that receives 1 for success.
class PadInterface : public vx::com::Dispatchable<PadInterface> {
public:
    // Raises the count first, so the first pad is number 1 and the second 2.
    PadInterface() : instance_(++gPadInstances) {}
    static const MemberTable& Members() {
        // Each Id belongs to the member added just before it, so a new member must go after the Id
        // of the one above. The numbers are OpenPort 2, PadIsConnect 5, GetTextVar 10 and Instance
        // 256.
        static const MemberTable table =
            MemberTableBuilder<PadInterface>("ScriptInterfaceUSB")
                .Sub("OpenPort", {ByVal(ArgType::Integer, "nPortNum"), ByVal(ArgType::Long, "nBaud"),
                                  ByRef(ArgType::Boolean, "pbResult")},
                     [](PadInterface& pad, auto a) {
                         // Both must be positive: port 1 at 9600 opens, port 0 does not. The flag
                         // is overwritten on each call, so a refused OpenPort also closes a pad
                         // that was open.
                         pad.open_ = a[0].GetInteger() > 0 && a[1].GetLong() > 0;
                         // Success is the raw value 1, not VB's True, which is -1. A caller
                         // comparing with True sees the difference.
                         a[2] = Variant::Boolean(pad.open_ ? 1 : 0);
                     })
                .Id(2)
                .Sub("PadIsConnect", {ByRef(ArgType::Boolean, "pbResult")},
                     [](PadInterface& pad, auto a) { a[0] = Variant::Boolean(pad.open_ ? 1 : 0); })
                .Id(5)
                .Sub("GetTextVar", {ByVal(ArgType::String, "bstrName"), ByRef(ArgType::String, "pbstrData"),
                                    ByRef(ArgType::Boolean, "pbResult")},
                     [](PadInterface&, auto a) {
                         // The answer carries the name asked for: "x" gives "value of x", so a
                         // test can tell that both strings made the trip.
                         a[1] = Variant("value of " + a[0].GetString());
                         a[2] = Variant::Boolean(1);
                     })
                .Id(0xA)
                .Get("Instance", {}, [](PadInterface& pad, auto) { return Variant(pad.instance_); })
                .Id(0x100)
                .Build();
        return table;
    }

private:
    // Fixed at construction, so two references answering the same Instance lead to the same pad.
    int instance_;
    bool open_ = false;
};

class Probe : public vx::com::Dispatchable<Probe> {
public:
    // The members read the module's counters and nothing of the object itself, so any Probe made
    // from the same load of the module reports the same numbers.
    static const MemberTable& Members() {
        static const MemberTable table =
            MemberTableBuilder<Probe>("Probe")
                .Get("Initialized", {}, [](Probe&, auto) { return Variant(gShowTenderInitialized); })
                .Get("Terminated", {}, [](Probe&, auto) { return Variant(gShowTenderTerminated); })
                .Get("PadInstances", {}, [](Probe&, auto) { return Variant(gPadInstances); })
                .Build();
        return table;
    }
};

// Builds the registration data of the three classes and ties each to its C++ type. The ids must
// differ from each other, the type library's and the dual interface's included.
std::vector<vx::com::ClassInfo> Classes() {
    vx::com::ClassRegistration showTender;
    showTender.clsid = GuidOf("{6C0E2D11-7A3B-4C55-9E21-0B5D3A9F1001}");
    showTender.description = "clsShowTender";
    showTender.progId = "EFT.clsShowTender";

    vx::com::ClassRegistration pad;
    pad.clsid = GuidOf("{6C0E2D11-7A3B-4C55-9E21-0B5D3A9F1002}");
    pad.description = "ScriptInterfaceUSB Class";
    pad.progId = "ComTest.ScriptInterfaceUSB.1";
    pad.versionIndependentProgId = "ComTest.ScriptInterfaceUSB";
    // Only the pad names a type library and a version, so it covers the fuller kind of
    // registration; the other two do with a class id, a description and a ProgID.
    pad.typeLib = GuidOf("{6C0E2D11-7A3B-4C55-9E21-0B5D3A9F1003}");
    pad.version = "1.0";

    vx::com::ClassRegistration probe;
    probe.clsid = GuidOf("{6C0E2D11-7A3B-4C55-9E21-0B5D3A9F1004}");
    probe.description = "Probe";
    probe.progId = "ComTest.Probe";

    return {
        vx::com::DescribeClass<ShowTender>(showTender),
        // The pad class also gives its own dual interface.
        vx::com::DescribeClass<PadInterface>(pad, {GuidOf("{6C0E2D11-7A3B-4C55-9E21-0B5D3A9F1005}")}),
        vx::com::DescribeClass<Probe>(probe),
    };
}

} // namespace

VX_COM_MODULE("C:\\Program Files\\Zarezuzedu\\Vx Tender\\ComTestServer.dll", Classes())
