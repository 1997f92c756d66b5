// PlainLayout.cpp - the plain dialog layout (see PlainLayout.h).
#include "platform/forms/PlainLayout.h"

#include "platform/forms/Control.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/Metrics.h"

#include <algorithm>
#include <string>

namespace vx::forms {

namespace {

// Turns a list of controls into a dialog in two phases. The chained calls build a tree of nodes,
// each added to the group at the back of open_, and move no control. Apply then measures the tree
// from the leaves up, fixes the client size, and places the nodes from the root down, giving each
// control its container and position. Placing measures again, so Measure and Place must agree on
// sizes and gaps. Toolbar and status bar stay outside the tree and are placed by Apply itself.
constexpr int kMargin = 120;
constexpr int kRowGap = 90;
constexpr int kFrameTop = 300;
constexpr int kTabStrip = 375;
constexpr int kCaptionGap = 120;
constexpr int kFieldWidth = 2415;
constexpr int kFieldHeight = 315;
constexpr int kLabelHeight = 255;
constexpr int kBoxPart = 300;
constexpr int kButtonWidth = 1215;
constexpr int kButtonHeight = 375;
constexpr int kButtonGap = 120;
constexpr int kToolbarHeight = 420;
constexpr int kStatusBarHeight = 315;
// Room in the caption bar beside the title for the close box.
constexpr int kCaptionBarRoom = 900;

// A caption as it shows: "&x" is "x", "&&" is "&".
std::string Shown(const std::string& caption) {
    std::string out;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        // Skipping the ampersand and copying what follows handles both cases: "&Save" gives "Save"
        // and "A && B" gives "A & B". A lone ampersand at the very end has nothing to mark and is
        // kept.
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        out.push_back(caption[i]);
    }
    return out;
}

// A text's width in twips, measured generously: a window's font runs wider
// than the metrics' estimate, and a caption cut short cannot be read.
int TextTwips(const std::string& text, double points, bool bold) {
    // An average width per character in pixels: 10 points gives 8.5, or 9.775 when bold. The 0.5
    // in the next line rounds to the nearest twip.
    const double perChar = points * 0.85 * (bold ? 1.15 : 1.0);
    return static_cast<int>(static_cast<double>(text.size()) * perChar * metrics::kTwipsPerPixel + 0.5);
}

int TextWidth(Control& c) { return TextTwips(Shown(c.CaptionText()), c.FontSize(), c.FontBold()); }

// The width a tab control's strip needs for its visible tabs' captions.
int StripWidth(Control& c) {
    auto* tabs = dynamic_cast<TabControl*>(&c);
    if (!tabs) return 0;
    int w = 0;
    for (int i = 0; i < tabs->Tabs(); ++i) {
        // Hidden tabs take no room in the strip. The 360 is the padding around each visible
        // caption.
        if (tabs->TabVisible(i)) w += TextTwips(Shown(tabs->TabCaption(i)), c.FontSize(), false) + 360;
    }
    return w;
}

bool IsKind(const Control& c, std::initializer_list<const char*> kinds) {
    return std::any_of(kinds.begin(), kinds.end(), [&](const char* k) { return c.Kind() == k; });
}

struct Size {
    int w = 0, h = 0;
};

// A control's size on a row of its own (or beside others), `w`/`h` 0 for
// the default.
Size OwnSize(Control& c, int w, int h) {
    // A size the caller gave wins; each 0 is filled in separately, so a width can be given and the
    // height left to the default.
    Size s{w, h};
    if (IsKind(c, {"CommandButton", "ExButton"})) {
        // A caption 800 wide would need 1160, so the button stays at 1215; one 1000 wide gives
        // 1360.
        if (!s.w) s.w = std::max(kButtonWidth, TextWidth(c) + 360);
        if (!s.h) s.h = kButtonHeight;
    } else if (IsKind(c, {"CheckBox", "OptionButton"})) {
        if (!s.w) s.w = TextWidth(c) + kBoxPart + 120;
        if (!s.h) s.h = kLabelHeight;
    } else if (c.Kind() == "Label") {
        // The lower bound keeps a label with an empty caption 120 wide rather than 60.
        if (!s.w) s.w = std::max(TextWidth(c) + 60, 120);
        if (!s.h) s.h = kLabelHeight;
    } else {
        if (!s.w) s.w = c.Width();
        if (!s.h) s.h = c.Height();
    }
    return s;
}

} // namespace

// One entry of the layout tree. The kind decides which fields count: leaves use controls, groups
// use children, and only a page sets tab. Children are held by pointer, so the raw pointers in
// open_ stay valid while the vectors grow.
struct PlainLayout::Node {
    enum Kind { kField, kLine, kRow, kFrame, kTabs, kPage, kButtons, kStack } kind;
    std::vector<Control*> controls;   // field: caption, field; frame/page/tabs: the container
    int w = 0, h = 0;                 // requested sizes (field, line)
    int tab = -1;                     // page
    std::vector<std::unique_ptr<Node>> children;

    // The widest caption of this group's fields (a stack's count as the
    // group's own).
    int WidestCaption() const {
        // Only stacks are searched further down. Frames and tab pages compute a caption column of
        // their own, so a long caption inside one does not push out the fields around it.
        int widest = 0;
        for (const auto& n : children) {
            if (n->kind == kField) widest = std::max(widest, TextWidth(*n->controls[0]));
            if (n->kind == kStack) widest = std::max(widest, n->WidestCaption());
        }
        return widest;
    }
    // The caption column of this group's fields.
    int CaptionColumn() const {
        const int widest = WidestCaption();
        // A group without fields gets no column at all, not even the gap. With a widest caption of
        // 900 the fields start at 1020.
        return widest ? widest + kCaptionGap : 0;
    }
    int InsetLeft() const { return kind == kFrame || kind == kPage ? kMargin : 0; }
    int InsetTop() const {
        // A frame without a caption has no title line to clear, so its rows start at 120 instead
        // of 300.
        if (kind == kFrame) return controls[0]->CaptionText().empty() ? kMargin : kFrameTop;
        return kind == kPage ? kTabStrip + kMargin : 0;
    }
    int InsetBottom() const { return kind == kFrame || kind == kPage ? kMargin : 0; }

    Size FieldSize() const {
        return {w ? w : kFieldWidth, h ? h : kFieldHeight};
    }

    // The natural size of this node in a group whose caption column is `column`.
    Size Measure(int column) const {
        switch (kind) {
        case kField: {
            const Size f = FieldSize();
            // The row is never lower than a label, so a field given a height of 200 still takes
            // 255.
            return {column + f.w, std::max(f.h, kLabelHeight)};
        }
        case kLine: return OwnSize(*controls[0], w, h);
        case kRow:
        case kButtons: {
            Size s;
            for (Control* c : controls) {
                const Size own = OwnSize(*c, 0, 0);
                // The gap is added only once something precedes it: two default buttons make 1215
                // + 120 + 1215 = 2550. Place steps by the same gap, so change both together.
                s.w += own.w + (s.w ? kButtonGap : 0);
                s.h = std::max(s.h, own.h);
            }
            return s;
        }
        case kStack: {
            Size s;
            for (const auto& n : children) {
                // The outer column is passed through because the stack's fields were counted in
                // it. Sizes are combined by maximum, not by sum, since the children share one
                // spot.
                const Size c = n->Measure(column);
                s.w = std::max(s.w, c.w);
                s.h = std::max(s.h, c.h);
            }
            return s;
        }
        case kTabs: {
            // Starting from the strip's width keeps the tab captions visible even when the pages
            // are narrow. The pages' heights already include the strip through InsetTop.
            Size s{StripWidth(*controls[0]), 0};
            for (const auto& page : children) {
                // The 0 has no effect: a page works out its own column and ignores the one passed
                // in.
                const Size p = page->Measure(0);
                s.w = std::max(s.w, p.w);
                s.h = std::max(s.h, p.h);
            }
            return s;
        }
        case kFrame:
        case kPage: {
            // The rows inside line up on this group's own column, not on the one of the group
            // around it.
            const int inner = CaptionColumn();
            Size s;
            for (const auto& n : children) {
                const Size c = n->Measure(inner);
                s.w = std::max(s.w, c.w);
                s.h += c.h + (s.h ? kRowGap : 0);
            }
            // Widens a frame whose title is longer than its rows. This comes before the insets are
            // added, so the title has their room as well.
            if (kind == kFrame) s.w = std::max(s.w, TextWidth(*controls[0]) + 240);
            return {s.w + 2 * InsetLeft(), s.h + InsetTop() + InsetBottom()};
        }
        }
        return {};
    }

    // Places this node at (x, y) of `container` (tab page `tab`) in a group
    // `width` wide whose caption column is `column`.
    void Place(Control* container, int containerTab, int x, int y, int width, int column) const {
        // The column must be the one the parent measured with; another value would give sizes that
        // differ from the room reserved.
        const Size size = Measure(column);
        switch (kind) {
        case kField: {
            const Size f = FieldSize();
            // Caption and field are each centred in the row. With a field 600 high the caption
            // sits (600 - 255) / 2 = 172 down.
            const int row = std::max(f.h, kLabelHeight);
            controls[0]->Container(container, containerTab);
            controls[0]->Move(x, y + (row - kLabelHeight) / 2, column - kCaptionGap, kLabelHeight);
            controls[1]->Container(container, containerTab);
            controls[1]->Move(x + column, y + (row - f.h) / 2, f.w, f.h);
            break;
        }
        case kLine:
            controls[0]->Container(container, containerTab);
            controls[0]->Move(x, y, size.w, size.h);
            break;
        case kRow:
        case kButtons: {
            // Buttons end at the group's right edge: in a group 6000 wide, a row of 2550 starts
            // 3450 from the left.
            int at = kind == kButtons ? x + width - size.w : x;
            for (Control* c : controls) {
                const Size own = OwnSize(*c, 0, 0);
                c->Container(container, containerTab);
                c->Move(at, y + (size.h - own.h) / 2, own.w, own.h);
                at += own.w + kButtonGap;
            }
            break;
        }
        case kTabs: {
            Control* tabs = controls[0];
            tabs->Container(container, containerTab);
            tabs->Move(x, y, width, size.h);
            // The pages lie inside the tab control, so their rows are placed relative to it and no
            // x or y is passed on.
            for (const auto& page : children) page->PlaceRows(tabs, page->tab, width);
            break;
        }
        case kFrame: {
            Control* frame = controls[0];
            frame->Container(container, containerTab);
            frame->Move(x, y, width, size.h);
            PlaceRows(frame, -1, width);
            break;
        }
        case kStack:
            // Each child gets the same x and y, so they overlap; which one shows is left to the
            // form.
            for (const auto& n : children) n->Place(container, containerTab, x, y, width, column);
            break;
        case kPage: break;   // placed by its tab control
        }
    }

    // Places this group's rows inside `holder` (page `tab`), `width` wide
    // with the insets.
    void PlaceRows(Control* holder, int tab, int width) const {
        // Coordinates start again from the holder's own corner. In a frame with a caption, two
        // default fields land at y 300 and at 300 + 315 + 90 = 705.
        const int column = CaptionColumn();
        const int inner = width - 2 * InsetLeft();
        int y = InsetTop();
        for (const auto& n : children) {
            n->Place(holder, tab, InsetLeft(), y, inner, column);
            y += n->Measure(column).h + kRowGap;
        }
    }
};

PlainLayout::PlainLayout(Form& form) : form_(form), root_(std::make_unique<Node>()) {
    // The root has no control, so Measure, Place and the insets must not be called on it: for a
    // frame they read controls[0]. Apply asks it only for its caption column and its children.
    root_->kind = Node::kFrame;   // the form's client area: no insets (kFrame's are applied by hand)
    open_.push_back(root_.get());
}

// Defined here because Node is incomplete in the header, and destroying the unique_ptr needs the
// whole type.
PlainLayout::~PlainLayout() = default;

PlainLayout::Node& PlainLayout::Add(std::unique_ptr<Node> node) {
    // The reference is taken before the move; it stays good because the node itself does not move,
    // only its owner changes.
    Node& added = *node;
    open_.back()->children.push_back(std::move(node));
    return added;
}

PlainLayout& PlainLayout::Toolbar(Control& bar) {
    toolbar_ = &bar;
    return *this;
}

PlainLayout& PlainLayout::StatusBar(Control& bar) {
    statusBar_ = &bar;
    return *this;
}

PlainLayout& PlainLayout::Field(Control& caption, Control& field, int fieldWidth, int fieldHeight) {
    auto n = std::make_unique<Node>();
    n->kind = Node::kField;
    n->controls = {&caption, &field};
    n->w = fieldWidth;
    n->h = fieldHeight;
    Add(std::move(n));
    return *this;
}

PlainLayout& PlainLayout::Line(Control& control, int width, int height) {
    auto n = std::make_unique<Node>();
    n->kind = Node::kLine;
    n->controls = {&control};
    n->w = width;
    n->h = height;
    Add(std::move(n));
    return *this;
}

PlainLayout& PlainLayout::Row(std::initializer_list<Control*> controls) {
    auto n = std::make_unique<Node>();
    n->kind = Node::kRow;
    n->controls = controls;
    Add(std::move(n));
    return *this;
}

PlainLayout& PlainLayout::Frame(Control& frame) {
    auto n = std::make_unique<Node>();
    n->kind = Node::kFrame;
    n->controls = {&frame};
    // The frame becomes the group that later calls add to, until End() takes it off again.
    open_.push_back(&Add(std::move(n)));
    return *this;
}

PlainLayout& PlainLayout::Page(Control& tabs, int tab) {
    // The pages of one tab control gather under one block at its first page.
    Node* block = nullptr;
    // Only the group open now is searched. Each page therefore needs its End() before the next
    // page of the same tab control is opened.
    for (const auto& n : open_.back()->children) {
        if (n->kind == Node::kTabs && n->controls[0] == &tabs) block = n.get();
    }
    if (!block) {
        auto n = std::make_unique<Node>();
        n->kind = Node::kTabs;
        n->controls = {&tabs};
        block = &Add(std::move(n));
    }
    auto page = std::make_unique<Node>();
    page->kind = Node::kPage;
    page->controls = {&tabs};
    page->tab = tab;
    Node& added = *page;
    block->children.push_back(std::move(page));
    // The page is opened but not the block around it, so a single End() leads back to the group
    // that holds the tab control.
    open_.push_back(&added);
    return *this;
}

PlainLayout& PlainLayout::Stack() {
    auto n = std::make_unique<Node>();
    n->kind = Node::kStack;
    open_.push_back(&Add(std::move(n)));
    return *this;
}

PlainLayout& PlainLayout::End() {
    // The root stays at the bottom, so one End() too many does nothing and Add has a group to add
    // to.
    if (open_.size() > 1) open_.pop_back();
    return *this;
}

PlainLayout& PlainLayout::Buttons(std::initializer_list<Control*> buttons) {
    auto n = std::make_unique<Node>();
    n->kind = Node::kButtons;
    n->controls = buttons;
    Add(std::move(n));
    return *this;
}

PlainLayout& PlainLayout::Client(int width, int height) {
    minWidth_ = width;
    minHeight_ = height;
    return *this;
}

void PlainLayout::Apply() {
    // Closes whatever is still open by cutting the list back to the root.
    open_.resize(1);
    const Node& root = *root_;
    const int column = root.CaptionColumn();
    int contentW = 0, contentH = 0;
    for (const auto& n : root.children) {
        const Size s = n->Measure(column);
        contentW = std::max(contentW, s.w);
        contentH += s.h + (contentH ? kRowGap : 0);
    }
    const int titleW = TextTwips(Shown(form_.Caption()), 8.25, true) + kCaptionBarRoom;
    // The widest need wins: the rows with both margins, the title, or the minimum from Client.
    const int clientW = std::max({contentW + 2 * kMargin, titleW, minWidth_});
    const int top = toolbar_ ? kToolbarHeight : 0;
    int y = top + kMargin;
    for (const auto& n : root.children) {
        // No container means the form itself. Rows get the full inner width, so frames and tab
        // controls stretch and buttons align with the form's right margin.
        n->Place(nullptr, -1, kMargin, y, clientW - 2 * kMargin, column);
        y += n->Measure(column).h + kRowGap;
    }
    // Margins count only if there are rows. A toolbar, one default field and a status bar give 420
    // + (315 + 240) + 315 = 1290, unless the minimum is larger.
    const int clientH =
        std::max(top + (contentH ? contentH + 2 * kMargin : 0) + (statusBar_ ? kStatusBarHeight : 0), minHeight_);
    if (toolbar_) {
        toolbar_->Container(nullptr);
        toolbar_->Move(0, 0, clientW, kToolbarHeight);
    }
    if (statusBar_) {
        statusBar_->Container(nullptr);
        // Measured up from the final client height, so the bar stays at the bottom when Client
        // asks for more than the rows need.
        statusBar_->Move(0, clientH - kStatusBarHeight, clientW, kStatusBarHeight);
    }
    bool menuBar = false;
    for (Control* c : form_.Controls()) {
        // Only a visible menu without a container counts as a title in the menu bar; submenu
        // entries and hidden menus add no height.
        if (c->Kind() == "Menu" && !c->Container() && c->Visible()) menuBar = true;
    }
    const int frame = metrics::PixelsToTwips(2 * metrics::kBorderPixels);
    const int caption = metrics::PixelsToTwips(metrics::kCaptionPixels);
    const int bar = menuBar ? metrics::PixelsToTwips(metrics::kMenuBarPixels) : 0;
    // The form's width and height are outer sizes, so border, caption bar and menu bar are added
    // to the client area.
    form_.Width(clientW + frame);
    form_.Height(clientH + frame + caption + bar);
}

} // namespace vx::forms
