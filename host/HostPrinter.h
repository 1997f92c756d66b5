// HostPrinter.h - the register's receipt printers as the session shows them
// (Register.receiptprinter, receiptprinter2, ActivePrinter), each wrapping
// the platform printer of its name: an OPOS POS printer control (type 0) or
// a Windows printer (type 1).
//
// Exports: PrinterSettings, Printer, WindowsPrinterControl,
// PrinterNameAllowed.
//
// Model: an OPOS printer's CO is the OPOS POS printer control itself, made
// on first use and opened under the printer's name as logical device name.
// `ison` True opens it and, when the device is free, claims and enables it,
// so the host can print at once; `ison` False closes it. `claim` claims the
// opened device (0, or the OPOS code: 112 while another control, such as
// the add-in's own control of the same device, holds it) and leaves the
// outcome in the session's Status; `Release` gives the claim up, which also
// disables the device, as OPOS does. PrintNormal and CutPaper answer the
// control's result codes. A Windows printer has no claim: `claim` answers 0
// when the printer is installed, and its CO takes DeviceEnabled and
// CutPaper, which ends the printed document. Everything reaches the spool
// file "printers/<name>.spool" of the root through platform/opos. A name
// that could leave the printers folder names no printer: opening it fails
// with 109 (no such device).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/HostContext.h"
#include "platform/com/MemberTable.h"
#include "platform/opos/OposControls.h"
#include "platform/opos/Printer.h"

namespace vx::host {

// True when `name` can name a printer (and so a spool file in the root's
// printers folder): not empty, no "/", "\", ".." or control characters.
bool PrinterNameAllowed(const std::string& name);

// A register's printer columns.
struct PrinterSettings {
    std::string name;
    std::int32_t type = 0;     // 0 OPOS, 1 Windows
    std::int32_t options = 0;  // 1: on demand; 2: printing enabled
};

// The CO of a Windows printer: a document on the named Windows printer.
class WindowsPrinterControl : public com::Dispatchable<WindowsPrinterControl> {
public:
    explicit WindowsPrinterControl(std::string name) : printer_(std::move(name)) {}

    bool DeviceEnabled() const { return enabled_; }
    void SetDeviceEnabled(bool enabled) { enabled_ = enabled; }
    // Prints `text`, each LF (with or without CR) ending a line; 0.
    std::int32_t PrintNormal(const std::string& text);
    // Ends the document (a Windows printer cuts nothing); 0.
    std::int32_t CutPaper(std::int32_t percent);

    static const com::MemberTable& Members();

private:
    opos::Printer printer_;
    bool enabled_ = false;
};

class Printer : public com::Dispatchable<Printer> {
public:
    Printer(std::shared_ptr<HostContext> context, PrinterSettings settings);
    ~Printer() override;

    const PrinterSettings& Settings() const { return settings_; }
    // False when the options are 0, 1, 4 or 5 (bit 2 clear), as the back
    // office reads the same column; the name is not looked at.
    bool PrintEnabled() const { return (settings_.options & 2) != 0; }
    bool OnDemand() const { return (settings_.options & 1) != 0; }
    bool IsOn() const { return on_; }
    // On: opens the device (and, for OPOS, claims and enables it when it
    // is free); false when the name names no installed printer. Off:
    // closes it; always true.
    bool SetOn(bool on);
    // Claims the device, waiting up to `timeoutMs`, opening it first when
    // needed; leaves the outcome in Status and returns the result code.
    std::int32_t Claim(std::int32_t timeoutMs);
    // Gives the host's claim up (named apart from Object::Release, which
    // counts references).
    void ReleaseClaim();
    // True while this printer's own control holds the device's claim (an
    // OPOS printer that `ison` or `claim` claimed and nothing released).
    bool HoldsClaim() const { return claimed_; }
    // Prints `text` on `station`: 0, or the OPOS code (101 when the printer
    // is not on, 103 not claimed, 105 disabled, ...).
    std::int32_t PrintNormal(std::int32_t station, const std::string& text);
    std::int32_t CutPaper(std::int32_t percent);
    // The printer's control (CO): the OPOS control, or the Windows
    // printer's document control.
    vb::ObjectRef Control();

    static const com::MemberTable& Members();

private:
    bool Installed() const;
    opos::OPOSPOSPrinter& Opos();
    // Opens an OPOS control; true when it is (or already was) open.
    bool OpenOpos();

    std::shared_ptr<HostContext> context_;
    PrinterSettings settings_;
    bool on_ = false;
    bool claimed_ = false;
    vb::Ref<opos::PosPrinterControl> opos_;
    vb::Ref<WindowsPrinterControl> windows_;
};

} // namespace vx::host
