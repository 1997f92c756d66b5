// ReportControl.cpp - the report control's page model, layout and printing.
#include "platform/forms/ReportControl.h"

#include "platform/forms/Controls.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/vb/VbError.h"

#include <mutex>

namespace vx::forms {

namespace {

// The installed printer; reached through a function so that a module
// installing it while it loads finds it constructed.
struct PrinterSlot {
    // Guards printer; hold it only to swap or copy, not during a print.
    std::mutex mutex;
    ReportPrinter printer;
};
PrinterSlot& Installed() {
    static PrinterSlot slot;
    return slot;
}

// The result has at least one part, and empty parts are kept: "a||b" gives "a", "" and "b". An
// empty text gives one empty part, which is why AddTable checks header and body for emptiness
// first.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

} // namespace

ReportPrinter SetReportPrinter(ReportPrinter printer) {
    PrinterSlot& slot = Installed();
    std::lock_guard lock(slot.mutex);
    // After the swap the parameter holds the former printer, so the caller gets it back and can
    // install it again later.
    std::swap(slot.printer, printer);
    return printer;
}

ReportControl::ReportControl(Form* form, std::string name, int index) : Control(form, std::move(name), "VSPrinter", index) {
    // The qualified name makes plain that this class's version runs: virtual dispatch does not
    // reach a derived class during construction.
    ReportControl::ResetToDefaults();
}

void ReportControl::ResetToDefaults() {
    // The base comes first, because the font set below would otherwise be overwritten by its
    // defaults.
    Control::ResetToDefaults();
    base_.fontName = "Arial";
    base_.fontSize = 10;
    pages_.clear();
    open_ = false;
    y_ = 0;
    zoom_ = 100;
    device_.clear();
    // 1440 twips are one inch, in the order left, top, right, bottom.
    margins_[0] = margins_[1] = margins_[2] = margins_[3] = 1440;
    previewPage_ = 1;
    building_.clear();
    stored_.Clear();
}

void ReportControl::BeginPage() {
    // The page and its start position must exist before the event: a PageBegins handler may add a
    // heading, which goes on the last page at y_.
    pages_.emplace_back();
    y_ = margins_[1];
    Changed("Pages");
    RaiseEvent("PageBegins", PageBegins);
}

void ReportControl::EndPage() {
    // What the handlers add now is the ending page's foot: it stays on that
    // page, so a foot that does not fit cannot end the page once more.
    const bool outer = !endingPage_;
    endingPage_ = true;
    try {
        RaiseEvent("PageEnds", PageEnds);
    } catch (...) {
        // Only the call that set the flag clears it, also when a handler throws. Left set, it
        // would keep EndTable from ever breaking a page again.
        if (outer) endingPage_ = false;
        throw;
    }
    if (outer) endingPage_ = false;
}

void ReportControl::StartDocument() {
    Touch();
    pages_.clear();
    building_.clear();
    // Set before BeginPage, since a table ended in the PageBegins handler would otherwise find no
    // open document and start another one.
    open_ = true;
    previewPage_ = 1;
    BeginPage();
}

void ReportControl::NewPage() {
    Touch();
    // Unlike EndDocument, which returns quietly, this raises error 5 when no document is open.
    if (!open_) vx::vb::Raise(5, Name(), "No document is open");
    EndPage();
    BeginPage();
}

void ReportControl::EndDocument() {
    Touch();
    if (!open_) return;
    // The document stays open while the foot is added. If open_ were cleared first, a table in the
    // PageEnds handler would call StartDocument, which empties the pages.
    EndPage();
    open_ = false;
    Changed("Pages");
}

void ReportControl::PrintDocument() {
    Touch();
    // The same error 482 answers for having no pages and, further down, for having no printer
    // installed.
    if (pages_.empty()) vx::vb::Raise(482, Name(), "Printer error");
    ReportPrinter printer;
    {
        PrinterSlot& slot = Installed();
        std::lock_guard lock(slot.mutex);
        // Copied under the lock and called after it is released, so a printer that calls
        // SetReportPrinter does not deadlock, and a long print does not block others.
        printer = slot.printer;
    }
    if (!printer) vx::vb::Raise(482, Name(), "Printer error");
    printer(device_, pages_);
}

int ReportControl::PageSetup() {
    Touch();
    return MsgBox("Page Setup", vbOKCancel, "Page Setup");
}

double ReportControl::Zoom() const {
    Touch();
    return zoom_;
}

void ReportControl::Zoom(double v) {
    Touch();
    if (v <= 0) vx::vb::Raise(380, Name());
    // Setting the value it already has raises no event, so a ZoomChanged handler that sets the
    // same zoom again does not loop.
    if (v == zoom_) return;
    zoom_ = v;
    Changed("Zoom");
    RaiseEvent("ZoomChanged", ZoomChanged);
}

std::string ReportControl::Device() const {
    Touch();
    return device_;
}

void ReportControl::Device(std::string v) {
    Touch();
    device_ = std::move(v);
}

int ReportControl::Margin(int side) const {
    Touch();
    // The mask keeps the index within the four margins: 0 to 3 are left, top, right and bottom,
    // and 5 wraps round to 1.
    return margins_[side & 3];
}

void ReportControl::Margin(int side, int twips) {
    Touch();
    if (twips < 0) vx::vb::Raise(380, Name());
    // Does not move y_: a new top margin takes effect when the next page begins, a new left margin
    // with the next table part placed.
    margins_[side & 3] = twips;
}

int ReportControl::PreviewPage() const {
    Touch();
    return previewPage_;
}

void ReportControl::PreviewPage(int page) {
    Touch();
    // Pages count from 1. With a page count of 0 each value is refused.
    if (page < 1 || page > PageCount()) vx::vb::Raise(380, Name());
    if (page == previewPage_) return;
    previewPage_ = page;
    Changed("PreviewPage");
    RaiseEvent("PreviewPageChanged", PreviewPageChanged, page);
}

void ReportControl::StartTable() {
    Touch();
    // Tables under construction form a stack: AddTable, TableCell and EndTable work on the one
    // started last.
    building_.emplace_back();
}

void ReportControl::AddTable(const std::string& format, const std::string& header, const std::string& body) {
    Touch();
    // The columns are parsed in full before building_ is touched, so a bad format raises and
    // leaves the table as it was. For example, "<1440|>~720;" gives a column '<' of 1440 and a
    // column '>' of 720.
    std::vector<ReportTable::Column> columns;
    // A format may close with ";" and a column may carry "~" after its
    // alignment (no wrapping): neither changes the layout kept here.
    std::string columnsText = format;
    if (!columnsText.empty() && columnsText.back() == ';') columnsText.pop_back();
    for (const std::string& col : Split(columnsText, '|')) {
        ReportTable::Column c;
        std::size_t i = 0;
        if (!col.empty() && (col[0] == '<' || col[0] == '>' || col[0] == '^')) {
            c.alignment = col[0];
            i = 1;
        }
        if (i < col.size() && col[i] == '~') ++i;
        std::string width = col.substr(i);
        if (!width.empty()) {
            try {
                std::size_t used = 0;
                c.width = std::stoi(width, &used);
                // std::stoi stops at the first character that is not a digit and would take "12x"
                // as 12, so the unused rest is checked. Its own exceptions, for no number and for
                // overflow, are logic errors too and become the same error 5.
                if (used != width.size()) throw std::invalid_argument(width);
            } catch (const std::logic_error&) {
                vx::vb::Raise(5, Name(), "bad column format \"" + col + "\"");
            }
        }
        columns.push_back(c);
    }
    // A table added without StartTable starts one.
    if (building_.empty()) building_.emplace_back();
    ReportTable& t = building_.back();
    // A second AddTable on the same table replaces columns, header and rows, but the cell settings
    // collected so far remain.
    t.columns = std::move(columns);
    t.header = header.empty() ? std::vector<std::string>{} : Split(header, '|');
    t.rows.clear();
    if (!body.empty()) {
        // "a|b;c|d" makes two rows of two cells. A closing ";" in the body is not dropped as in
        // the format: it adds a row with one empty cell.
        for (const std::string& row : Split(body, ';')) t.rows.push_back(Split(row, '|'));
    }
    for (std::int32_t id : {108, 132}) {
        // Copied at this moment, so a later change of the stored setting does not reach this
        // table.
        if (stored_.Has(id)) t.settings[id] = stored_.Get(id);
    }
}

void ReportControl::TableCell(int setting, int row1, int col1, int row2, int col2, vb::Variant value) {
    Touch();
    if (building_.empty()) vx::vb::Raise(5, Name(), "No table is being built");
    building_.back().cellSettings.push_back({setting, row1, col1, row2, col2, std::move(value)});
}

void ReportControl::EndTable() {
    Touch();
    if (building_.empty()) vx::vb::Raise(5, Name(), "No table is being built");
    // Taken off the stack before any event can run: StartDocument clears building_, and page
    // handlers may build tables of their own on it.
    ReportTable table = std::move(building_.back());
    building_.pop_back();
    if (!open_) StartDocument();
    // The font is the one in force now, not at StartTable, and it sets the line height too.
    table.fontName = base_.fontName;
    table.fontSize = base_.fontSize;
    table.fontBold = base_.fontBold;
    // A point is 20 twips, so 24 per point is a line spacing of 1.2: 10 points give 240.
    int line = static_cast<int>(base_.fontSize * 24);
    std::vector<std::vector<std::string>> rows = std::move(table.rows);
    // The header becomes the first row, so it takes up height like the others. It is not put in
    // again when the table continues on another page.
    if (!table.header.empty()) rows.insert(rows.begin(), table.header);
    std::size_t next = 0;
    while (next < rows.size()) {
        ReportTable part = table;
        part.rows.clear();
        // Read anew for each part, because a PageBegins handler may have placed a heading and
        // moved y_ down.
        part.left = margins_[0];
        part.top = y_;
        // A row is taken if it fits, if a page foot is being added, or if it is the first at the
        // top of a page; without that last case a row taller than the page would cause breaks
        // without end. With y_ 14200, a line of 240 and a bottom of 14400, the row would end at
        // 14440 and goes to the next page.
        while (next < rows.size() &&
               (endingPage_ || y_ + line <= Bottom() || (part.rows.empty() && y_ == margins_[1]))) {
            part.rows.push_back(rows[next++]);
            y_ += line;
        }
        // Nothing is stored when not even one row fitted below what the page already holds.
        if (!part.rows.empty()) pages_.back().tables.push_back(std::move(part));
        if (next < rows.size()) {
            // An automatic break: the page handlers run here, re-entrantly.
            EndPage();
            BeginPage();
        }
    }
    Changed("Pages");
}

void ReportControl::DrawPicture(const std::string& path, int x, int y) {
    Touch();
    // The picture is read now: 53 for a missing file.
    Picture picture = LoadPicture(path);
    // Comes after the loading, so a missing file raises before StartDocument throws away the pages
    // of the previous document.
    if (!open_) StartDocument();
    // Only the path and position are kept. y_ does not move, so tables that follow may overlap the
    // picture.
    pages_.back().pictures.push_back({picture.path, x, y});
    Changed("Pages");
}

const com::MemberTable* ReportControl::OwnMembers() const {
    using com::ArgType;
    using com::ByVal;
    using com::Optional;
    using vb::Variant;
    using Args = std::span<Variant>;
    // Built once, on the first call, and shared by the controls of this class; the handlers
    // therefore take the object as an argument and must not capture one.
    static const com::MemberTable table = [] {
        com::MemberTableBuilder<ControlObject> b("VSPrinter");
        auto r = [](ControlObject& o) -> ReportControl& { return o.As<ReportControl>(); };
        b.Sub("StartDocument", {}, [r](ControlObject& o, Args) { r(o).StartDocument(); }).Id(65);
        b.Sub("EndDocument", {}, [r](ControlObject& o, Args) { r(o).EndDocument(); }).Id(66);
        b.Sub("NewPage", {}, [r](ControlObject& o, Args) { r(o).NewPage(); }).Id(68);
        b.Sub("PrintDocument", {}, [r](ControlObject& o, Args) { r(o).PrintDocument(); }).Id(70);
        b.Get("Zoom", {}, [r](ControlObject& o, Args) { return Variant(r(o).Zoom()); }).Id(33);
        b.Let("Zoom", {ByVal(ArgType::Double, "Zoom")}, [r](ControlObject& o, Args a) { r(o).Zoom(vb::CDbl(a[0])); });
        b.Get("Device", {}, [r](ControlObject& o, Args) { return Variant(r(o).Device()); }).Id(27);
        b.Let("Device", {ByVal(ArgType::String, "Device")}, [r](ControlObject& o, Args a) { r(o).Device(vb::CStr(a[0])); });
        b.Get("PageWidth", {}, [r](ControlObject& o, Args) { return Variant(r(o).PageWidth()); }).Id(31);
        b.Get("PageHeight", {}, [r](ControlObject& o, Args) { return Variant(r(o).PageHeight()); }).Id(32);
        const char* sides[] = {"MarginLeft", "MarginTop", "MarginRight", "MarginBottom"};
        for (int side = 0; side < 4; ++side) {
            // The ids run from 49 to 52 in the order of margins_, so the names in sides must keep
            // that order. side is captured by value because the handlers outlive the loop.
            b.Get(sides[side], {}, [r, side](ControlObject& o, Args) { return Variant(r(o).Margin(side)); }).Id(49 + side);
            b.Let(sides[side], {ByVal(ArgType::Long, "Twips")},
                  [r, side](ControlObject& o, Args a) { r(o).Margin(side, vb::CLng(a[0])); });
        }
        b.Get("FontName", {}, [](ControlObject& o, Args) { return Variant(o.Target().FontName()); }).Id(2);
        b.Let("FontName", {ByVal(ArgType::String, "Name")}, [](ControlObject& o, Args a) { o.Target().FontName(vb::CStr(a[0])); });
        b.Get("FontSize", {}, [](ControlObject& o, Args) { return Variant(o.Target().FontSize()); }).Id(3);
        b.Let("FontSize", {ByVal(ArgType::Double, "Size")}, [](ControlObject& o, Args a) { o.Target().FontSize(vb::CDbl(a[0])); });
        b.Get("FontBold", {}, [](ControlObject& o, Args) { return Variant(o.Target().FontBold()); }).Id(4);
        b.Let("FontBold", {ByVal(ArgType::Boolean, "Bold")}, [](ControlObject& o, Args a) { o.Target().FontBold(vb::CBool(a[0])); });
        AddStoredMembers<ReportControl>(b, "Setting", {76, 108, 132});
        b.Sub("StartTable", {}, [r](ControlObject& o, Args) { r(o).StartTable(); }).Id(159);
        b.Sub("EndTable", {}, [r](ControlObject& o, Args) { r(o).EndTable(); }).Id(160);
        b.Sub("AddTable",
              {com::ByRef(ArgType::String, "Format"), com::ByRef(ArgType::String, "Header"), com::ByRef(ArgType::String, "Body"),
               Optional(ArgType::Variant, "HeaderShade"), Optional(ArgType::Variant, "BodyShade"), Optional(ArgType::Variant, "Reserved")},
              [r](ControlObject& o, Args a) { r(o).AddTable(vb::CStr(a[0]), vb::CStr(a[1]), vb::CStr(a[2])); })
            .Id(134);
        b.Let("TableCell",
              {ByVal(ArgType::Long, "Setting"), Optional(ArgType::Long, "Row1", Variant(0)), Optional(ArgType::Long, "Col1", Variant(0)),
               Optional(ArgType::Long, "Row2", Variant(0)), Optional(ArgType::Long, "Col2", Variant(0)), ByVal(ArgType::Variant, "Value")},
              [r](ControlObject& o, Args a) {
                  // The assigned value comes last, after the five index arguments; a row or column
                  // left out arrives as 0.
                  r(o).TableCell(vb::CLng(a[0]), vb::CLng(a[1]), vb::CLng(a[2]), vb::CLng(a[3]), vb::CLng(a[4]), a[5]);
              })
            .Id(161);
        b.Sub("DrawPicture", {ByVal(ArgType::Variant, "Picture"), ByVal(ArgType::Long, "X"), ByVal(ArgType::Long, "Y")},
              [r](ControlObject& o, Args a) { r(o).DrawPicture(PictureOf(a[0]).path, vb::CLng(a[1]), vb::CLng(a[2])); })
            .Id(87);
        b.Get("PageCount", {}, [r](ControlObject& o, Args) { return Variant(r(o).PageCount()); });
        b.Get("PreviewPage", {}, [r](ControlObject& o, Args) { return Variant(r(o).PreviewPage()); });
        b.Let("PreviewPage", {ByVal(ArgType::Long, "Page")}, [r](ControlObject& o, Args a) { r(o).PreviewPage(vb::CLng(a[0])); });
        b.Method("PageSetup", {}, [r](ControlObject& o, Args) { return Variant(r(o).PageSetup()); });
        AddControlMembers(b, false);
        return b.Build();
    }();
    return &table;
}

} // namespace vx::forms
