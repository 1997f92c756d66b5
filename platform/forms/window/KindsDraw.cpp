// KindsDraw.cpp - the drawing pieces the complex kinds share, and the tree
// source that lists their parts.
#include "platform/forms/window/KindsDraw.h"

#include "platform/forms/Control.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/window/Backend.h"
#include "platform/forms/window/Core.h"
#include "platform/forms/window/Text.h"

#include <FL/Fl.H>
#include <FL/Fl_Image.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace vx::forms::window {

namespace {

// Kinds register from static initialisers in other source files, whose order is unspecified.
// Building the map on first call means it exists whichever of them runs first.
std::map<std::string, PartLister, std::less<>>& Listers() {
    static std::map<std::string, PartLister, std::less<>> listers;
    return listers;
}

// Appends the parts of every shown control of each shown form to the form's window.
void AddParts(std::vector<WindowInfo>& windows) {
    // Windows of another kind pass through untouched. A form is matched to its window by name and
    // must be visible.
    for (WindowInfo& window : windows) {
        if (window.kind != "form") continue;
        for (Form* form : LoadedForms()) {
            if (form->Name() != window.name || !form->Visible()) continue;
            for (Control* control : form->Controls()) {
                // A kind with no registered lister adds no parts, and a control not shown on
                // screen is skipped before its layout is worked out.
                auto lister = Listers().find(control->Kind());
                if (lister == Listers().end() || !ShownOnScreen(*control)) continue;
                std::vector<Part> parts;
                lister->second(*control, ControlBox(*control), parts);
                for (const Part& part : parts) {
                    // Part boxes are relative to the window, so its origin is added: a part at x
                    // 10 in a window at x 200 is listed at 210.
                    window.widgets.push_back({control->Path() + "." + part.name, part.kind, part.label,
                                              window.x + part.box.x, window.y + part.box.y, part.box.w, part.box.h,
                                              part.enabled, true, part.focus});
                }
            }
        }
    }
}

} // namespace

Box Inset(const Box& box, int by) {
    // Only the size is clamped; the corner still moves. A box 3 wide shrunk by 2 starts 2 further
    // right with width 0.
    return {box.x + by, box.y + by, std::max(0, box.w - 2 * by), std::max(0, box.h - 2 * by)};
}

// The right and bottom edges are exclusive, so neighbouring cells never both claim a press: x 10
// with width 5 covers 10 to 14. An empty box contains nothing.
bool Contains(const Box& box, int x, int y) { return x >= box.x && y >= box.y && x < box.x + box.w && y < box.y + box.h; }

// 8.25 points gives 11 pixels, 10 points gives 13.
int FontPixels(double points) { return std::max(1, static_cast<int>(std::lround(points * 96.0 / 72.0))); }

void Fill(const Box& box, std::int32_t vbColour) {
    if (box.w <= 0 || box.h <= 0) return;
    fl_color(static_cast<Fl_Color>(ToFlColor(vbColour)));
    fl_rectf(box.x, box.y, box.w, box.h);
}

void Frame(const Box& box, std::int32_t vbColour) {
    if (box.w <= 0 || box.h <= 0) return;
    fl_color(static_cast<Fl_Color>(ToFlColor(vbColour)));
    fl_rect(box.x, box.y, box.w, box.h);
}

void ThinEdge(const Box& box, bool sunken) {
    if (box.w < 2 || box.h < 2) return;
    // FLTK's line ends are inclusive, hence the minus 1. The second colour is drawn last and so
    // takes the top right and bottom left corners.
    const int r = box.x + box.w - 1, bottom = box.y + box.h - 1;
    fl_color(static_cast<Fl_Color>(ToFlColor(sunken ? kButtonShadow : kHighlight3d)));
    fl_xyline(box.x, box.y, r);
    fl_yxline(box.x, box.y, bottom);
    fl_color(static_cast<Fl_Color>(ToFlColor(sunken ? kHighlight3d : kButtonShadow)));
    fl_xyline(box.x, bottom, r);
    fl_yxline(r, box.y, bottom);
}

void PlainText(std::string_view cp1252, const Box& box, int flAlign, std::int32_t vbColour) {
    // At 4 pixels or less the two margins leave no room for text.
    if (cp1252.empty() || box.w <= 4 || box.h <= 0) return;
    const std::string text = ToUtf8(cp1252);
    fl_push_clip(box.x, box.y, box.w, box.h);
    fl_color(static_cast<Fl_Color>(ToFlColor(vbColour)));
    // The final 0 turns off FLTK's symbol drawing, so an "@" in the data appears as itself.
    fl_draw(text.c_str(), box.x + 2, box.y, box.w - 4, box.h, static_cast<Fl_Align>(flAlign | FL_ALIGN_CLIP), nullptr, 0);
    fl_pop_clip();
}

int TextPixels(std::string_view cp1252, bool caption) {
    const std::string text = caption ? ToUtf8(ParseCaption(cp1252).text) : ToUtf8(cp1252);
    // Measures with whatever font is current, so callers run UseFont first. Rounding up keeps a
    // fractional width from being cut short.
    return static_cast<int>(std::ceil(fl_width(text.c_str(), static_cast<int>(text.size()))));
}

void DrawPicture(const Picture& picture, const Box& box) {
    Fl_Image* image = picture.empty() ? nullptr : PictureImage(picture);
    if (!image || box.w <= 0 || box.h <= 0) return;
    if (image->w() == box.w && image->h() == box.h) {
        image->draw(box.x, box.y);
        return;
    }
    // The scaled copy belongs to this function and is freed on return; the image from PictureImage
    // is not deleted here.
    std::unique_ptr<Fl_Image> scaled(image->copy(box.w, box.h));
    scaled->draw(box.x, box.y);
}

void CheckMark(const Box& box, bool ticked, bool enabled) {
    // In a cell 16 pixels high the mark starts 1 pixel down. A box under 13 pixels does not shrink
    // it, so the caller's clip must cut it.
    const Box mark{box.x + (box.w - 13) / 2, box.y + (box.h - 13) / 2, 13, 13};
    Fill(mark, enabled ? kWindowColour : kButtonFace);
    DrawFieldEdge(mark);
    if (!ticked) return;
    fl_color(static_cast<Fl_Color>(ToFlColor(enabled ? kWindowText : kGrayText)));
    // The tick: three strokes down to the low point, then up to the right.
    for (int i = 0; i < 3; ++i) {
        // Relative to the mark, the first stroke runs (3,5), (5,7), (9,3); the next two repeat it
        // one pixel lower each.
        fl_line(mark.x + 3, mark.y + 5 + i, mark.x + 5, mark.y + 7 + i);
        fl_line(mark.x + 5, mark.y + 7 + i, mark.x + 9, mark.y + 3 + i);
    }
}

void DropButton(const Box& box, bool enabled) {
    Fill(box, kButtonFace);
    DrawEdge(box, true);
    const int cx = box.x + box.w / 2, cy = box.y + box.h / 2;
    fl_color(static_cast<Fl_Color>(ToFlColor(enabled ? kButtonText : kGrayText)));
    fl_polygon(cx - 4, cy - 2, cx + 4, cy - 2, cx, cy + 2);
}

std::function<void()> OnControl(Control& control, std::function<void(Control&)> act) {
    Form* form = &control.Parent();
    Control* target = &control;
    // The closure holds bare pointers, which may be stale by the time it runs. They are only
    // compared against the live lists until both are found.
    return [form, target, act = std::move(act)] {
        const std::vector<Form*> forms = LoadedForms();
        // The form must be checked first, because asking a destroyed form for its controls would
        // already be invalid.
        if (std::find(forms.begin(), forms.end(), form) == forms.end()) return;
        const std::vector<Control*> controls = form->Controls();
        if (std::find(controls.begin(), controls.end(), target) == controls.end()) return;
        act(*target);
    };
}

std::string CaptionLabel(std::string_view cp1252) { return ToUtf8(ParseCaption(cp1252).text); }

void RegisterParts(std::string_view kind, PartLister lister) {
    // The parts join the tree after the forms face's windows: the source is
    // registered when the back end starts its faces, after the forms face.
    static std::once_flag source;
    // Once only: a second registration of AddParts would list each part twice.
    std::call_once(source, [] { RegisterFace("parts of the complex kinds", [] { RegisterTreeSource(AddParts); }); });
    // Registering a kind again replaces its lister.
    Listers()[std::string(kind)] = lister;
}

} // namespace vx::forms::window
