// ReportControl.h - the vendor report control (`VSPrinter`), reached by
// dispatch id: documents of pages holding tables and pictures, laid out on
// a Letter page, previewed, and printed to a Windows printer's spool.
//
// Exports: ReportControl, ReportPage, ReportTable, ReportPicture,
// ReportCellSetting, ReportPrinter, SetReportPrinter.
//
// Model. StartDocument opens page 1; tables are built between StartTable
// and EndTable (AddTable gives the format, header and body; TableCell puts
// a cell setting) and laid out at EndTable in the font current then; rows
// that do not fit start a new page. Line height is a fixed size x 24 twips
// for a font of `size` points, on a page of 12240 x 15840 twips less the
// margins. Tables and pictures keep their place on the page in twips (a
// table its left edge and top, each column its width and alignment), which
// is what the printer draws from. Every page start and end raises PageBegins/PageEnds, re-entrantly
// inside StartDocument, NewPage, EndDocument and at automatic breaks; a
// handler may add tables there (a header), which land on the new page; a
// PageEnds handler's tables stay on the ending page (a foot), below its
// bottom margin when they do not fit, and never break it again.
// Format: columns separated by "|", each an alignment ("<" left, ">" right,
// "^" centre), an optional "~" and a width in twips, the whole optionally
// closed by ";". Body: rows separated by ";", cells by
// "|". Rows in the font "3 of 9 Barcode" (Code 39) are kept as text.
// Settings with no known meaning (page 76, tables 108 and 132, cell settings
// 22 and 25) are stored and visible, with no effect.
#pragma once

#include "platform/forms/Control.h"
#include "platform/forms/StoredValues.h"
#include "platform/vb/Variant.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vx::forms {

struct ReportCellSetting {
    int setting = 0;
    int row1 = 0, col1 = 0, row2 = 0, col2 = 0;
    vb::Variant value;
};

struct ReportTable {
    struct Column {
        char alignment = '<';
        int width = 0;
    };
    std::vector<Column> columns;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;   // the rows on this page
    std::string fontName;
    double fontSize = 0;
    bool fontBold = false;
    int left = 0;                                 // twips from the page's left edge
    int top = 0;                                  // twips from the page top
    std::vector<ReportCellSetting> cellSettings;
    std::map<int, vb::Variant> settings;          // 108, 132 at the time
};

struct ReportPicture {
    std::string path;
    int x = 0, y = 0;
};

struct ReportPage {
    std::vector<ReportTable> tables;
    std::vector<ReportPicture> pictures;
};

// What draws the pages on a printer: the Windows printer's name as Device
// holds it ("" for the default printer) and the pages; it raises a VB error
// when the printer fails.
using ReportPrinter = std::function<void(const std::string& device, const std::vector<ReportPage>& pages)>;

// Installs where PrintDocument sends the pages, for every report control of
// the process, and answers the one installed before. The Windows printers
// (platform/opos) install theirs when they are loaded; with none installed
// PrintDocument raises 482.
ReportPrinter SetReportPrinter(ReportPrinter printer);

class ReportControl : public Control {
public:
    ReportControl(Form* form, std::string name, int index = -1);

    // Opens a new document (page 1). Raises PageBegins.
    void StartDocument();
    // Ends the current page and opens the next (PageEnds, PageBegins).
    void NewPage();
    // Ends the document (PageEnds of the last page).
    void EndDocument();
    // Sends the pages to the printer named by Device; raises 482 with no
    // document or no printer, or what the printer raises.
    void PrintDocument();
    // Shows the page-setup dialog (answered by the operator through the box
    // service); returns the answer. Nothing changes.
    int PageSetup();

    double Zoom() const;
    void Zoom(double v);
    std::string Device() const;
    void Device(std::string v);
    int PageWidth() const { return pageWidth_; }
    int PageHeight() const { return pageHeight_; }
    int Margin(int side) const;            // 0 left, 1 top, 2 right, 3 bottom
    void Margin(int side, int twips);
    int PageCount() const { return static_cast<int>(pages_.size()); }
    int PreviewPage() const;
    // 1..PageCount, else 380; raises PreviewPageChanged.
    void PreviewPage(int page);
    const std::vector<ReportPage>& Pages() const { return pages_; }
    bool InDocument() const { return open_; }

    void StartTable();
    // Raises 5 for a bad format.
    void AddTable(const std::string& format, const std::string& header, const std::string& body);
    void TableCell(int setting, int row1, int col1, int row2, int col2, vb::Variant value);
    // Lays the table out in the current font (5 outside StartTable).
    void EndTable();
    // Draws the picture at the Windows `path` (read now, with LoadPicture's
    // errors) at (x, y) twips; the page keeps its Windows path.
    void DrawPicture(const std::string& path, int x, int y);

    vb::Variant Stored(std::int32_t dispid) const { return stored_.Get(dispid); }
    void Store(std::int32_t dispid, vb::Variant v) { stored_.Set(dispid, std::move(v)); }

    Event<> PageBegins;
    Event<> PageEnds;
    Event<> ZoomChanged;
    Event<int> PreviewPageChanged;   // page

    void ResetToDefaults() override;
    const com::MemberTable* OwnMembers() const override;

private:
    void BeginPage();
    void EndPage();
    int Bottom() const { return pageHeight_ - margins_[3]; }

    std::vector<ReportPage> pages_;
    bool open_ = false;
    bool endingPage_ = false;
    int y_ = 0;
    double zoom_ = 100;
    std::string device_;
    int pageWidth_ = 12240, pageHeight_ = 15840;
    int margins_[4] = {1440, 1440, 1440, 1440};
    int previewPage_ = 1;
    std::vector<ReportTable> building_;   // a stack: page handlers may build tables too
    StoredValues stored_;
};

} // namespace vx::forms
