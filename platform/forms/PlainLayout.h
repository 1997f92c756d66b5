// PlainLayout.h - the plain layout of a Windows dialog for a form whose
// controls have no positions of their own: rows in the order given, captions
// beside their fields, frames and tab pages around their rows, command buttons
// in a row, a toolbar along the top and a status bar along the bottom, and the
// form sized to hold them.
//
// Exports: PlainLayout.
//
// Use. A form's Design() names its controls in the order a person reads them
// and calls Apply():
//
//   forms::PlainLayout(*this)
//       .Field(lblUserID, txtUserID)
//       .Frame(fraOptions).Line(chkCashBack).Line(chkGratuity).End()
//       .Buttons({&cmdOK, &cmdCancel})
//       .Apply();
//
// Geometry (twips). The form's client area and each frame or tab page have a
// 120 margin; a frame's rows start 300 down (below its caption), a tab page's
// below its strip (375). Rows follow each other 90 apart. A caption column is
// as wide as the widest caption of its group plus 120; a field is 2415 x 315
// unless given. A label, check box or option button alone on its row is as
// wide as its caption (plus the box's 300); another control keeps its size
// unless given. Frames and tab controls stretch to their group's width.
// Buttons are max(1215, caption + 360) x 375, 120 apart, right-aligned. A
// toolbar is 420 high, a status bar 315, both the client area's width. The
// form is sized to its contents (border, caption bar, and the menu bar when
// it has a visible menu title). Apply puts every named control into the
// frame or tab page it was named in (Container), so what a hidden frame
// holds is hidden with it.
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

namespace vx::forms {

class Form;
class Control;

class PlainLayout {
public:
    explicit PlainLayout(Form& form);
    ~PlainLayout();
    PlainLayout(const PlainLayout&) = delete;
    PlainLayout& operator=(const PlainLayout&) = delete;

    // The toolbar along the top of the form, the status bar along its bottom.
    PlainLayout& Toolbar(Control& bar);
    PlainLayout& StatusBar(Control& bar);
    // A caption beside its field on one row; a size of 0 takes the default.
    PlainLayout& Field(Control& caption, Control& field, int fieldWidth = 0, int fieldHeight = 0);
    // A control alone on its row; a size of 0 takes the default.
    PlainLayout& Line(Control& control, int width = 0, int height = 0);
    // Controls side by side on one row (each at its default size).
    PlainLayout& Row(std::initializer_list<Control*> controls);
    // Opens a frame (or picture box): the rows until End() lie inside it.
    PlainLayout& Frame(Control& frame);
    // Opens page `tab` of a tab control: the rows until End() lie on it. The
    // pages of one tab control share its place, which is where its first
    // page was opened.
    PlainLayout& Page(Control& tabs, int tab);
    // Opens a stack: the frames (or rows) until End() lie on one spot, sized
    // to the largest, for frames of which only one shows at a time.
    PlainLayout& Stack();
    // Closes the frame, page or stack opened last.
    PlainLayout& End();
    // A row of command buttons at the current place, right-aligned.
    PlainLayout& Buttons(std::initializer_list<Control*> buttons);
    // The client area at least `width` x `height` (a main window's work
    // area, which its rows alone would not size).
    PlainLayout& Client(int width, int height);
    // Places every control named and sizes the form. Raises nothing; an
    // unclosed frame or page is closed.
    void Apply();

    struct Node;

private:
    Node& Add(std::unique_ptr<Node> node);
    Form& form_;
    std::unique_ptr<Node> root_;
    std::vector<Node*> open_;
    Control* toolbar_ = nullptr;
    Control* statusBar_ = nullptr;
    int minWidth_ = 0, minHeight_ = 0;
};

} // namespace vx::forms
