// HostPrinter.cpp - the session's receipt printers over platform/opos.
#include "host/HostPrinter.h"

#include <cctype>

#include "host/Status.h"

namespace vx::host {

using com::ArgType;
using com::ByVal;
using com::Optional;
using vb::Variant;

namespace {

// Compares byte by byte with ASCII-style case folding, so "Till1" matches "TILL1". The casts to
// unsigned char matter: toupper has undefined behaviour for a negative char, which a byte above
// 0x7F can be.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

} // namespace

bool PrinterNameAllowed(const std::string& name) {
    // ".." is refused anywhere in the name, so "a..b" fails too, while a single dot passes.
    if (name.empty() || name.find("..") != std::string::npos) return false;
    for (unsigned char ch : name) {
        if (ch < 0x20 || ch == '/' || ch == '\\' || ch == 0x7F) return false;
    }
    return true;
}

// --- WindowsPrinterControl ---------------------------------------------------------

std::int32_t WindowsPrinterControl::PrintNormal(const std::string& text) {
    std::size_t start = 0;
    // Each LF closes one line, and a CR just before it is dropped. "A\r\nB" prints "A" as a full
    // line, then leaves "B" to the tail below.
    for (std::size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', start)) {
        std::string line = text.substr(start, lf - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        printer_.Print(line);
        start = lf + 1;
    }
    // Text after the last LF goes out with ';', which as in Visual Basic's Print keeps the line
    // open for the next call. Text that ends in LF has no tail.
    if (start < text.size()) printer_.Print(text.substr(start), ';');
    return opos::OPOS_SUCCESS;
}

std::int32_t WindowsPrinterControl::CutPaper(std::int32_t) {
    printer_.EndDoc();
    return opos::OPOS_SUCCESS;
}

const com::MemberTable& WindowsPrinterControl::Members() {
    using W = WindowsPrinterControl;
    // Built once, on the first call, and shared by every instance, so the lambdas take the object
    // as an argument and must capture nothing.
    static const com::MemberTable table =
        com::MemberTableBuilder<W>("WindowsPrinter")
            .Get("DeviceEnabled", {}, [](W& w, auto) { return Variant(w.enabled_); })
            .Let("DeviceEnabled", {ByVal(ArgType::Boolean)},
                 [](W& w, auto a) { w.enabled_ = a[0].GetBooleanRaw() != 0; })
            .Method("CutPaper", {ByVal(ArgType::Long, "Percentage")},
                    [](W& w, auto a) { return Variant(w.CutPaper(a[0].GetLong())); })
            .Method("PrintNormal", {ByVal(ArgType::Long, "Station"), ByVal(ArgType::String, "Data")},
                    [](W& w, auto a) { return Variant(w.PrintNormal(a[1].GetString())); })
            .Build();
    return table;
}

// --- Printer ---------------------------------------------------------------------------

Printer::Printer(std::shared_ptr<HostContext> context, PrinterSettings settings)
    : context_(std::move(context)), settings_(std::move(settings)) {}

Printer::~Printer() {
    // The host closes its devices when it lets its printers go; a control
    // the add-in still holds through CO stays a valid, closed control.
    if (!on_) return;
    if (opos_) opos_->Control().Close();
    if (windows_) windows_->CutPaper(0);
}

bool Printer::Installed() const {
    // The name rule comes before the lookup, so a refused name fails even if a listed printer
    // bears it.
    if (!PrinterNameAllowed(settings_.name)) return false;
    for (const auto& name : opos::PrinterNames()) {
        if (SameName(name, settings_.name)) return true;
    }
    return false;
}

opos::OPOSPOSPrinter& Printer::Opos() {
    // Made once and then kept, so the host and a holder of CO work on the same control. Making it
    // does not open it.
    if (!opos_) opos_ = vb::MakeObject<opos::PosPrinterControl>();
    return opos_->Control();
}

bool Printer::OpenOpos() {
    if (!PrinterNameAllowed(settings_.name)) return false;
    opos::OPOSPOSPrinter& control = Opos();
    const std::int32_t code = control.Open(settings_.name);
    // OPOS_E_ILLEGAL alone covers other failures, so OpenResult must confirm that the control was
    // merely open already. This lets Claim follow SetOn(true) without an error.
    const bool open = code == opos::OPOS_SUCCESS ||
                      (code == opos::OPOS_E_ILLEGAL && control.OpenResult() == opos::OPOS_OR_ALREADYOPEN);
    if (open) on_ = true;
    return open;
}

bool Printer::SetOn(bool on) {
    if (!on) {
        // Closes the control whenever it exists, even with on_ false, since the add-in can open it
        // itself through CO.
        if (opos_) opos_->Control().Close();
        claimed_ = false;
        // Reads on_ before it is cleared below, so a document is ended only for a printer that was
        // on.
        if (windows_ && on_) windows_->CutPaper(0);
        on_ = false;
        return true;
    }
    if (settings_.type == 1) {
        if (!Installed()) return false;
        // Called for its effect: it creates windows_, which the next line dereferences.
        Control();
        windows_->SetDeviceEnabled(true);
        on_ = true;
        return true;
    }
    if (!OpenOpos()) return false;
    opos::OPOSPOSPrinter& control = Opos();
    // A device another control holds stays theirs: the printer is on, but
    // prints nothing until the host claims it.
    if (control.ClaimDevice(0) == opos::OPOS_SUCCESS) {
        claimed_ = true;
        // Enabling comes after the claim because OPOS lets an exclusive-use device such as a POS
        // printer be enabled only once claimed.
        control.SetDeviceEnabled(true);
    }
    return true;
}

std::int32_t Printer::Claim(std::int32_t timeoutMs) {
    // This code stands when the printer is not installed or does not open, whatever code the open
    // itself gave.
    std::int32_t code = opos::OPOS_E_NOSERVICE;
    if (settings_.type == 1) {
        if (Installed()) {
            on_ = true;
            code = opos::OPOS_SUCCESS;
        }
    } else if (OpenOpos()) {
        // Only claims: unlike SetOn, it leaves DeviceEnabled as it was.
        code = Opos().ClaimDevice(timeoutMs);
        if (code == opos::OPOS_SUCCESS) claimed_ = true;
    }
    // Set on success as well as failure, so Status never keeps the outcome of an earlier claim.
    context_->status->Set(code == opos::OPOS_SUCCESS, code);
    return code;
}

void Printer::ReleaseClaim() {
    // The device stays open and on_ stays true, so a later Claim can take it again. Status is not
    // touched.
    if (opos_ && on_) opos_->Control().ReleaseDevice();
    claimed_ = false;
}

std::int32_t Printer::PrintNormal(std::int32_t station, const std::string& text) {
    // Answered here, before Opos() could create a control just to report that it is closed.
    if (!on_) return opos::OPOS_E_CLOSED;
    if (settings_.type == 1) return windows_->PrintNormal(text);
    return Opos().PrintNormal(station, text);
}

std::int32_t Printer::CutPaper(std::int32_t percent) {
    if (!on_) return opos::OPOS_E_CLOSED;
    if (settings_.type == 1) return windows_->CutPaper(percent);
    return Opos().CutPaper(percent);
}

// Asking for CO neither opens nor claims anything, so the control handed out may still be closed.
vb::ObjectRef Printer::Control() {
    if (settings_.type == 1) {
        if (!windows_) windows_ = vb::MakeObject<WindowsPrinterControl>(settings_.name);
        return windows_;
    }
    Opos();
    return opos_;
}

const com::MemberTable& Printer::Members() {
    // Setting ison drops SetOn's result, so a script learns of a failed open by reading ison back.
    static const com::MemberTable table =
        com::MemberTableBuilder<Printer>("Printer")
            .Get("Name", {}, [](Printer& p, auto) { return Variant(p.settings_.name); })
            .Default()
            .Get("PrinterType", {}, [](Printer& p, auto) { return Variant(p.settings_.type); })
            .Get("PrintEnabled", {}, [](Printer& p, auto) { return Variant(p.PrintEnabled()); })
            .Get("OnDemand", {}, [](Printer& p, auto) { return Variant(p.OnDemand()); })
            .Get("ison", {}, [](Printer& p, auto) { return Variant(p.on_); })
            .Let("ison", {ByVal(ArgType::Boolean)}, [](Printer& p, auto a) { p.SetOn(a[0].GetBooleanRaw() != 0); })
            .Method("Release", {},
                    [](Printer& p, auto) {
                        p.ReleaseClaim();
                        // Answers 0 even when no claim was held.
                        return Variant(0);
                    })
            .Method("claim", {Optional(ArgType::Long, "Timeout", Variant(0))},
                    [](Printer& p, auto a) { return Variant(p.Claim(a[0].GetLong())); })
            .Method("PrintNormal", {ByVal(ArgType::Long, "Station"), ByVal(ArgType::String, "Data")},
                    [](Printer& p, auto a) { return Variant(p.PrintNormal(a[0].GetLong(), a[1].GetString())); })
            .Get("CO", {}, [](Printer& p, auto) { return Variant(p.Control()); })
            .Build();
    return table;
}

} // namespace vx::host
