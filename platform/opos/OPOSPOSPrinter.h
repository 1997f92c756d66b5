// OPOSPOSPrinter.h - the OPOS POS printer control (receipt station), as the
// tender screens, the host's register printers and the settlement programs
// drive it; what reaches paper goes to the device's spool file.
//
// Exports: OPOSPOSPrinter, PosPrinterEvents, the station, map-mode,
// transaction and bar-code constants.
//
// What OPOS promises and this stand-in keeps: members answer result codes and
// never raise; ResultCode holds the last one (0 success, 101 closed, 102
// claimed, 103 not claimed, 105 disabled, 106 illegal, 107 no hardware, 109 no
// such device, 111 failure, 112 time-out, 114 extended with
// ResultCodeExtended 203 when the receipt paper is empty). Open on an open
// control gives 106 with OpenResult 301; release and close of a closed control
// give 101 quietly. A claim is exclusive per device across every process of
// the root; ClaimDevice(t) waits up to t ms. The device: only the receipt
// station (2); RecLineCharsList "42,45,56"; RecLineWidth 576 dots (map mode
// 1), 7200 in metric (4); RecLinesToPaperCut 4; CapRecPapercut True (a test
// may set both, and the claim's answer, per device: PrinterAnswers). Escape
// sequences are kept exactly as sent. TransactionPrint(2, 11) buffers and
// (2, 12) prints the buffer; ClearOutput discards it and records the discard.
// Code 39 data outside its characters gives 106, a missing or non-BMP bitmap
// 109. Open, claim, enable, disable, release, close and SetBitmap of an
// open control each leave a "device" record with their answer in the spool
// (a disable or release that a release or close implies carries "by"); a
// control destroyed while open closes its device.
// StatusUpdateEvent is raised only by test injection, on the UI thread.
// Left out: the journal and slip stations, asynchronous output, rotation.
#pragma once

#include "platform/opos/OposDevice.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vx::opos {

inline constexpr std::int32_t PTR_S_RECEIPT = 2;
inline constexpr std::int32_t PTR_MM_DOTS = 1;
inline constexpr std::int32_t PTR_MM_TWIPS = 2;
inline constexpr std::int32_t PTR_MM_ENGLISH = 3;
inline constexpr std::int32_t PTR_MM_METRIC = 4;
inline constexpr std::int32_t PTR_TP_TRANSACTION = 11;
inline constexpr std::int32_t PTR_TP_NORMAL = 12;
inline constexpr std::int32_t PTR_BCS_Code39 = 108;
inline constexpr std::int32_t PTR_BCS_Code128 = 110;

// The control's event interface; runs on the UI thread of the control.
class PosPrinterEvents {
public:
    virtual ~PosPrinterEvents() = default;
    virtual void StatusUpdateEvent(std::int32_t /*data*/) {}
};

class OPOSPOSPrinter : public OposDevice {
public:
    // The control belongs to the calling thread's UI loop.
    OPOSPOSPrinter();
    ~OPOSPOSPrinter();
    OPOSPOSPrinter(const OPOSPOSPrinter&) = delete;
    OPOSPOSPrinter& operator=(const OPOSPOSPrinter&) = delete;

    void SetEvents(PosPrinterEvents* events) { events_ = events; }

    std::int32_t MapMode() const { return mapMode_; }
    void SetMapMode(std::int32_t mode);
    bool RecLetterQuality() const { return letterQuality_; }
    void SetRecLetterQuality(bool on);
    std::int32_t RecLineChars() const { return lineChars_; }
    void SetRecLineChars(std::int32_t chars);
    std::string RecLineCharsList() const { return "42,45,56"; }
    std::int32_t RecLineWidth() const;
    // 4 and True unless a test set the device's answers (Devices.h).
    std::int32_t RecLinesToPaperCut() const;
    bool CapRecPapercut() const;

    std::int32_t TransactionPrint(std::int32_t station, std::int32_t control);
    std::int32_t PrintNormal(std::int32_t station, const std::string& data);
    std::int32_t PrintBarCode(std::int32_t station, const std::string& data, std::int32_t symbology,
                              std::int32_t height, std::int32_t width, std::int32_t alignment,
                              std::int32_t textPosition);
    std::int32_t SetBitmap(std::int32_t number, std::int32_t station, const std::string& fileName,
                           std::int32_t width, std::int32_t alignment);
    std::int32_t PrintBitmap(std::int32_t station, const std::string& fileName, std::int32_t width,
                             std::int32_t alignment);
    std::int32_t CutPaper(std::int32_t percentage);
    std::int32_t ClearOutput();

    // Test injection: raises StatusUpdateEvent(data) on the control's UI
    // thread the next time it pumps. Callable from any thread.
    void InjectStatusUpdate(std::int32_t data);

private:
    struct Pending {
        std::string op;
        std::vector<std::pair<std::string, std::int64_t>> numbers;
        std::vector<std::pair<std::string, std::string>> texts;
    };
    void OnOpened() override;
    void OnClosed() override;
    bool OpenedElsewhere(const std::string& deviceName) override;
    std::int32_t ClaimRefused() override;
    std::int32_t EnableRefused(bool enabling) override;
    // Each step of the device's life, and each bitmap set-up, is one record
    // of kind "device" in the spool, beside what reached paper.
    void OnLifeSteps(std::vector<LifeStep> steps) override;
    // The code that forbids output now (closed, not claimed, disabled,
    // wrong station, an injected fault); 0 when output may go ahead.
    std::int32_t OutputBlocked(std::int32_t station);
    std::int32_t Emit(Pending record);
    void Write(const Pending& record);

    PosPrinterEvents* events_ = nullptr;
    std::shared_ptr<bool> alive_;
    std::int32_t mapMode_ = PTR_MM_DOTS;
    bool letterQuality_ = false;
    std::int32_t lineChars_ = 42;
    bool inTransaction_ = false;
    std::vector<Pending> buffered_;
    std::map<std::int32_t, std::string> bitmaps_;
};

} // namespace vx::opos
