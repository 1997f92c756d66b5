// Printer.h - the Windows printers: VB's Printer object (the default printer,
// or one named), the printer list, and their documents in the spool files.
//
// Exports: Printer, PrinterNames, DefaultPrinterName, RegisterPrinter,
// SetPageColumns, kPageColumnsValue.
//
// Page model: fixed pitch of 144 twips a character, lines of 240 twips, a
// printable width of 11520 twips (80 characters) unless the printer's key
// holds the DWORD "PageColumns" (a slip printer: 40, say), read when the
// Printer object is made; ScaleWidth is that many characters. Print writes one item at
// CurrentX; a trailing ";" keeps the print position, a trailing "," moves it
// to the next zone of 14 characters, no separator ends the line. The first
// output opens a document ("doc-start"); EndDoc ends it ("doc-end", reason
// "enddoc"), NewPage starts a page. A document still open when the process
// exits is ended with the reason "exit". The font (FontName, FontSize,
// FontBold) is recorded as a "font" record (name, height in twips, bold)
// before the first text printed in it, when it differs from the font
// recorded last; PaintPicture records the picture's file and place. The
// printers and the default one
// are the registry's: HKEY_LOCAL_MACHINE
//   "SYSTEM\CurrentControlSet\Control\Print\Printers\<name>"
// in system order, and the default in HKEY_CURRENT_USER
//   "Software\Microsoft\Windows NT\CurrentVersion\Windows", value "Device"
// ("<name>,winspool,Ne00:").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::opos {

inline constexpr std::int32_t kTwipsPerCharacter = 144;
inline constexpr std::int32_t kLineTwips = 240;
inline constexpr std::int32_t kPrintableTwips = 11520;
inline constexpr const char* kPageColumnsValue = "PageColumns";

class Printer {
public:
    // The default printer (or "Printer" when the registry names none).
    Printer();
    explicit Printer(std::string deviceName);
    ~Printer();
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    const std::string& DeviceName() const;

    // Prints `text` at CurrentX; `separator` ';' keeps the position, ','
    // moves to the next print zone, anything else ends the line.
    void Print(const std::string& text = {}, char separator = '\0');

    std::int32_t CurrentX() const;
    void SetCurrentX(std::int32_t twips);
    std::int32_t CurrentY() const;
    // The printable width: 11520 twips, or the printer's "PageColumns"
    // characters of 144 twips.
    std::int32_t ScaleWidth() const;
    std::int32_t TextWidth(const std::string& text) const;

    // The font of what is printed next; the default is Courier New, 10 points.
    std::string FontName() const;
    void SetFontName(std::string name);
    double FontSize() const;
    // Raises 380 for a size not above 0.
    void SetFontSize(double points);
    bool FontBold() const;
    void SetFontBold(bool bold);

    // Draws the picture in `file` (a Windows path, as given) with its top
    // left corner at `x`, `y` twips; CurrentX and CurrentY stay.
    void PaintPicture(const std::string& file, std::int32_t x, std::int32_t y);

    void NewPage();
    void EndDoc();
    // Ends the document without printing it (VB's KillDoc).
    void KillDoc();

    // A document being printed (internal: kept until process exit when open).
    struct Document;

private:
    std::shared_ptr<Document> document_;
};

// The printers of the registry, in system order.
std::vector<std::string> PrinterNames();
// The default printer's name; empty when none is set.
std::string DefaultPrinterName();
// Adds a printer to the registry (and makes it the default when asked).
bool RegisterPrinter(const std::string& name, bool makeDefault);
// Sets the printable width of the registered printer `name` to `columns`
// characters (1 to 1000) for Printer objects made afterwards; false when the
// printer is not registered, the width is out of range or the registry
// refuses.
bool SetPageColumns(const std::string& name, std::int32_t columns);

} // namespace vx::opos
