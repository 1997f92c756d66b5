// QuilletResources.cpp - the module's resources, added when first needed.
#include "quillet/QuilletResources.h"

#include "platform/forms/Resources.h"

#include <mutex>

namespace vx::quillet {

using namespace forms::win32;

HINSTANCE QuilletInstance() {
    static int anchor;
    return &anchor;
}

void LoadQuilletResources() {
    static std::once_flag once;
    std::call_once(once, [] {
        AddStringResource(QuilletInstance(), kIdStringTypeName, "Quillet Control");
        AddIconResource(QuilletInstance(), kIdIconControl);
        // 136 x 87 dialog units, Arial 14, a modal frame without caption,
        // centred: OK and three centred lines.
        DialogTemplate t;
        t.style = WS_POPUP | DS_MODALFRAME | DS_CENTER | DS_SETFONT;
        t.cx = 136;
        t.cy = 87;
        t.fontName = "Arial";
        t.pointSize = 14;
        t.items = {
            {"BUTTON", IDOK, 45, 61, 45, 18, BS_DEFPUSHBUTTON | WS_TABSTOP, "OK"},
            {"STATIC", 206, 7, 8, 122, 12, SS_CENTER, ""},
            {"STATIC", 207, 7, 24, 122, 12, SS_CENTER, ""},
            {"STATIC", 208, 7, 42, 122, 13, SS_CENTER, ""},
        };
        AddDialogResource(QuilletInstance(), kIdDialogMessage, t);
    });
}

} // namespace vx::quillet
