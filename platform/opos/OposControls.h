// OposControls.h - the OPOS controls as automation objects: what forms and the
// host's register printers hold, reached by name and by dispatch identifier,
// with their events raised through connection points.
//
// Exports: PosPrinterControl, MsrControl, their class identifiers and event
// interfaces, RegisterOposClasses.
//
// Each wraps its C++ control (OPOSPOSPrinter, OPOSMSR) and keeps the
// original's dispatch identifiers where the system calls by number: Open 37,
// ClaimDevice 32, DeviceEnabled 17, MapMode 116, RecLetterQuality 119,
// RecLineChars 120, RecLineWidth 125, TransactionPrint 173, PrintNormal 168,
// PrintBarCode 165, CutPaper 162, ClearOutput 34, ReleaseDevice 38, Close 35,
// the reader's track text 67; the members used only by name get numbers of
// their own. Events: DataEvent(Status) 1, StatusUpdateEvent(Data) 5.
#pragma once

#include "platform/com/ConnectionPoint.h"
#include "platform/com/Guid.h"
#include "platform/com/MemberTable.h"
#include "platform/opos/OPOSMSR.h"
#include "platform/opos/OPOSPOSPrinter.h"

namespace vx::opos {

inline constexpr com::Guid CLSID_OPOSPOSPrinter{0x5E0A4C21, 0x7B3D, 0x4F1A, {0x9C, 0x10, 0x56, 0x78, 0x00, 0x01, 0x11, 0x01}};
inline constexpr com::Guid DIID_OPOSPOSPrinterEvents{0x5E0A4C22, 0x7B3D, 0x4F1A, {0x9C, 0x10, 0x56, 0x78, 0x00, 0x01, 0x11, 0x01}};
inline constexpr com::Guid CLSID_OPOSMSR{0x5E0A4C23, 0x7B3D, 0x4F1A, {0x9C, 0x10, 0x56, 0x78, 0x00, 0x01, 0x11, 0x01}};
inline constexpr com::Guid DIID_OPOSMSREvents{0x5E0A4C24, 0x7B3D, 0x4F1A, {0x9C, 0x10, 0x56, 0x78, 0x00, 0x01, 0x11, 0x01}};

inline constexpr const char* kPosPrinterProgId = "OposPOSPrinter_1_11_LibCtl.OPOSPOSPrinter";
inline constexpr const char* kMsrProgId = "OposMSR_1_11_LibCtl.OPOSMSR";

class PosPrinterControl : public com::Dispatchable<PosPrinterControl>,
                          public com::ConnectionPointContainer,
                          private PosPrinterEvents {
public:
    static const com::MemberTable& Members();
    static const com::MemberTable& EventMembers();

    PosPrinterControl();
    OPOSPOSPrinter& Control() { return control_; }
    std::vector<com::ConnectionPoint*> ConnectionPoints() override { return {&events_}; }

private:
    void StatusUpdateEvent(std::int32_t data) override;
    OPOSPOSPrinter control_;
    com::SinkList events_;
};

class MsrControl : public com::Dispatchable<MsrControl>, public com::ConnectionPointContainer, private MsrEvents {
public:
    static const com::MemberTable& Members();
    static const com::MemberTable& EventMembers();

    // `instanceName` is what the test hook finds the reader by.
    explicit MsrControl(std::string instanceName = {});
    OPOSMSR& Control() { return control_; }
    std::vector<com::ConnectionPoint*> ConnectionPoints() override { return {&events_}; }

private:
    void DataEvent(std::int32_t status) override;
    OPOSMSR control_;
    com::SinkList events_;
};

// Makes both controls creatable by ProgID in this process (class keys in the
// root's registry, class objects in the process's class table), and installs
// the report controls' printing (InstallReportPrinting). Idempotent
// per root; throws vb::VbError when the registry refuses.
void RegisterOposClasses();

} // namespace vx::opos
