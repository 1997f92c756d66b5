// HostPrinter.cpp - printer devices, spool files and the session's printers.
#include "host/HostPrinter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>

#include "host/Status.h"
#include "platform/files/SystemRoot.h"
#include "platform/vb/VbError.h"

namespace vx::host {

using com::ArgType;
using com::ByVal;
using com::Optional;
using vb::Variant;

namespace {

struct DeviceTable {
    std::mutex mutex;
    std::map<std::string, const void*> holders;
    int listener = 0;
};

DeviceTable& Devices() {
    static DeviceTable* table = [] {
        auto* t = new DeviceTable;
        t->listener = files::SystemRoot::AddListener([t](files::RootEvent event, const std::filesystem::path&) {
            if (event == files::RootEvent::Closing) {
                std::lock_guard lock(t->mutex);
                t->holders.clear();
            }
        });
        return t;
    }();
    return *table;
}

} // namespace

bool PrinterDevices::ValidName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find("..") != std::string::npos) return false;
    for (unsigned char ch : name) {
        if (ch < 0x20 || ch == '/' || ch == '\\' || ch == 0x7F) return false;
    }
    return true;
}

std::int32_t PrinterDevices::Claim(const std::string& name, const void* owner) {
    if (!ValidName(name)) return kPrinterNoDevice;
    DeviceTable& t = Devices();
    std::lock_guard lock(t.mutex);
    auto& holder = t.holders[name];
    if (holder && holder != owner) return kPrinterTimeout;
    holder = owner;
    return 0;
}

void PrinterDevices::Release(const std::string& name, const void* owner) {
    DeviceTable& t = Devices();
    std::lock_guard lock(t.mutex);
    auto it = t.holders.find(name);
    if (it != t.holders.end() && it->second == owner) t.holders.erase(it);
}

const void* PrinterDevices::Holder(const std::string& name) {
    DeviceTable& t = Devices();
    std::lock_guard lock(t.mutex);
    auto it = t.holders.find(name);
    return it == t.holders.end() ? nullptr : it->second;
}

std::string PrinterDevices::SpoolPath(const std::string& name) {
    return (files::SystemRoot::Path() / "printers" / (name + ".spool")).string();
}

std::string PrinterDevices::JsonText(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char ch : bytes) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += static_cast<char>(ch);
        } else if (ch >= 0x20 && ch < 0x7F) {
            out += static_cast<char>(ch);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", ch);
            out += buf;
        }
    }
    return out + "\"";
}

bool PrinterDevices::Append(const std::string& name, const std::string& jsonLine) {
    if (!ValidName(name)) return false;
    const std::filesystem::path folder = files::SystemRoot::Path() / "printers";
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        ::chmod(folder.c_str(), 0700);
    }
    const std::string path = SpoolPath(name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string line = jsonLine + "\n";
    const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    return ok;
}

// --- PrinterControl ------------------------------------------------------------

const com::MemberTable& PrinterControl::Members() {
    static const com::MemberTable table =
        com::MemberTableBuilder<PrinterControl>("OPOSPOSPrinter")
            .Get("DeviceEnabled", {}, [](PrinterControl& c, auto) { return Variant(c.enabled_); })
            .Let("DeviceEnabled", {ByVal(ArgType::Boolean)},
                 [](PrinterControl& c, auto a) { c.enabled_ = a[0].GetBooleanRaw() != 0; })
            .Method("CutPaper", {ByVal(ArgType::Long, "Percentage")},
                    [](PrinterControl& c, auto a) {
                        return Variant(c.owner_ ? c.owner_->CutPaper(a[0].GetLong()) : kPrinterClosed);
                    })
            .Method("PrintNormal", {ByVal(ArgType::Long, "Station"), ByVal(ArgType::String, "Data")},
                    [](PrinterControl& c, auto a) {
                        return Variant(c.owner_ ? c.owner_->PrintNormal(a[0].GetLong(), a[1].GetString()) : kPrinterClosed);
                    })
            .Build();
    return table;
}

// --- Printer -----------------------------------------------------------------------

Printer::Printer(std::shared_ptr<HostContext> context, PrinterSettings settings)
    : context_(std::move(context)), settings_(std::move(settings)), control_(vb::MakeObject<PrinterControl>(*this)) {}

Printer::~Printer() {
    control_->owner_ = nullptr;
    PrinterDevices::Release(settings_.name, this);
}

bool Printer::SetOn(bool on) {
    if (!on) {
        PrinterDevices::Release(settings_.name, this);
        open_ = false;
        return true;
    }
    if (!PrinterDevices::ValidName(settings_.name)) return false;
    open_ = true;
    return true;
}

std::int32_t Printer::Claim() {
    std::int32_t code = kPrinterNoDevice;
    if (SetOn(true)) code = PrinterDevices::Claim(settings_.name, this);
    context_->status->Set(code == 0, code);
    return code;
}

void Printer::Release() { PrinterDevices::Release(settings_.name, this); }

std::int32_t Printer::PrintNormal(std::int32_t station, const std::string& text) {
    if (!open_) return kPrinterClosed;
    const void* holder = PrinterDevices::Holder(settings_.name);
    if (holder && holder != this) return kPrinterClaimed;
    const std::string line = "{\"op\":\"PrintNormal\",\"station\":" + std::to_string(station) +
                             ",\"data\":" + PrinterDevices::JsonText(text) + "}";
    return PrinterDevices::Append(settings_.name, line) ? 0 : kPrinterNoDevice;
}

std::int32_t Printer::CutPaper(std::int32_t percent) {
    if (!open_) return kPrinterClosed;
    const void* holder = PrinterDevices::Holder(settings_.name);
    if (holder && holder != this) return kPrinterClaimed;
    return PrinterDevices::Append(settings_.name,
                                  "{\"op\":\"CutPaper\",\"percent\":" + std::to_string(percent) + "}")
               ? 0
               : kPrinterNoDevice;
}

const com::MemberTable& Printer::Members() {
    static const com::MemberTable table =
        com::MemberTableBuilder<Printer>("Printer")
            .Get("Name", {}, [](Printer& p, auto) { return Variant(p.settings_.name); })
            .Default()
            .Get("PrinterType", {}, [](Printer& p, auto) { return Variant(p.settings_.type); })
            .Get("PrintEnabled", {}, [](Printer& p, auto) { return Variant(p.PrintEnabled()); })
            .Get("OnDemand", {}, [](Printer& p, auto) { return Variant(p.OnDemand()); })
            .Get("ison", {}, [](Printer& p, auto) { return Variant(p.open_); })
            .Let("ison", {ByVal(ArgType::Boolean)}, [](Printer& p, auto a) { p.SetOn(a[0].GetBooleanRaw() != 0); })
            .Method("Release", {},
                    [](Printer& p, auto) {
                        p.Release();
                        return Variant(0);
                    })
            .Method("claim", {Optional(ArgType::Long, "Timeout", Variant(0))},
                    [](Printer& p, auto) { return Variant(p.Claim()); })
            .Method("PrintNormal", {ByVal(ArgType::Long, "Station"), ByVal(ArgType::String, "Data")},
                    [](Printer& p, auto a) { return Variant(p.PrintNormal(a[0].GetLong(), a[1].GetString())); })
            .Get("CO", {}, [](Printer& p, auto) { return Variant(p.control_); })
            .Build();
    return table;
}

} // namespace vx::host
