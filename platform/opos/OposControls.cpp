// OposControls.cpp - member tables, events and registration of the OPOS controls.
#include "platform/opos/OposControls.h"

#include "platform/com/ClassFactory.h"
#include "platform/com/Registration.h"
#include "platform/opos/ReportPrinting.h"

namespace vx::opos {

namespace {

using com::ArgType;
using com::ByRef;
using com::ByVal;
using V = vb::Variant;

// The members every OPOS control offers with the original's identifiers:
// Open 37, ClaimDevice 32, DeviceEnabled 17, Close 35, ReleaseDevice 38.
template <class T>
void AddDeviceMembers(com::MemberTableBuilder<T>& b) {
    // T needs a public Control() that returns the wrapped device. Each Id numbers the member added
    // just before it, so a new member must not be put between the two. Open takes its name by
    // reference but only reads it. Any nonzero Boolean, such as Visual Basic's -1 for True,
    // enables the device.
    b.Method("Open", {ByRef(ArgType::String, "DeviceName")},
             [](T& t, auto a) { return V(t.Control().Open(a[0].GetString())); })
        .Id(37)
        .Method("ClaimDevice", {ByVal(ArgType::Long, "Timeout")},
                [](T& t, auto a) { return V(t.Control().ClaimDevice(a[0].GetLong())); })
        .Id(32)
        .Get("DeviceEnabled", {}, [](T& t, auto) { return V(t.Control().DeviceEnabled()); })
        .Id(17)
        .Let("DeviceEnabled", {ByVal(ArgType::Boolean)},
             [](T& t, auto a) { t.Control().SetDeviceEnabled(a[0].GetBooleanRaw() != 0); })
        .Method("Close", {}, [](T& t, auto) { return V(t.Control().Close()); })
        .Id(35)
        .Method("ReleaseDevice", {}, [](T& t, auto) { return V(t.Control().ReleaseDevice()); })
        .Id(38);
}

} // namespace

// The wrapper makes itself the printer's listener: a status update goes from the printer to
// StatusUpdateEvent and on to the connected sinks. PosPrinterEvents is a private base, so this
// conversion works only inside the class.
PosPrinterControl::PosPrinterControl() : events_(DIID_OPOSPOSPrinterEvents, &EventMembers()) {
    control_.SetEvents(this);
}

void PosPrinterControl::StatusUpdateEvent(std::int32_t data) {
    V args[] = {V(data)};
    // 5 must stay equal to the Id given to StatusUpdateEvent in EventMembers, since sinks are
    // called by number.
    events_.Fire(5, args);
}

const com::MemberTable& PosPrinterControl::EventMembers() {
    // Built once and kept for the life of the process; the constructor hands its address to each
    // sink list, so it must not be a temporary. The handler is empty because the event is carried
    // out by the sinks and not by this object.
    static const com::MemberTable table = com::MemberTableBuilder<PosPrinterControl>("_IOPOSPOSPrinterEvents")
                                              .Sub("StatusUpdateEvent", {ByVal(ArgType::Long, "Data")}, {})
                                              .Id(5)
                                              .Build();
    return table;
}

// One table serves all printer objects; the handlers get the object they act on as their first
// argument. Being written inside the class they reach control_ directly, while the shared device
// members have to go through Control().
const com::MemberTable& PosPrinterControl::Members() {
    using P = PosPrinterControl;
    // Captures nothing and is copied by value into the handlers, which outlive this call;
    // capturing it by reference would leave them with a dangling reference.
    auto L = [](const V& v) { return v.GetLong(); };
    // The members with the original's identifiers come first, so the numbers
    // given to the others never meet them.
    static const com::MemberTable table = [L] {
        com::MemberTableBuilder<P> b("OPOSPOSPrinter");
        // Runs on the same builder before the printer's own members, so the shared numbers 37, 32,
        // 17, 35 and 38 are taken first.
        AddDeviceMembers(b);
        // Methods return the result code to the caller. The property setters return nothing, so a
        // refused value, such as 50 for RecLineChars, shows only in ResultCode.
        b.Method("ClearOutput", {}, [](P& p, auto) { return V(p.control_.ClearOutput()); })
            .Id(34)
            .Get("MapMode", {}, [](P& p, auto) { return V(p.control_.MapMode()); })
            .Id(116)
            .Let("MapMode", {ByVal(ArgType::Long)}, [L](P& p, auto a) { p.control_.SetMapMode(L(a[0])); })
            .Get("RecLetterQuality", {}, [](P& p, auto) { return V(p.control_.RecLetterQuality()); })
            .Id(119)
            .Let("RecLetterQuality", {ByVal(ArgType::Boolean)},
                 [](P& p, auto a) { p.control_.SetRecLetterQuality(a[0].GetBooleanRaw() != 0); })
            .Get("RecLineChars", {}, [](P& p, auto) { return V(p.control_.RecLineChars()); })
            .Id(120)
            .Let("RecLineChars", {ByVal(ArgType::Long)}, [L](P& p, auto a) { p.control_.SetRecLineChars(L(a[0])); })
            .Get("RecLineWidth", {}, [](P& p, auto) { return V(p.control_.RecLineWidth()); })
            .Id(125)
            .Method("CutPaper", {ByVal(ArgType::Long, "Percentage")},
                    [L](P& p, auto a) { return V(p.control_.CutPaper(L(a[0]))); })
            .Id(162)
            .Method("PrintBarCode",
                    {ByVal(ArgType::Long, "Station"), ByVal(ArgType::String, "Data"), ByVal(ArgType::Long, "Symbology"),
                     ByVal(ArgType::Long, "Height"), ByVal(ArgType::Long, "Width"), ByVal(ArgType::Long, "Alignment"),
                     ByVal(ArgType::Long, "TextPosition")},
                    [L](P& p, auto a) {
                        // Arguments are passed by position, so the declared list above and the
                        // printer's parameters must keep the same order; six of the seven are
                        // Longs, and a swap would still compile.
                        return V(p.control_.PrintBarCode(L(a[0]), a[1].GetString(), L(a[2]), L(a[3]), L(a[4]),
                                                         L(a[5]), L(a[6])));
                    })
            .Id(165)
            .Method("PrintNormal", {ByVal(ArgType::Long, "Station"), ByVal(ArgType::String, "Data")},
                    [L](P& p, auto a) { return V(p.control_.PrintNormal(L(a[0]), a[1].GetString())); })
            .Id(168)
            .Method("TransactionPrint", {ByVal(ArgType::Long, "Station"), ByVal(ArgType::Long, "Control")},
                    [L](P& p, auto a) { return V(p.control_.TransactionPrint(L(a[0]), L(a[1]))); })
            .Id(173)
            .Method("SetBitmap",
                    {ByVal(ArgType::Long, "BitmapNumber"), ByVal(ArgType::Long, "Station"),
                     ByVal(ArgType::String, "FileName"), ByVal(ArgType::Long, "Width"),
                     ByVal(ArgType::Long, "Alignment")},
                    [L](P& p, auto a) {
                        // The bitmap number comes before the station here, which puts the file
                        // name at index 2; in PrintBitmap it is at index 1.
                        return V(p.control_.SetBitmap(L(a[0]), L(a[1]), a[2].GetString(), L(a[3]), L(a[4])));
                    })
            .Method("PrintBitmap",
                    {ByVal(ArgType::Long, "Station"), ByVal(ArgType::String, "FileName"),
                     ByVal(ArgType::Long, "Width"), ByVal(ArgType::Long, "Alignment")},
                    [L](P& p, auto a) {
                        return V(p.control_.PrintBitmap(L(a[0]), a[1].GetString(), L(a[2]), L(a[3])));
                    })
            .Get("RecLinesToPaperCut", {}, [](P& p, auto) { return V(p.control_.RecLinesToPaperCut()); })
            .Get("CapRecPapercut", {}, [](P& p, auto) { return V(p.control_.CapRecPapercut()); })
            .Get("RecLineCharsList", {}, [](P& p, auto) { return V(p.control_.RecLineCharsList()); })
            .Get("ResultCode", {}, [](P& p, auto) { return V(p.control_.ResultCode()); })
            .Get("ResultCodeExtended", {}, [](P& p, auto) { return V(p.control_.ResultCodeExtended()); })
            .Get("OpenResult", {}, [](P& p, auto) { return V(p.control_.OpenResult()); });
        return b.Build();
    }();
    return table;
}

// The name is moved into the reader, so it is not to be read again in this constructor. As with
// the printer, the wrapper then registers itself as listener and passes events on to its sinks.
MsrControl::MsrControl(std::string instanceName)
    : control_(std::move(instanceName)), events_(DIID_OPOSMSREvents, &EventMembers()) {
    control_.SetEvents(this);
}

void MsrControl::DataEvent(std::int32_t status) {
    V args[] = {V(status)};
    // 1 is the Id that EventMembers gives DataEvent; the two must change together.
    events_.Fire(1, args);
}

const com::MemberTable& MsrControl::EventMembers() {
    static const com::MemberTable table = com::MemberTableBuilder<MsrControl>("_IOPOSMSREvents")
                                              .Sub("DataEvent", {ByVal(ArgType::Long, "Status")}, {})
                                              .Id(1)
                                              .Build();
    return table;
}

// Built like the printer's table: the shared device members first, then the reader's own, once for
// all readers.
const com::MemberTable& MsrControl::Members() {
    using M = MsrControl;
    static const com::MemberTable table = [] {
        com::MemberTableBuilder<M> b("OPOSMSR");
        AddDeviceMembers(b);
        // Of the three tracks only track 2 has a fixed number, 67; callers reach tracks 1 and 3 by
        // name. The numbered member stays ahead of the unnumbered ones so that no number handed
        // out later can meet it.
        b            .Get("Track2Data", {}, [](M& m, auto) { return V(m.control_.Track2Data()); })
            .Id(67)
            .Get("DataEventEnabled", {}, [](M& m, auto) { return V(m.control_.DataEventEnabled()); })
            .Let("DataEventEnabled", {ByVal(ArgType::Boolean)},
                 [](M& m, auto a) { m.control_.SetDataEventEnabled(a[0].GetBooleanRaw() != 0); })
            .Get("Track1Data", {}, [](M& m, auto) { return V(m.control_.Track1Data()); })
            .Get("Track3Data", {}, [](M& m, auto) { return V(m.control_.Track3Data()); })
            .Get("DataCount", {}, [](M& m, auto) { return V(m.control_.DataCount()); })
            .Get("ResultCode", {}, [](M& m, auto) { return V(m.control_.ResultCode()); });
        return b.Build();
    }();
    return table;
}

void RegisterOposClasses() {
    // A module that registers the controls also has this library's printers:
    // the report controls print through them even where the linker dropped
    // a library nothing else referenced.
    InstallReportPrinting();
    struct Entry {
        com::Guid clsid;
        const char* progId;
        const char* description;
        std::function<vb::ObjectRef()> create;
    };
    // A further control needs only a row here; the loop below does the rest. Readers created this
    // way have an empty instance name.
    const Entry entries[] = {
        {CLSID_OPOSPOSPrinter, kPosPrinterProgId, "OPOS POSPrinter Control 1.11",
         [] { return vb::ObjectRef(new PosPrinterControl()); }},
        {CLSID_OPOSMSR, kMsrProgId, "OPOS MSR Control 1.11", [] { return vb::ObjectRef(new MsrControl()); }},
    };
    // The lock covers the whole loop, so two threads registering at once cannot both find inTable
    // false and add the classes twice.
    static std::mutex mutex;
    static bool inTable = false;
    std::lock_guard lock(mutex);
    for (const auto& entry : entries) {
        com::ClassRegistration registration;
        registration.clsid = entry.clsid;
        registration.description = entry.description;
        registration.progId = entry.progId;
        registration.control = true;
        // Written on every call, because the keys belong to the root's registry and a later call
        // may run against another root.
        com::RegisterClassKeys(registration, "C:\\Windows\\System32\\vx_opos.dll");
        // The class table belongs to the process, so its entries are added on the first pass only,
        // whatever the root.
        if (!inTable) com::ClassTable::Register(com::ClassInfo{registration, {}, entry.create});
    }
    // Set after the loop: set inside it, the first row would keep the second out of the table. If
    // writing the keys throws, this is not reached and a later call tries again.
    inTable = true;
}

} // namespace vx::opos
