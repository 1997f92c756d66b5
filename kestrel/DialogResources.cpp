// DialogResources.cpp - the dialogs' string table, templates and bitmaps.
#include "kestrel/DialogResources.h"

#include "platform/forms/Resources.h"

#include <mutex>
#include <utility>

namespace vx::kestrel {

using namespace forms::win32;

namespace {

// Builds the dialogs' resources once and ties them to a module handle that is merely the address
// of this byte. ServerModule gives out the handle, and its first call runs AddResources, so the
// strings, templates and bitmaps are in place before a caller holds it. The template ids must
// agree with the kind table of the dialog threads, and the button, string and bitmap ids with the
// constants in the header.
char gServerModule;

// DS_SETFONT says that the template carries a font, which Template supplies.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT;
// ES_NUMBER stops other characters from being typed, but not from being pasted, so the reader of
// the field cannot count on digits.
constexpr DWORD kNumberEdit = WS_BORDER | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL | ES_CENTER;
// LBS_NOTIFY makes the list tell its parent about selections and double clicks.
constexpr DWORD kList = WS_VSCROLL | WS_BORDER | WS_TABSTOP | LBS_NOTIFY;

// Position is left at 0, 0; only size and style are set here.
DialogItemTemplate Button(WORD id, short cx = 39, short cy = 11) {
    return {"BUTTON", id, 0, 0, cx, cy, WS_TABSTOP | BS_PUSHBUTTON, "", 0};
}
DialogItemTemplate Edit(WORD id, short cx, DWORD style) { return {"EDIT", id, 0, 0, cx, 12, style, "", 0}; }
DialogItemTemplate List(WORD id, short cx, short cy, DWORD extra = 0) {
    return {"LISTBOX", id, 0, 0, cx, cy, kList | extra, "", 0};
}

DialogTemplate Template(const char* caption, short cx, short cy, std::vector<DialogItemTemplate> items) {
    DialogTemplate t;
    t.style = kDialogStyle;
    t.cx = cx;
    t.cy = cy;
    t.caption = caption;
    t.fontName = "Tahoma";
    t.pointSize = 10;
    t.items = std::move(items);
    return t;
}

void AddResources(HINSTANCE m) {
    // Ids 101 to 106 are also the kStr constants of the header, so a change must be made in both
    // places. An ampersand marks the access key.
    const std::pair<UINT, const char*> strings[] = {
        {101, "&Yes"},
        {102, "&No"},
        {103, "&OK"},
        {104, "&Cancel"},
        {105, "&Reprint"},
        {106, "&Close"},
        {107, "Manual PAN"},
        {108, "Expiry Date"},
        {109, "MM"},
        {110, "YY"},
        {111, "Archive Journal"},
        {112, "Change Configuration"},
        {113, "Diagnostic Inquiry"},
        {114, "Display KVC"},
        {115, "Display PIN Pad Serial Number"},
        {116, "Display PIN Pad Software Version"},
        {117, "Display Terminal Software Version"},
        {118, "Download Card Table"},
        {119, "Download Terminal Settings"},
        {120, "Print Pending Receipts"},
        {121, "Reprint Receipt"},
        {122, "Reset Terminal"},
        {123, "View Journal"},
        {124, "DD"},
        {125, "Date"},
        {126, "YYYY"},
        {129, "Single Mail Order"},
        {130, "Recurring Mail Order"},
        {131, "Installment Mail Order"},
        {132, "Unknown Mail Order"},
        {133, "E-Commerce"},
        {134, "ETSL"},
        {135, "Transaction Exchange"},
        {136, "Bank/Branch"},
        {137, "Account"},
        {138, "Serial Number"},
        {139, "(Optional)"},
        {140, "View Report"},
    };
    for (const auto& [id, text] : strings) AddStringResource(m, id, text);

    const DWORD digits = kNumberEdit;
    // Control ids count only within their own dialog: 213 is an edit field in template 206 and a
    // list in template 207.
    AddDialogResource(m, 205, Template("Show Status...", 186, 95, {Button(201), Button(202), Button(206)}));
    AddDialogResource(m, 206, Template("Show Card Swipe...", 186, 95,
                                       {Edit(212, 75, digits), Edit(213, 36, digits), Edit(214, 36, digits),
                                        Button(201), Button(202), Button(206)}));
    // LBS_SORT orders the entries by text, so a row's index doesn't show when it was added. The
    // other two lists keep the order of insertion.
    AddDialogResource(m, 207,
                      Template("Select A Utility...", 186, 95, {List(213, 131, 67, LBS_SORT), Button(201), Button(202)}));
    AddDialogResource(m, 208, Template("Show Date...", 186, 95,
                                       {Edit(217, 24, digits), Edit(213, 24, digits), Edit(215, 44, digits),
                                        Button(201), Button(202)}));
    AddDialogResource(m, 209, Template("Select a MOTO Type...", 186, 95, {List(213, 131, 67), Button(201), Button(202)}));
    AddDialogResource(m, 223, Template("Select an Acquirer...", 186, 95,
                                       {List(213, 108, 65), Button(201, 37, 16), Button(202, 37, 16)}));
    AddDialogResource(m, 224, Template("Enter Cheque Details...", 238, 86,
                                       {Edit(221, 56, digits), Edit(222, 50, digits), Edit(223, 56, digits),
                                        Button(201), Button(202)}));
    // This edit field lacks ES_NUMBER and so takes free text.
    AddDialogResource(m, 225, Template("Show Input...", 186, 95,
                                       {Edit(225, 148, WS_BORDER | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL), Button(201),
                                        Button(202)}));

    // Bitmaps and dialogs are numbered separately: 207 is both the logo and the utility template.
    AddBitmapResource(m, kWatermarkBitmap, 166, 117);
    AddBitmapResource(m, kLogoBitmap, 88, 19);
    // Relies on the icon ids being consecutive, 217 to 221.
    for (int icon = kIconCross; icon <= kIconTick; ++icon) AddBitmapResource(m, icon, 24, 24);
}

} // namespace

HINSTANCE ServerModule() {
    static std::once_flag once;
    // Callers that arrive during the first call wait until the resources are complete.
    std::call_once(once, [] { AddResources(&gServerModule); });
    return &gServerModule;
}

} // namespace vx::kestrel
