// Printer.cpp - Windows printer documents in the spool files.
#include "platform/opos/Printer.h"

#include "platform/files/SystemRoot.h"
#include "platform/opos/Spool.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryValues.h"
#include "platform/vb/VbError.h"

#include <cstdlib>
#include <mutex>
#include <set>

namespace vx::opos {

namespace {

constexpr const char* kPrintersKey = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";
constexpr const char* kWindowsKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
// One print zone is 14 * 144 = 2016 twips.
constexpr std::int32_t kZoneTwips = 14 * kTwipsPerCharacter;

} // namespace

// The state of one printed document, shared by the Printer that fills it and, while it is open, by
// the exit-time set below. Start, End and UseFont take no lock themselves: the caller must hold
// `mutex`, so that the records of one call and the position they rely on stay together.
struct Printer::Document {
    struct Font {
        std::string name = "Courier New";
        double size = 10;
        bool bold = false;
        bool operator==(const Font&) const = default;
    };
    std::mutex mutex;
    std::string name;
    std::int32_t width = kPrintableTwips;
    bool open = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    Font font;
    Font recorded; // what the last "font" record of this document said

    void Start() {
        if (open) return;
        open = true;
        AppendSpool(name, "windows", "doc-start", {});
    }
    // Does nothing when no document is open, so ending twice writes one record. The position and
    // `recorded` go back to their defaults, but `font` stays: a font other than the default is
    // recorded again in the next document.
    void End(const char* reason) {
        if (!open) return;
        AppendSpool(name, "windows", "doc-end", {{"reason", std::string(reason)}});
        open = false;
        x = y = 0;
        recorded = Font();
    }
    // Records the font before text is printed in it.
    void UseFont() {
        // Because `recorded` starts as the default font, a document printed in Courier New 10
        // carries no font record at all.
        if (font == recorded) return;
        // Height is points times 20, rounded to the nearest twip: 10 points give 200, 8.25 give
        // 165.
        AppendSpool(name, "windows", "font",
                    {{"name", font.name},
                     {"height", static_cast<std::int64_t>(font.size * 20 + 0.5)},
                     {"bold", static_cast<std::int64_t>(font.bold ? 1 : 0)}});
        recorded = font;
    }
};

namespace {

// Documents that would be left open at exit are ended there.
std::mutex openMutex;
// Holds a share of each tracked document, so one left open outlives its Printer and can still be
// ended at exit. Created by the first Track and not deleted.
std::set<std::shared_ptr<Printer::Document>>* openDocuments = nullptr;

void EndAtExit() {
    std::lock_guard lock(openMutex);
    // With no root open there is no spool to end them in (and none to open).
    if (!openDocuments || !files::SystemRoot::IsOpen()) return;
    for (const auto& document : *openDocuments) {
        std::lock_guard documentLock(document->mutex);
        document->End("exit");
    }
    openDocuments->clear();
}

void Track(const std::shared_ptr<Printer::Document>& document) {
    std::lock_guard lock(openMutex);
    // The first tracked document also registers the exit handler, so it is registered once however
    // many documents follow.
    if (!openDocuments) {
        openDocuments = new std::set<std::shared_ptr<Printer::Document>>;
        std::atexit(EndAtExit);
    }
    openDocuments->insert(document);
}

void Untrack(const std::shared_ptr<Printer::Document>& document) {
    std::lock_guard lock(openMutex);
    if (openDocuments) openDocuments->erase(document);
}

} // namespace

// An empty default name would give an empty spool name, hence the fixed fallback.
Printer::Printer() : Printer(DefaultPrinterName().empty() ? std::string("Printer") : DefaultPrinterName()) {}

Printer::Printer(std::string deviceName) : document_(std::make_shared<Document>()) {
    document_->name = std::move(deviceName);
    // Read once here, so a later change of the value does not affect this object. A value of 40
    // gives 40 * 144 = 5760 twips; a missing one, or one outside 1 to 1000, leaves the width at
    // 11520.
    const auto columns = registry::ReadDword(registry::HKEY_LOCAL_MACHINE,
                                             std::string(kPrintersKey) + "\\" + document_->name, kPageColumnsValue);
    if (columns && *columns >= 1 && *columns <= 1000)
        document_->width = static_cast<std::int32_t>(*columns) * kTwipsPerCharacter;
}

std::int32_t Printer::ScaleWidth() const { return document_->width; }

Printer::~Printer() {
    // VB ends the Printer's document only at exit; an object let go keeps it
    // open until then.
    std::lock_guard lock(document_->mutex);
    if (!document_->open) Untrack(document_);
}

const std::string& Printer::DeviceName() const { return document_->name; }

void Printer::Print(const std::string& text, char separator) {
    bool started = false;
    {
        std::lock_guard lock(document_->mutex);
        Document& d = *document_;
        // Must be read before Start, which sets `open`; only the call that opened the document has
        // to track it.
        started = !d.open;
        d.Start();
        // Empty text writes neither a font nor a text record, but the separator below still
        // applies: Print() with no arguments gives a blank line.
        if (!text.empty()) {
            d.UseFont();
            AppendSpool(d.name, "windows", "text", {{"x", static_cast<std::int64_t>(d.x)}, {"data", text}});
            d.x += TextWidth(text);
        }
        if (separator == ';') {
            // The position stays after the item.
        } else if (separator == ',') {
            // Moves to the start of the next zone, even from an exact boundary: 720 goes to 2016,
            // and 2016 goes to 4032.
            d.x = (d.x / kZoneTwips + 1) * kZoneTwips;
        } else {
            AppendSpool(d.name, "windows", "newline", {});
            d.x = 0;
            d.y += kLineTwips;
        }
    }
    if (started) Track(document_);
}

std::int32_t Printer::CurrentX() const {
    std::lock_guard lock(document_->mutex);
    return document_->x;
}

void Printer::SetCurrentX(std::int32_t twips) {
    std::lock_guard lock(document_->mutex);
    // A negative position becomes 0; there is no upper limit, not even the printable width.
    document_->x = twips < 0 ? 0 : twips;
}

std::int32_t Printer::CurrentY() const {
    std::lock_guard lock(document_->mutex);
    return document_->y;
}

std::int32_t Printer::TextWidth(const std::string& text) const {
    // Counts bytes at a fixed pitch, whatever the font: "ABC" is 3 * 144 = 432 twips.
    return static_cast<std::int32_t>(text.size()) * kTwipsPerCharacter;
}

std::string Printer::FontName() const {
    std::lock_guard lock(document_->mutex);
    return document_->font.name;
}

void Printer::SetFontName(std::string name) {
    std::lock_guard lock(document_->mutex);
    document_->font.name = std::move(name);
}

double Printer::FontSize() const {
    std::lock_guard lock(document_->mutex);
    return document_->font.size;
}

void Printer::SetFontSize(double points) {
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!(points > 0)) vb::Raise(380, "Printer");
    std::lock_guard lock(document_->mutex);
    document_->font.size = points;
}

bool Printer::FontBold() const {
    std::lock_guard lock(document_->mutex);
    return document_->font.bold;
}

void Printer::SetFontBold(bool bold) {
    std::lock_guard lock(document_->mutex);
    document_->font.bold = bold;
}

void Printer::PaintPicture(const std::string& file, std::int32_t x, std::int32_t y) {
    bool started = false;
    {
        std::lock_guard lock(document_->mutex);
        started = !document_->open;
        document_->Start();
        AppendSpool(document_->name, "windows", "picture",
                    {{"file", file}, {"x", static_cast<std::int64_t>(x)}, {"y", static_cast<std::int64_t>(y)}});
    }
    if (started) Track(document_);
}

void Printer::NewPage() {
    bool started = false;
    {
        std::lock_guard lock(document_->mutex);
        started = !document_->open;
        // With no document open, this writes a doc-start and then the page record. The font
        // carries over to the new page without being recorded again.
        document_->Start();
        AppendSpool(document_->name, "windows", "page", {});
        document_->x = document_->y = 0;
    }
    if (started) Track(document_);
}

void Printer::EndDoc() {
    {
        std::lock_guard lock(document_->mutex);
        // Without an open document nothing is recorded and the position is kept, so a CurrentX set
        // before the first output still applies.
        document_->End("enddoc");
    }
    Untrack(document_);
}

void Printer::KillDoc() {
    {
        std::lock_guard lock(document_->mutex);
        // Differs from EndDoc only in the reason recorded; records already appended are not
        // removed here.
        document_->End("killdoc");
    }
    Untrack(document_);
}

bool SetPageColumns(const std::string& name, std::int32_t columns) {
    const std::string key = std::string(kPrintersKey) + "\\" + name;
    if (columns < 1 || columns > 1000 || name.empty() || !registry::KeyExists(registry::HKEY_LOCAL_MACHINE, key))
        return false;
    return registry::WriteDword(registry::HKEY_LOCAL_MACHINE, key, kPageColumnsValue,
                                static_cast<registry::DWORD>(columns)) == registry::ERROR_SUCCESS;
}

std::vector<std::string> PrinterNames() { return registry::SubkeyNames(registry::HKEY_LOCAL_MACHINE, kPrintersKey); }

std::string DefaultPrinterName() {
    const auto device = registry::ReadText(registry::HKEY_CURRENT_USER, kWindowsKey, "Device");
    if (!device) return {};
    // "Kitchen,winspool,Ne00:" gives "Kitchen"; without a comma, find returns npos and the whole
    // value is the name.
    return device->substr(0, device->find(','));
}

bool RegisterPrinter(const std::string& name, bool makeDefault) {
    const std::string key = std::string(kPrintersKey) + "\\" + name;
    // The printer's key is written before the default, so false may also mean that the printer was
    // registered but not made the default.
    if (registry::WriteText(registry::HKEY_LOCAL_MACHINE, key, "Name", name) != registry::ERROR_SUCCESS) return false;
    if (makeDefault) {
        return registry::WriteText(registry::HKEY_CURRENT_USER, kWindowsKey, "Device", name + ",winspool,Ne00:") ==
               registry::ERROR_SUCCESS;
    }
    return true;
}

} // namespace vx::opos
