// CommonControls.cpp - image list, toolbar, status bar, list view, lookup
// combo and elastic container.
#include "platform/forms/CommonControls.h"

#include "platform/com/Enumerator.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/Dispatch.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

#include <algorithm>

namespace vx::forms {

namespace {
[[noreturn]] void NotFound(const std::string& who) { vx::vb::Raise(35601, who, "Element not found"); }

// An insert position of a 1-based collection: 0 (the end) or 1..count+1.
void CheckPosition(int position, std::size_t count, const std::string& who) {
    if (position < 0 || position > static_cast<int>(count) + 1) vx::vb::Raise(35600, who, "Index out of bounds");
}

template <class T, class F>
std::shared_ptr<T> Insert(std::vector<std::shared_ptr<T>>& list, std::shared_ptr<T> element, int position, F changed) {
    auto at = position == 0 ? list.end() : list.begin() + (position - 1);
    auto it = list.insert(at, std::move(element));
    changed();
    return *it;
}
} // namespace

ImageList::ImageList(Form* form, std::string name, int index) : Control(form, std::move(name), "ImageList", index) {
    base_.visible = false;
}

void ImageList::ResetToDefaults() {
    Control::ResetToDefaults();
    base_.visible = false;
    base_.tabStop = false;
    images_.clear();
}

void ImageList::Add(const std::string& key, Picture picture) {
    Touch();
    if (Has(key)) vx::vb::Raise(35602, Name(), "Key is not unique in collection");
    images_.emplace_back(key, std::move(picture));
}

bool ImageList::Has(const std::string& key) const {
    return std::any_of(images_.begin(), images_.end(), [&](auto& i) { return i.first == key; });
}

const std::pair<std::string, Picture>& ImageList::ListImage(int index) const {
    Touch();
    if (index < 1 || index > Count()) vx::vb::Raise(35600, Name(), "Index out of bounds");
    return images_[static_cast<std::size_t>(index - 1)];
}

int ImageList::IndexOf(const std::string& key) const {
    for (std::size_t i = 0; i < images_.size(); ++i) {
        if (images_[i].first == key) return static_cast<int>(i + 1);
    }
    return 0;
}

// --- Toolbar -----------------------------------------------------------------------

Toolbar::Toolbar(Form* form, std::string name, int index) : Control(form, std::move(name), "Toolbar", index) {
    base_.tabStop = false;
}

void Toolbar::ResetToDefaults() {
    Control::ResetToDefaults();
    base_.tabStop = false;
    buttons_.clear();
}

void Toolbar::ClearButtons() {
    Touch();
    buttons_.clear();
    Changed("Buttons");
}

ToolbarButton& Toolbar::AddButton(const std::string& key, int style, const std::string& image, int position) {
    Touch();
    CheckPosition(position, buttons_.size(), Name());
    if (!image.empty() && (!images_ || !images_->Has(image))) NotFound(Name());
    if (!key.empty() && std::any_of(buttons_.begin(), buttons_.end(), [&](auto& b) { return b->key == key; })) {
        vx::vb::Raise(35602, Name(), "Key is not unique in collection");
    }
    auto b = std::make_shared<ToolbarButton>();
    b->key = key;
    b->style = style;
    b->image = image;
    return *Insert(buttons_, std::move(b), position, [this] { Changed("Buttons"); });
}

ToolbarButton& Toolbar::Button(const std::string& key) {
    Touch();
    for (auto& b : buttons_) {
        if (b->key == key) return *b;
    }
    NotFound(Name());
}

ToolbarButton& Toolbar::Button(int index) { return *ButtonRef(index); }

std::shared_ptr<ToolbarButton> Toolbar::ButtonRef(int index) {
    Touch();
    if (index < 1 || index > static_cast<int>(buttons_.size())) NotFound(Name());
    return buttons_[static_cast<std::size_t>(index - 1)];
}

int Toolbar::IndexOf(const ToolbarButton* button) const {
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        if (buttons_[i].get() == button) return static_cast<int>(i + 1);
    }
    return 0;
}

void Toolbar::RemoveButton(int index) {
    ButtonRef(index);
    buttons_.erase(buttons_.begin() + (index - 1));
    Changed("Buttons");
}

bool Toolbar::PressButton(const std::string& key) {
    ToolbarButton& b = Button(key);
    if (!b.visible || !b.enabled || b.style == tbrSeparator || !Reachable()) return false;
    std::string k = b.key;
    RaiseEvent("ButtonClick", ButtonClick, k);
    return true;
}

// --- StatusBar -----------------------------------------------------------------------

StatusBar::StatusBar(Form* form, std::string name, int index) : Control(form, std::move(name), "StatusBar", index) {
    base_.tabStop = false;
}

void StatusBar::ResetToDefaults() {
    Control::ResetToDefaults();
    base_.tabStop = false;
    style_ = sbrNormal;
    simpleText_.clear();
    panels_.clear();
}

int StatusBar::Style() const {
    Touch();
    return style_;
}

void StatusBar::Style(int v) {
    Touch();
    if (v != sbrNormal && v != sbrSimple) vx::vb::Raise(380, Name());
    style_ = v;
    Changed("Style");
}

std::string StatusBar::SimpleText() const {
    Touch();
    return simpleText_;
}

void StatusBar::SimpleText(std::string v) {
    Touch();
    simpleText_ = std::move(v);
    Changed("SimpleText");
}

void StatusBar::ClearPanels() {
    Touch();
    panels_.clear();
    Changed("Panels");
}

StatusPanel& StatusBar::AddPanel(const std::string& key, const std::string& text, int style, int position) {
    Touch();
    CheckPosition(position, panels_.size(), Name());
    if (style < sbrText || style > 7) vx::vb::Raise(380, Name());
    if (!key.empty() && std::any_of(panels_.begin(), panels_.end(), [&](auto& p) { return p->key == key; })) {
        vx::vb::Raise(35602, Name(), "Key is not unique in collection");
    }
    auto p = std::make_shared<StatusPanel>();
    p->key = key;
    p->style = style;
    p->text = text;
    return *Insert(panels_, std::move(p), position, [this] { Changed("Panels"); });
}

StatusPanel& StatusBar::Panel(int index) { return *PanelRef(index); }

std::shared_ptr<StatusPanel> StatusBar::PanelRef(int index) {
    Touch();
    if (index < 1 || index > static_cast<int>(panels_.size())) NotFound(Name());
    return panels_[static_cast<std::size_t>(index - 1)];
}

StatusPanel& StatusBar::Panel(const std::string& key) {
    Touch();
    for (auto& p : panels_) {
        if (p->key == key) return *p;
    }
    NotFound(Name());
}

int StatusBar::IndexOf(const StatusPanel* panel) const {
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        if (panels_[i].get() == panel) return static_cast<int>(i + 1);
    }
    return 0;
}

void StatusBar::RemovePanel(int index) {
    PanelRef(index);
    panels_.erase(panels_.begin() + (index - 1));
    Changed("Panels");
}

std::string StatusBar::PanelText(int index) {
    StatusPanel& p = Panel(index);
    switch (p.style) {
    case sbrCaps: return "CAPS";
    case sbrNum: return "NUM";
    case sbrIns: return "INS";
    case sbrDate: return vb::CStr(vb::Variant(vb::Today()));
    case sbrTime: return vb::CStr(vb::Variant(vb::Time()));
    default: return p.text;
    }
}

// --- ListView -------------------------------------------------------------------------

std::string ListItem::SubItem(int i) const {
    if (i < 1) vx::vb::Raise(380, "ListItem");
    return i <= static_cast<int>(subItems.size()) ? subItems[static_cast<std::size_t>(i - 1)] : std::string();
}

void ListItem::SubItem(int i, std::string v) {
    if (i < 1) vx::vb::Raise(380, "ListItem");
    if (static_cast<int>(subItems.size()) < i) subItems.resize(static_cast<std::size_t>(i));
    subItems[static_cast<std::size_t>(i - 1)] = std::move(v);
}

ListView::ListView(Form* form, std::string name, int index) : Control(form, std::move(name), "ListView", index) {}

void ListView::ResetToDefaults() {
    Control::ResetToDefaults();
    base_.backColor = static_cast<std::int32_t>(0x80000005u);
    view_ = lvwReport;
    columns_.clear();
    items_.clear();
}

int ListView::View() const {
    Touch();
    return view_;
}

void ListView::View(int v) {
    Touch();
    if (v < 0 || v > 3) vx::vb::Raise(380, Name());
    view_ = v;
}

ColumnHeader& ListView::AddColumn(const std::string& text, int width, const std::string& key, int position) {
    Touch();
    CheckPosition(position, columns_.size(), Name());
    auto c = std::make_shared<ColumnHeader>();
    c->key = key;
    c->text = text;
    c->width = width;
    return *Insert(columns_, std::move(c), position, [this] { Changed("ColumnHeaders"); });
}

ColumnHeader& ListView::Column(int index) { return *ColumnRef(index); }

std::shared_ptr<ColumnHeader> ListView::ColumnRef(int index) {
    Touch();
    if (index < 1 || index > static_cast<int>(columns_.size())) vx::vb::Raise(35600, Name(), "Index out of bounds");
    return columns_[static_cast<std::size_t>(index - 1)];
}

int ListView::IndexOf(const ColumnHeader* column) const {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i].get() == column) return static_cast<int>(i + 1);
    }
    return 0;
}

void ListView::ClearColumns() {
    Touch();
    columns_.clear();
    Changed("ColumnHeaders");
}

ListItem& ListView::AddItem(const std::string& text, const std::string& key, int position) {
    Touch();
    CheckPosition(position, items_.size(), Name());
    if (!key.empty() && IndexOf(key)) vx::vb::Raise(35602, Name(), "Key is not unique in collection");
    auto item = std::make_shared<ListItem>();
    item->text = text;
    item->key = key;
    return *Insert(items_, std::move(item), position, [this] { Changed("ListItems"); });
}

ListItem& ListView::Item(int index) { return *ItemRef(index); }

std::shared_ptr<ListItem> ListView::ItemRef(int index) {
    Touch();
    if (index < 1 || index > static_cast<int>(items_.size())) vx::vb::Raise(35600, Name(), "Index out of bounds");
    return items_[static_cast<std::size_t>(index - 1)];
}

int ListView::IndexOf(const ListItem* item) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].get() == item) return static_cast<int>(i + 1);
    }
    return 0;
}

int ListView::IndexOf(const std::string& key) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->key == key) return static_cast<int>(i + 1);
    }
    return 0;
}

void ListView::SelectedIndex(int index) {
    if (index != 0) Item(index);
    for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->selected = static_cast<int>(i + 1) == index;
    Changed("SelectedItem");
}

void ListView::RemoveItem(int index) {
    Item(index);
    items_.erase(items_.begin() + (index - 1));
    Changed("ListItems");
}

void ListView::ClearItems() {
    Touch();
    items_.clear();
    Changed("ListItems");
}

ListItem* ListView::SelectedItem() {
    Touch();
    for (auto& i : items_) {
        if (i->selected) return i.get();
    }
    return nullptr;
}

void ListView::SelectItem(int index) {
    ListItem& item = Item(index);
    for (auto& i : items_) i->selected = false;
    item.selected = true;
    Changed("SelectedItem");
    RaiseEvent("ItemClick", ItemClick, index);
}

// --- LookupCombo, Elastic ---------------------------------------------------------------

LookupCombo::LookupCombo(Form* form, std::string name, int index)
    : ListControl(form, std::move(name), "SSComboBoxEx", index) {}

void LookupCombo::PressDropDown() { RaiseEvent("DropDownRequest", DropDownRequest); }

bool LookupCombo::HandleKey(int keyCode, int shift) {
    if (keyCode == vbKeyF4) {
        RaiseEvent("F4Request", F4Request);
        return true;
    }
    return ListControl::HandleKey(keyCode, shift);
}

Elastic::Elastic(Form* form, std::string name, int index) : Control(form, std::move(name), "Elastic", index) {
    base_.tabStop = false;
}


// --- late-bound members ----------------------------------------------------------------

namespace {

using com::ArgType;
using com::ByVal;
using com::Optional;
using vb::Variant;
using Args = std::span<Variant>;

bool Given(const Variant& v) { return !vb::IsMissing(v); }
std::string TextOr(const Variant& v, std::string fallback = {}) { return Given(v) ? vb::CStr(v) : fallback; }
int NumberOr(const Variant& v, int fallback) { return Given(v) ? vb::CLng(v) : fallback; }
bool IsKey(const Variant& v) { return v.Kind() == vb::VarKind::String; }

Variant Enumerate(std::vector<Variant> items) {
    return Variant(vb::ObjectRef(vb::MakeObject<com::ListEnumerator>(std::move(items))));
}

// An element of a control's collection (a button, a panel, a list item) as
// an object: it keeps the control's face and notices the element's removal.
template <class Owner, class T>
class Element {
public:
    Element(vb::ObjectRef face, std::shared_ptr<T> element) : face_(std::move(face)), element_(element) {}
    Owner& Control() const { return static_cast<ControlObject&>(*face_.Get()).template As<Owner>(); }
    T& Get() const {
        auto e = element_.lock();
        if (!e) vx::vb::Raise(35605, "Control", "Control has been deleted");
        return *e;   // the owner's list still holds it
    }
    int Index() const {
        int i = Control().IndexOf(&Get());
        if (i == 0) vx::vb::Raise(35605, "Control", "Control has been deleted");
        return i;
    }
    const vb::ObjectRef& Face() const { return face_; }

private:
    vb::ObjectRef face_;
    std::weak_ptr<T> element_;
};

// A collection of a control: the control's face and how to reach it.
template <class Owner>
class Collection {
public:
    explicit Collection(vb::ObjectRef face) : face_(std::move(face)) {}
    Owner& Control() const { return static_cast<ControlObject&>(*face_.Get()).template As<Owner>(); }
    const vb::ObjectRef& Face() const { return face_; }

private:
    vb::ObjectRef face_;
};

// --- ImageList ---------------------------------------------------------------------------

class ListImageObject : public com::Dispatchable<ListImageObject> {
public:
    ListImageObject(vb::ObjectRef face, int index) : list_(std::move(face)), index_(index) {}
    static const com::MemberTable& Members() {
        static const com::MemberTable t = com::MemberTableBuilder<ListImageObject>("ListImage")
            .Get("Index", {}, [](ListImageObject& o, Args) { return Variant(o.index_); }).Returns(ArgType::Long)
            .Get("Key", {}, [](ListImageObject& o, Args) { return Variant(o.Image().first); }).Returns(ArgType::String)
            .Get("Picture", {}, [](ListImageObject& o, Args) { return Variant(PictureObject(o.Image().second)); })
            .Returns(ArgType::Object)
            .Build();
        return t;
    }

private:
    const std::pair<std::string, Picture>& Image() { return list_.Control().ListImage(index_); }
    Collection<ImageList> list_;
    int index_;
};

class ListImagesObject : public com::Dispatchable<ListImagesObject>, public Collection<ImageList> {
public:
    using Collection::Collection;
    static const com::MemberTable& Members() {
        static const com::MemberTable t = com::MemberTableBuilder<ListImagesObject>("ListImages")
            .Get("Item", {ByVal(ArgType::Variant, "Index")}, [](ListImagesObject& c, Args a) { return c.Item(a[0]); })
            .Default()
            .Get("Count", {}, [](ListImagesObject& c, Args) { return Variant(c.Control().Count()); }).Returns(ArgType::Long)
            .Method("Add", {Optional(ArgType::Variant, "Index"), Optional(ArgType::Variant, "Key"),
                            Optional(ArgType::Variant, "Picture")},
                    [](ListImagesObject& c, Args a) {
                        ImageList& list = c.Control();
                        list.Add(TextOr(a[1]), PictureOf(Given(a[2]) ? a[2] : Variant()));
                        return c.Item(Variant(list.Count()));
                    })
            .Sub("Clear", {}, [](ListImagesObject& c, Args) { c.Control().Clear(); })
            .Build();
        return t;
    }

private:
    Variant Item(const Variant& index) {
        ImageList& list = Control();
        int i = IsKey(index) ? list.IndexOf(vb::CStr(index)) : vb::CLng(index);
        if (IsKey(index) && i == 0) NotFound(list.Name());
        list.ListImage(i);
        return Variant(vb::ObjectRef(vb::MakeObject<ListImageObject>(Face(), i)));
    }
};

// --- Toolbar ------------------------------------------------------------------------------

class ButtonObject : public com::Dispatchable<ButtonObject>, public Element<Toolbar, ToolbarButton> {
public:
    using Element::Element;
    static const com::MemberTable& Members() {
        using B = com::MemberTableBuilder<ButtonObject>;
        static const com::MemberTable t = [] {
            B b("Button");
#define VX_BUTTON_PROP(Name, field, Type, Conv)                                                                \
    b.Get(Name, {}, [](ButtonObject& o, Args) { return Variant(o.Get().field); }).Returns(ArgType::Type);        \
    b.Let(Name, {ByVal(ArgType::Type, Name)}, [](ButtonObject& o, Args a) {                                       \
        o.Get().field = Conv(a[0]);                                                                               \
        o.Control().Changed("Buttons");                                                                           \
    })
            b.Get("Key", {}, [](ButtonObject& o, Args) { return Variant(o.Get().key); }).Returns(ArgType::String).Default();
            b.Let("Key", {ByVal(ArgType::String, "Key")}, [](ButtonObject& o, Args a) {
                o.Get().key = vb::CStr(a[0]);
                o.Control().Changed("Buttons");
            });
            VX_BUTTON_PROP("Caption", caption, String, vb::CStr);
            VX_BUTTON_PROP("Style", style, Long, vb::CLng);
            VX_BUTTON_PROP("Visible", visible, Boolean, vb::CBool);
            VX_BUTTON_PROP("Enabled", enabled, Boolean, vb::CBool);
            VX_BUTTON_PROP("ToolTipText", toolTipText, String, vb::CStr);
#undef VX_BUTTON_PROP
            b.Get("Image", {}, [](ButtonObject& o, Args) { return Variant(o.Get().image); }).Returns(ArgType::Variant);
            b.Let("Image", {ByVal(ArgType::Variant, "Image")}, [](ButtonObject& o, Args a) {
                std::string key = vb::CStr(a[0]);
                ImageList* images = o.Control().ImageList();
                if (!key.empty() && (!images || !images->Has(key))) NotFound(o.Control().Name());
                o.Get().image = key;
                o.Control().Changed("Buttons");
            });
            b.Get("Index", {}, [](ButtonObject& o, Args) { return Variant(o.Index()); }).Returns(ArgType::Long);
            return b.Build();
        }();
        return t;
    }
};

Variant ButtonOf(const vb::ObjectRef& face, Toolbar& bar, int index) {
    return Variant(vb::ObjectRef(vb::MakeObject<ButtonObject>(face, bar.ButtonRef(index))));
}

class ButtonsObject : public com::Dispatchable<ButtonsObject>, public Collection<Toolbar> {
public:
    using Collection::Collection;
    static const com::MemberTable& Members() {
        static const com::MemberTable t = com::MemberTableBuilder<ButtonsObject>("Buttons")
            .Get("Item", {ByVal(ArgType::Variant, "Index")}, [](ButtonsObject& c, Args a) { return c.Item(a[0]); })
            .Default()
            .Get("Count", {}, [](ButtonsObject& c, Args) { return Variant(c.Control().ButtonCount()); })
            .Returns(ArgType::Long)
            .Method("Add", {Optional(ArgType::Variant, "Index"), Optional(ArgType::Variant, "Key"),
                            Optional(ArgType::Variant, "Caption"), Optional(ArgType::Variant, "Style"),
                            Optional(ArgType::Variant, "Image")},
                    [](ButtonsObject& c, Args a) {
                        Toolbar& bar = c.Control();
                        int position = NumberOr(a[0], 0);
                        ToolbarButton& b = bar.AddButton(TextOr(a[1]), NumberOr(a[3], tbrDefault), TextOr(a[4]), position);
                        b.caption = TextOr(a[2]);
                        return ButtonOf(c.Face(), bar, bar.IndexOf(&b));
                    })
            .Sub("Clear", {}, [](ButtonsObject& c, Args) { c.Control().ClearButtons(); })
            .Sub("Remove", {ByVal(ArgType::Variant, "Index")},
                 [](ButtonsObject& c, Args a) { c.Control().RemoveButton(c.IndexOf(a[0])); })
            .Get("_NewEnum", {}, [](ButtonsObject& c, Args) {
                std::vector<Variant> items;
                for (int i = 1; i <= c.Control().ButtonCount(); ++i) items.push_back(ButtonOf(c.Face(), c.Control(), i));
                return Enumerate(std::move(items));
            })
            .Id(com::DISPID_NEWENUM)
            .Build();
        return t;
    }

private:
    int IndexOf(const Variant& index) {
        Toolbar& bar = Control();
        return IsKey(index) ? bar.IndexOf(&bar.Button(vb::CStr(index))) : vb::CLng(index);
    }
    Variant Item(const Variant& index) { return ButtonOf(Face(), Control(), IndexOf(index)); }
};

// --- StatusBar -------------------------------------------------------------------------

class PanelObject : public com::Dispatchable<PanelObject>, public Element<StatusBar, StatusPanel> {
public:
    using Element::Element;
    static const com::MemberTable& Members() {
        using B = com::MemberTableBuilder<PanelObject>;
        static const com::MemberTable t = [] {
            B b("Panel");
#define VX_PANEL_PROP(Name, field, Type, Conv)                                                                 \
    b.Get(Name, {}, [](PanelObject& o, Args) { return Variant(o.Get().field); }).Returns(ArgType::Type);         \
    b.Let(Name, {ByVal(ArgType::Type, Name)}, [](PanelObject& o, Args a) {                                        \
        o.Get().field = Conv(a[0]);                                                                               \
        o.Control().Changed("Panels");                                                                            \
    })
            b.Get("Text", {}, [](PanelObject& o, Args) { return Variant(o.Get().text); }).Returns(ArgType::String).Default();
            b.Let("Text", {ByVal(ArgType::String, "Text")}, [](PanelObject& o, Args a) {
                o.Get().text = vb::CStr(a[0]);
                o.Control().Changed("Panels");
            });
            VX_PANEL_PROP("Key", key, String, vb::CStr);
            VX_PANEL_PROP("Alignment", alignment, Long, vb::CLng);
            VX_PANEL_PROP("AutoSize", autoSize, Long, vb::CLng);
            VX_PANEL_PROP("MinWidth", minWidth, Long, vb::CLng);
#undef VX_PANEL_PROP
            b.Get("Style", {}, [](PanelObject& o, Args) { return Variant(o.Get().style); }).Returns(ArgType::Long);
            b.Let("Style", {ByVal(ArgType::Long, "Style")}, [](PanelObject& o, Args a) {
                int v = vb::CLng(a[0]);
                if (v < sbrText || v > 7) vx::vb::Raise(380, o.Control().Name());
                o.Get().style = v;
                o.Control().Changed("Panels");
            });
            b.Get("Index", {}, [](PanelObject& o, Args) { return Variant(o.Index()); }).Returns(ArgType::Long);
            // What the panel shows now (its text, CAPS/NUM/INS, the date or time).
            b.Get("DisplayText", {}, [](PanelObject& o, Args) { return Variant(o.Control().PanelText(o.Index())); })
                .Returns(ArgType::String);
            return b.Build();
        }();
        return t;
    }
};

Variant PanelOf(const vb::ObjectRef& face, StatusBar& bar, int index) {
    return Variant(vb::ObjectRef(vb::MakeObject<PanelObject>(face, bar.PanelRef(index))));
}

class PanelsObject : public com::Dispatchable<PanelsObject>, public Collection<StatusBar> {
public:
    using Collection::Collection;
    static const com::MemberTable& Members() {
        static const com::MemberTable t = com::MemberTableBuilder<PanelsObject>("Panels")
            .Get("Item", {ByVal(ArgType::Variant, "Index")}, [](PanelsObject& c, Args a) { return c.Item(a[0]); })
            .Default()
            .Get("Count", {}, [](PanelsObject& c, Args) { return Variant(c.Control().PanelCount()); })
            .Returns(ArgType::Long)
            .Method("Add", {Optional(ArgType::Variant, "Index"), Optional(ArgType::Variant, "Key"),
                            Optional(ArgType::Variant, "Text"), Optional(ArgType::Variant, "Style"),
                            Optional(ArgType::Variant, "Picture")},
                    [](PanelsObject& c, Args a) {
                        StatusBar& bar = c.Control();
                        StatusPanel& p = bar.AddPanel(TextOr(a[1]), TextOr(a[2]), NumberOr(a[3], sbrText), NumberOr(a[0], 0));
                        return PanelOf(c.Face(), bar, bar.IndexOf(&p));
                    })
            .Sub("Clear", {}, [](PanelsObject& c, Args) { c.Control().ClearPanels(); })
            .Sub("Remove", {ByVal(ArgType::Variant, "Index")},
                 [](PanelsObject& c, Args a) { c.Control().RemovePanel(c.IndexOf(a[0])); })
            .Build();
        return t;
    }

private:
    int IndexOf(const Variant& index) {
        StatusBar& bar = Control();
        return IsKey(index) ? bar.IndexOf(&bar.Panel(vb::CStr(index))) : vb::CLng(index);
    }
    Variant Item(const Variant& index) { return PanelOf(Face(), Control(), IndexOf(index)); }
};

// --- ListView ----------------------------------------------------------------------------

class ColumnHeaderObject : public com::Dispatchable<ColumnHeaderObject>, public Element<ListView, ColumnHeader> {
public:
    using Element::Element;
    static const com::MemberTable& Members() {
        static const com::MemberTable t = com::MemberTableBuilder<ColumnHeaderObject>("ColumnHeader")
            .Get("Text", {}, [](ColumnHeaderObject& o, Args) { return Variant(o.Get().text); })
            .Returns(ArgType::String)
            .Default()
            .Let("Text", {ByVal(ArgType::String, "Text")}, [](ColumnHeaderObject& o, Args a) {
                o.Get().text = vb::CStr(a[0]);
                o.Control().Changed("ColumnHeaders");
            })
            .Get("Width", {}, [](ColumnHeaderObject& o, Args) { return Variant(o.Get().width); }).Returns(ArgType::Long)
            .Let("Width", {ByVal(ArgType::Long, "Width")}, [](ColumnHeaderObject& o, Args a) {
                o.Get().width = vb::CLng(a[0]);
                o.Control().Changed("ColumnHeaders");
            })
            .Get("Key", {}, [](ColumnHeaderObject& o, Args) { return Variant(o.Get().key); }).Returns(ArgType::String)
            .Get("Index", {}, [](ColumnHeaderObject& o, Args) { return Variant(o.Index()); }).Returns(ArgType::Long)
            .Build();
        return t;
    }
};

class ColumnHeadersObject : public com::Dispatchable<ColumnHeadersObject>, public Collection<ListView> {
public:
    using Collection::Collection;
    static const com::MemberTable& Members() {
        static const com::MemberTable t = com::MemberTableBuilder<ColumnHeadersObject>("ColumnHeaders")
            .Get("Item", {ByVal(ArgType::Variant, "Index")}, [](ColumnHeadersObject& c, Args a) { return c.Item(a[0]); })
            .Default()
            .Get("Count", {}, [](ColumnHeadersObject& c, Args) { return Variant(c.Control().ColumnCount()); })
            .Returns(ArgType::Long)
            .Method("Add", {Optional(ArgType::Variant, "Index"), Optional(ArgType::Variant, "Key"),
                            Optional(ArgType::Variant, "Text"), Optional(ArgType::Variant, "Width")},
                    [](ColumnHeadersObject& c, Args a) {
                        ListView& lv = c.Control();
                        ColumnHeader& h = lv.AddColumn(TextOr(a[2]), NumberOr(a[3], 1440), TextOr(a[1]), NumberOr(a[0], 0));
                        return c.Item(Variant(lv.IndexOf(&h)));
                    })
            .Sub("Clear", {}, [](ColumnHeadersObject& c, Args) { c.Control().ClearColumns(); })
            .Build();
        return t;
    }

private:
    Variant Item(const Variant& index) {
        ListView& lv = Control();
        int i = 0;
        if (IsKey(index)) {
            for (int k = 1; k <= lv.ColumnCount() && !i; ++k) {
                if (lv.Column(k).key == vb::CStr(index)) i = k;
            }
            if (!i) NotFound(lv.Name());
        } else {
            i = vb::CLng(index);
        }
        return Variant(vb::ObjectRef(vb::MakeObject<ColumnHeaderObject>(Face(), lv.ColumnRef(i))));
    }
};

class ListItemObject : public com::Dispatchable<ListItemObject>, public Element<ListView, ListItem> {
public:
    using Element::Element;
    ListItem* Raw() const { return &Get(); }
    static const com::MemberTable& Members() {
        static const com::MemberTable t = com::MemberTableBuilder<ListItemObject>("ListItem")
            .Get("Text", {}, [](ListItemObject& o, Args) { return Variant(o.Get().text); })
            .Returns(ArgType::String)
            .Default()
            .Let("Text", {ByVal(ArgType::String, "Text")}, [](ListItemObject& o, Args a) {
                o.Get().text = vb::CStr(a[0]);
                o.Control().Changed("ListItems");
            })
            .Get("Key", {}, [](ListItemObject& o, Args) { return Variant(o.Get().key); }).Returns(ArgType::String)
            .Get("Index", {}, [](ListItemObject& o, Args) { return Variant(o.Index()); }).Returns(ArgType::Long)
            .Get("SubItems", {ByVal(ArgType::Long, "Index")},
                 [](ListItemObject& o, Args a) { return Variant(o.Get().SubItem(vb::CLng(a[0]))); })
            .Returns(ArgType::String)
            .Let("SubItems", {ByVal(ArgType::Long, "Index"), ByVal(ArgType::String, "Text")},
                 [](ListItemObject& o, Args a) {
                     o.Get().SubItem(vb::CLng(a[0]), vb::CStr(a[1]));
                     o.Control().Changed("ListItems");
                 })
            .Get("Selected", {}, [](ListItemObject& o, Args) { return Variant(o.Get().selected); })
            .Returns(ArgType::Boolean)
            .Let("Selected", {ByVal(ArgType::Boolean, "Selected")}, [](ListItemObject& o, Args a) {
                ListView& lv = o.Control();
                if (vb::CBool(a[0])) {
                    lv.SelectedIndex(o.Index());
                } else if (o.Get().selected) {
                    lv.SelectedIndex(0);
                }
            })
            .Build();
        return t;
    }
};

Variant ListItemOf(const vb::ObjectRef& face, ListView& lv, int index) {
    return Variant(vb::ObjectRef(vb::MakeObject<ListItemObject>(face, lv.ItemRef(index))));
}

class ListItemsObject : public com::Dispatchable<ListItemsObject>, public Collection<ListView> {
public:
    using Collection::Collection;
    static const com::MemberTable& Members() {
        static const com::MemberTable t = com::MemberTableBuilder<ListItemsObject>("ListItems")
            .Get("Item", {ByVal(ArgType::Variant, "Index")}, [](ListItemsObject& c, Args a) { return c.Item(a[0]); })
            .Default()
            .Get("Count", {}, [](ListItemsObject& c, Args) { return Variant(c.Control().ItemCount()); })
            .Returns(ArgType::Long)
            .Method("Add", {Optional(ArgType::Variant, "Index"), Optional(ArgType::Variant, "Key"),
                            Optional(ArgType::Variant, "Text"), Optional(ArgType::Variant, "Icon"),
                            Optional(ArgType::Variant, "SmallIcon")},
                    [](ListItemsObject& c, Args a) {
                        ListView& lv = c.Control();
                        ListItem& item = lv.AddItem(TextOr(a[2]), TextOr(a[1]), NumberOr(a[0], 0));
                        return ListItemOf(c.Face(), lv, lv.IndexOf(&item));
                    })
            .Sub("Remove", {ByVal(ArgType::Variant, "Index")},
                 [](ListItemsObject& c, Args a) { c.Control().RemoveItem(c.IndexOf(a[0])); })
            .Sub("Clear", {}, [](ListItemsObject& c, Args) { c.Control().ClearItems(); })
            .Get("_NewEnum", {}, [](ListItemsObject& c, Args) {
                std::vector<Variant> items;
                for (int i = 1; i <= c.Control().ItemCount(); ++i) items.push_back(ListItemOf(c.Face(), c.Control(), i));
                return Enumerate(std::move(items));
            })
            .Id(com::DISPID_NEWENUM)
            .Build();
        return t;
    }

private:
    int IndexOf(const Variant& index) {
        ListView& lv = Control();
        if (!IsKey(index)) return vb::CLng(index);
        int i = lv.IndexOf(vb::CStr(index));
        if (!i) NotFound(lv.Name());
        return i;
    }
    Variant Item(const Variant& index) { return ListItemOf(Face(), Control(), IndexOf(index)); }
};

vb::ObjectRef FaceOf(ControlObject& o) { return vb::ObjectRef(&o); }

} // namespace

const com::MemberTable* ImageList::OwnMembers() const {
    static const com::MemberTable t = [] {
        com::MemberTableBuilder<ControlObject> b("ImageList");
        AddControlMembers(b, false);
        b.Get("ListImages", {}, [](ControlObject& o, Args) {
            return Variant(vb::ObjectRef(vb::MakeObject<ListImagesObject>(FaceOf(o))));
        });
        return b.Build();
    }();
    return &t;
}

const com::MemberTable* Toolbar::OwnMembers() const {
    static const com::MemberTable t = [] {
        com::MemberTableBuilder<ControlObject> b("Toolbar");
        AddControlMembers(b, false);
        b.Get("Buttons", {}, [](ControlObject& o, Args) {
            return Variant(vb::ObjectRef(vb::MakeObject<ButtonsObject>(FaceOf(o))));
        });
        b.Get("ImageList", {}, [](ControlObject& o, Args) {
            vx::forms::ImageList* list = o.As<Toolbar>().ImageList();
            return list ? Variant(DispatchOf(*list)) : Variant::Nothing();
        });
        b.Set("ImageList", {ByVal(ArgType::Object, "ImageList")}, [](ControlObject& o, Args a) {
            vx::forms::ImageList* list = nullptr;
            if (auto* face = dynamic_cast<ControlObject*>(a[0].GetObject().Get())) {
                list = dynamic_cast<vx::forms::ImageList*>(&face->Target());
                if (!list) vx::vb::Raise(13, o.Target().Name());
            } else if (a[0].GetObject()) {
                vx::vb::Raise(13, o.Target().Name());
            }
            o.As<Toolbar>().ImageList(list);
        });
        return b.Build();
    }();
    return &t;
}

vb::Variant Toolbar::EventArgument(std::string_view event, std::size_t position, vb::Variant value) {
    if (event != "ButtonClick" || position != 0) return value;
    Control& self = *this;
    return ButtonOf(DispatchOf(self), *this, IndexOf(&Button(vb::CStr(value))));
}

const com::MemberTable* StatusBar::OwnMembers() const {
    static const com::MemberTable t = [] {
        com::MemberTableBuilder<ControlObject> b("StatusBar");
        AddControlMembers(b, false);
        b.Get("Style", {}, [](ControlObject& o, Args) { return Variant(o.As<StatusBar>().Style()); }).Returns(ArgType::Long);
        b.Let("Style", {ByVal(ArgType::Long, "Style")}, [](ControlObject& o, Args a) { o.As<StatusBar>().Style(vb::CLng(a[0])); });
        b.Get("SimpleText", {}, [](ControlObject& o, Args) { return Variant(o.As<StatusBar>().SimpleText()); })
            .Returns(ArgType::String);
        b.Let("SimpleText", {ByVal(ArgType::String, "SimpleText")},
              [](ControlObject& o, Args a) { o.As<StatusBar>().SimpleText(vb::CStr(a[0])); });
        b.Get("Panels", {}, [](ControlObject& o, Args) {
            return Variant(vb::ObjectRef(vb::MakeObject<PanelsObject>(FaceOf(o))));
        });
        return b.Build();
    }();
    return &t;
}

const com::MemberTable* ListView::OwnMembers() const {
    static const com::MemberTable t = [] {
        com::MemberTableBuilder<ControlObject> b("ListView");
        AddControlMembers(b, false);
        b.Get("View", {}, [](ControlObject& o, Args) { return Variant(o.As<ListView>().View()); }).Returns(ArgType::Long);
        b.Let("View", {ByVal(ArgType::Long, "View")}, [](ControlObject& o, Args a) { o.As<ListView>().View(vb::CLng(a[0])); });
        b.Get("ColumnHeaders", {}, [](ControlObject& o, Args) {
            return Variant(vb::ObjectRef(vb::MakeObject<ColumnHeadersObject>(FaceOf(o))));
        });
        b.Get("ListItems", {}, [](ControlObject& o, Args) {
            return Variant(vb::ObjectRef(vb::MakeObject<ListItemsObject>(FaceOf(o))));
        });
        b.Get("SelectedItem", {}, [](ControlObject& o, Args) {
            ListView& lv = o.As<ListView>();
            ListItem* item = lv.SelectedItem();
            return item ? ListItemOf(FaceOf(o), lv, lv.IndexOf(item)) : Variant::Nothing();
        });
        b.Set("SelectedItem", {ByVal(ArgType::Object, "Item")}, [](ControlObject& o, Args a) {
            ListView& lv = o.As<ListView>();
            auto* item = dynamic_cast<ListItemObject*>(a[0].GetObject().Get());
            if (!item && a[0].GetObject()) vx::vb::Raise(13, lv.Name());
            lv.SelectedIndex(item ? lv.IndexOf(item->Raw()) : 0);
        });
        return b.Build();
    }();
    return &t;
}

vb::Variant ListView::EventArgument(std::string_view event, std::size_t position, vb::Variant value) {
    if (event != "ItemClick" || position != 0) return value;
    Control& self = *this;
    return ListItemOf(DispatchOf(self), *this, vb::CLng(value));
}

} // namespace vx::forms
