// HostPrinter.h - the register's printers as the session shows them
// (Printer, with its control CO), over the process's table of printer
// devices that writes what reaches paper to the root's spool files.
//
// Exports: PrinterDevices, PrinterSettings, Printer, PrinterControl,
// kPrinterTimeout, kPrinterClosed, kPrinterClaimed, kPrinterNoDevice.
//
// Model: a printer device is known by its name; at most one control holds
// its claim at a time (the host's Printer object or, for example, the
// add-in's own control of the same device). A claim asked while another
// holds the device answers the time-out code 112. Output goes to
// "printers/<name>.spool" in the root, one JSON line per operation
// ({"op":"PrintNormal","station":2,"data":"..."}), every byte kept: bytes
// outside printable ASCII are written as \u00XX with the byte's value. A
// name that could leave the printers folder ("/", "\", "..", control
// characters, empty) names no device: opening it fails.
#pragma once

#include <memory>
#include <string>

#include "host/HostContext.h"
#include "platform/com/MemberTable.h"

namespace vx::host {

inline constexpr std::int32_t kPrinterClosed = 101;
inline constexpr std::int32_t kPrinterClaimed = 102;
inline constexpr std::int32_t kPrinterNoDevice = 104;
inline constexpr std::int32_t kPrinterTimeout = 112;

// The process's printer devices of the open root (forgotten when it closes).
class PrinterDevices {
public:
    // True when `name` can name a device (and so a spool file).
    static bool ValidName(const std::string& name);
    // Claims the device for `owner`: 0, or kPrinterTimeout while another
    // owner holds it, or kPrinterNoDevice for a name that names no device.
    static std::int32_t Claim(const std::string& name, const void* owner);
    // Gives the claim up when `owner` holds it.
    static void Release(const std::string& name, const void* owner);
    // The owner holding the device, or null.
    static const void* Holder(const std::string& name);
    // Appends one operation line to the device's spool; false when the
    // name is refused or the file cannot be written.
    static bool Append(const std::string& name, const std::string& jsonLine);
    // The spool file of a device in the open root.
    static std::string SpoolPath(const std::string& name);
    // A JSON string of 1252 bytes, quotes included.
    static std::string JsonText(const std::string& bytes);
};

// A register's printer columns.
struct PrinterSettings {
    std::string name;
    std::int32_t type = 0;     // 0 OPOS, 1 Windows
    std::int32_t options = 0;  // bit 1: on demand; bit 2: printing enabled
};

class Printer;

// The printer's device control (Printer.CO).
class PrinterControl : public com::Dispatchable<PrinterControl> {
public:
    explicit PrinterControl(Printer& owner) : owner_(&owner) {}
    static const com::MemberTable& Members();

private:
    friend class Printer;
    Printer* owner_;  // the printer owns its control
    bool enabled_ = false;
};

class Printer : public com::Dispatchable<Printer> {
public:
    Printer(std::shared_ptr<HostContext> context, PrinterSettings settings);
    ~Printer() override;

    const PrinterSettings& Settings() const { return settings_; }
    bool PrintEnabled() const { return (settings_.options & 2) != 0; }
    bool OnDemand() const { return (settings_.options & 1) != 0; }
    bool IsOn() const { return open_; }
    // Opens (true) or closes the device; false when the name names none.
    bool SetOn(bool on);
    // Claims the device and leaves the outcome in Status; returns the code.
    std::int32_t Claim();
    void Release();
    // Prints `text` on `station`: 0, kPrinterClosed when not open,
    // kPrinterClaimed while another control holds the device.
    std::int32_t PrintNormal(std::int32_t station, const std::string& text);
    std::int32_t CutPaper(std::int32_t percent);

    static const com::MemberTable& Members();

private:
    std::shared_ptr<HostContext> context_;
    PrinterSettings settings_;
    bool open_ = false;
    vb::Ref<PrinterControl> control_;
};

} // namespace vx::host
