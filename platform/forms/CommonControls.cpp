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
#include <type_traits>

namespace vx::forms {

namespace {
[[noreturn]] void NotFound(const std::string& who) { vx::vb::Raise(35601, who, "Element not found"); }
[[noreturn]] void OutOfBounds(const std::string& who) { vx::vb::Raise(35600, who, "Index out of bounds"); }
} // namespace

template <class T>
T& ElementList<T>::Insert(std::shared_ptr<T> element, int position) {
    if (position < 0 || position > Count() + 1) OutOfBounds(owner_.Name());
    if (!element->key.empty() && IndexOf(element->key)) {
        vx::vb::Raise(35602, owner_.Name(), "Key is not unique in collection");
    }
    auto at = position == 0 ? items_.end() : items_.begin() + (position - 1);
    return **items_.insert(at, std::move(element));
}

template <class T>
std::shared_ptr<T> ElementList<T>::Ref(int index, int missing) const {
    if (index < 1 || index > Count()) {
        if (missing == 35601) NotFound(owner_.Name());
        OutOfBounds(owner_.Name());
    }
    return items_[static_cast<std::size_t>(index - 1)];
}

template <class T>
T& ElementList<T>::ByKey(const std::string& key) const {
    int i = IndexOf(key);
    if (i == 0) NotFound(owner_.Name());
    return *items_[static_cast<std::size_t>(i - 1)];
}

template <class T>
int ElementList<T>::IndexOf(const T* element) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].get() == element) return static_cast<int>(i + 1);
    }
    return 0;
}

template <class T>
int ElementList<T>::IndexOf(const std::string& key) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->key == key) return static_cast<int>(i + 1);
    }
    return 0;
}

template <class T>
void ElementList<T>::Remove(int index, int missing) {
    Ref(index, missing);
    items_.erase(items_.begin() + (index - 1));
}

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
    if (index < 1 || index > Count()) OutOfBounds(Name());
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
    buttons_.Clear();
}

void Toolbar::ClearButtons() {
    Touch();
    buttons_.Clear();
    Changed("Buttons");
}

ToolbarButton& Toolbar::AddButton(const std::string& key, int style, const std::string& image, int position) {
    Touch();
    if (position < 0 || position > ButtonCount() + 1) OutOfBounds(Name());
    if (!image.empty() && (!images_ || !images_->Has(image))) NotFound(Name());
    auto b = std::make_shared<ToolbarButton>();
    b->key = key;
    b->style = style;
    b->image = image;
    ToolbarButton& added = buttons_.Insert(std::move(b), position);
    Changed("Buttons");
    return added;
}

ToolbarButton& Toolbar::Button(const std::string& key) {
    Touch();
    return buttons_.ByKey(key);
}

ToolbarButton& Toolbar::Button(int index) { return *ButtonRef(index); }

std::shared_ptr<ToolbarButton> Toolbar::ButtonRef(int index) {
    Touch();
    return buttons_.Ref(index, 35601);
}

int Toolbar::IndexOf(const ToolbarButton* button) const { return buttons_.IndexOf(button); }

void Toolbar::RemoveButton(int index) {
    buttons_.Remove(index, 35601);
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
    panels_.Clear();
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
    panels_.Clear();
    Changed("Panels");
}

StatusPanel& StatusBar::AddPanel(const std::string& key, const std::string& text, int style, int position) {
    Touch();
    if (position < 0 || position > PanelCount() + 1) OutOfBounds(Name());
    if (style < sbrText || style > 7) vx::vb::Raise(380, Name());
    auto p = std::make_shared<StatusPanel>();
    p->key = key;
    p->style = style;
    p->text = text;
    StatusPanel& added = panels_.Insert(std::move(p), position);
    Changed("Panels");
    return added;
}

StatusPanel& StatusBar::Panel(int index) { return *PanelRef(index); }

std::shared_ptr<StatusPanel> StatusBar::PanelRef(int index) {
    Touch();
    return panels_.Ref(index, 35601);
}

StatusPanel& StatusBar::Panel(const std::string& key) {
    Touch();
    return panels_.ByKey(key);
}

int StatusBar::IndexOf(const StatusPanel* panel) const { return panels_.IndexOf(panel); }

void StatusBar::RemovePanel(int index) {
    panels_.Remove(index, 35601);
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
    columns_.Clear();
    items_.Clear();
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
    auto c = std::make_shared<ColumnHeader>();
    c->key = key;
    c->text = text;
    c->width = width;
    ColumnHeader& added = columns_.Insert(std::move(c), position);
    Changed("ColumnHeaders");
    return added;
}

ColumnHeader& ListView::Column(int index) { return *ColumnRef(index); }

std::shared_ptr<ColumnHeader> ListView::ColumnRef(int index) {
    Touch();
    return columns_.Ref(index, 35600);
}

int ListView::IndexOf(const ColumnHeader* column) const { return columns_.IndexOf(column); }

int ListView::ColumnIndex(const std::string& key) const { return columns_.IndexOf(key); }

void ListView::ClearColumns() {
    Touch();
    columns_.Clear();
    Changed("ColumnHeaders");
}

ListItem& ListView::AddItem(const std::string& text, const std::string& key, int position) {
    Touch();
    auto item = std::make_shared<ListItem>();
    item->text = text;
    item->key = key;
    ListItem& added = items_.Insert(std::move(item), position);
    Changed("ListItems");
    return added;
}

ListItem& ListView::Item(int index) { return *ItemRef(index); }

std::shared_ptr<ListItem> ListView::ItemRef(int index) {
    Touch();
    return items_.Ref(index, 35600);
}

int ListView::IndexOf(const ListItem* item) const { return items_.IndexOf(item); }

int ListView::IndexOf(const std::string& key) const { return items_.IndexOf(key); }

void ListView::SelectedIndex(int index) {
    if (index != 0) Item(index);
    int i = 0;
    for (auto& item : items_) item->selected = ++i == index;
    Changed("SelectedItem");
}

void ListView::RemoveItem(int index) {
    Touch();
    items_.Remove(index, 35600);
    Changed("ListItems");
}

void ListView::ClearItems() {
    Touch();
    items_.Clear();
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

// A field of an element read and written late-bound; a write tells the
// control that its list `list` changed. `isDefault` makes it the value.
template <class O, class T, class F>
void FieldProperty(com::MemberTableBuilder<O>& b, const char* name, F T::*field, const char* list,
                   bool isDefault = false) {
    constexpr ArgType type = std::is_same_v<F, std::string> ? ArgType::String
                             : std::is_same_v<F, bool>      ? ArgType::Boolean
                                                            : ArgType::Long;
    b.Get(name, {}, [field](O& o, Args) { return Variant(o.Get().*field); }).Returns(type);
    if (isDefault) b.Default();
    b.Let(name, {ByVal(type, name)}, [field, list](O& o, Args a) {
        if constexpr (std::is_same_v<F, std::string>) {
            o.Get().*field = vb::CStr(a[0]);
        } else if constexpr (std::is_same_v<F, bool>) {
            o.Get().*field = vb::CBool(a[0]);
        } else {
            o.Get().*field = vb::CLng(a[0]);
        }
        o.Control().Changed(list);
    });
}

// The members every element collection shares: Item (the value, by
// position or key), Count, Clear, Remove and enumeration. `Derived` offers
// Count(), IndexOf(index or key), ElementAt(i), Clear() and, where the
// collection has it, Remove(i).
template <class Derived>
void CollectionMembers(com::MemberTableBuilder<Derived>& b) {
    b.Get("Item", {ByVal(ArgType::Variant, "Index")},
          [](Derived& c, Args a) { return c.ElementAt(c.IndexOf(a[0])); })
        .Default();
    b.Get("Count", {}, [](Derived& c, Args) { return Variant(c.Count()); }).Returns(ArgType::Long);
    b.Sub("Clear", {}, [](Derived& c, Args) { c.Clear(); });
    if constexpr (requires(Derived& c) { c.Remove(1); }) {
        b.Sub("Remove", {ByVal(ArgType::Variant, "Index")}, [](Derived& c, Args a) { c.Remove(c.IndexOf(a[0])); });
    }
    b.Get("_NewEnum", {}, [](Derived& c, Args) {
         std::vector<Variant> items;
         for (int i = 1; i <= c.Count(); ++i) items.push_back(c.ElementAt(i));
         return Enumerate(std::move(items));
     }).Id(com::DISPID_NEWENUM);
}

// The position an Item or Remove argument names: a number as it stands, a
// key looked up (35601 when the list lacks it).
int PositionOf(const Variant& index, int byKey, const std::string& who) {
    if (!IsKey(index)) return vb::CLng(index);
    if (byKey == 0) NotFound(who);
    return byKey;
}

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
        static const com::MemberTable t = [] {
            com::MemberTableBuilder<ListImagesObject> b("ListImages");
            CollectionMembers(b);
            b.Method("Add", {Optional(ArgType::Variant, "Index"), Optional(ArgType::Variant, "Key"),
                             Optional(ArgType::Variant, "Picture")},
                     [](ListImagesObject& c, Args a) {
                         ImageList& list = c.Control();
                         list.Add(TextOr(a[1]), PictureOf(Given(a[2]) ? a[2] : Variant()));
                         return c.ElementAt(list.Count());
                     });
            return b.Build();
        }();
        return t;
    }
    int Count() { return Control().Count(); }
    int IndexOf(const Variant& index) {
        ImageList& list = Control();
        return PositionOf(index, IsKey(index) ? list.IndexOf(vb::CStr(index)) : 0, list.Name());
    }
    Variant ElementAt(int i) {
        Control().ListImage(i);
        return Variant(vb::ObjectRef(vb::MakeObject<ListImageObject>(Face(), i)));
    }
    void Clear() { Control().Clear(); }
};

// --- Toolbar ------------------------------------------------------------------------------

class ButtonObject : public com::Dispatchable<ButtonObject>, public Element<Toolbar, ToolbarButton> {
public:
    using Element::Element;
    static const com::MemberTable& Members() {
        static const com::MemberTable t = [] {
            com::MemberTableBuilder<ButtonObject> b("Button");
            FieldProperty(b, "Key", &ToolbarButton::key, "Buttons", true);
            FieldProperty(b, "Caption", &ToolbarButton::caption, "Buttons");
            FieldProperty(b, "Style", &ToolbarButton::style, "Buttons");
            FieldProperty(b, "Visible", &ToolbarButton::visible, "Buttons");
            FieldProperty(b, "Enabled", &ToolbarButton::enabled, "Buttons");
            FieldProperty(b, "ToolTipText", &ToolbarButton::toolTipText, "Buttons");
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
        static const com::MemberTable t = [] {
            com::MemberTableBuilder<ButtonsObject> b("Buttons");
            CollectionMembers(b);
            b.Method("Add", {Optional(ArgType::Variant, "Index"), Optional(ArgType::Variant, "Key"),
                             Optional(ArgType::Variant, "Caption"), Optional(ArgType::Variant, "Style"),
                             Optional(ArgType::Variant, "Image")},
                     [](ButtonsObject& c, Args a) {
                         Toolbar& bar = c.Control();
                         int position = NumberOr(a[0], 0);
                         ToolbarButton& added = bar.AddButton(TextOr(a[1]), NumberOr(a[3], tbrDefault), TextOr(a[4]), position);
                         added.caption = TextOr(a[2]);
                         return c.ElementAt(bar.IndexOf(&added));
                     });
            return b.Build();
        }();
        return t;
    }
    int Count() { return Control().ButtonCount(); }
    int IndexOf(const Variant& index) {
        Toolbar& bar = Control();
        return IsKey(index) ? bar.IndexOf(&bar.Button(vb::CStr(index))) : vb::CLng(index);
    }
    Variant ElementAt(int i) { return ButtonOf(Face(), Control(), i); }
    void Clear() { Control().ClearButtons(); }
    void Remove(int i) { Control().RemoveButton(i); }
};

// --- StatusBar -------------------------------------------------------------------------

class PanelObject : public com::Dispatchable<PanelObject>, public Element<StatusBar, StatusPanel> {
public:
    using Element::Element;
    static const com::MemberTable& Members() {
        static const com::MemberTable t = [] {
            com::MemberTableBuilder<PanelObject> b("Panel");
            FieldProperty(b, "Text", &StatusPanel::text, "Panels", true);
            FieldProperty(b, "Key", &StatusPanel::key, "Panels");
            FieldProperty(b, "Alignment", &StatusPanel::alignment, "Panels");
            FieldProperty(b, "AutoSize", &StatusPanel::autoSize, "Panels");
            FieldProperty(b, "MinWidth", &StatusPanel::minWidth, "Panels");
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

class PanelsObject : public com::Dispatchable<PanelsObject>, public Collection<StatusBar> {
public:
    using Collection::Collection;
    static const com::MemberTable& Members() {
        static const com::MemberTable t = [] {
            com::MemberTableBuilder<PanelsObject> b("Panels");
            CollectionMembers(b);
            b.Method("Add", {Optional(ArgType::Variant, "Index"), Optional(ArgType::Variant, "Key"),
                             Optional(ArgType::Variant, "Text"), Optional(ArgType::Variant, "Style"),
                             Optional(ArgType::Variant, "Picture")},
                     [](PanelsObject& c, Args a) {
                         StatusBar& bar = c.Control();
                         StatusPanel& p = bar.AddPanel(TextOr(a[1]), TextOr(a[2]), NumberOr(a[3], sbrText), NumberOr(a[0], 0));
                         return c.ElementAt(bar.IndexOf(&p));
                     });
            return b.Build();
        }();
        return t;
    }
    int Count() { return Control().PanelCount(); }
    int IndexOf(const Variant& index) {
        StatusBar& bar = Control();
        return IsKey(index) ? bar.IndexOf(&bar.Panel(vb::CStr(index))) : vb::CLng(index);
    }
    Variant ElementAt(int i) {
        return Variant(vb::ObjectRef(vb::MakeObject<PanelObject>(Face(), Control().PanelRef(i))));
    }
    void Clear() { Control().ClearPanels(); }
    void Remove(int i) { Control().RemovePanel(i); }
};

// --- ListView ----------------------------------------------------------------------------

class ColumnHeaderObject : public com::Dispatchable<ColumnHeaderObject>, public Element<ListView, ColumnHeader> {
public:
    using Element::Element;
    static const com::MemberTable& Members() {
        static const com::MemberTable t = [] {
            com::MemberTableBuilder<ColumnHeaderObject> b("ColumnHeader");
            FieldProperty(b, "Text", &ColumnHeader::text, "ColumnHeaders", true);
            FieldProperty(b, "Width", &ColumnHeader::width, "ColumnHeaders");
            b.Get("Key", {}, [](ColumnHeaderObject& o, Args) { return Variant(o.Get().key); }).Returns(ArgType::String);
            b.Get("Index", {}, [](ColumnHeaderObject& o, Args) { return Variant(o.Index()); }).Returns(ArgType::Long);
            return b.Build();
        }();
        return t;
    }
};

class ColumnHeadersObject : public com::Dispatchable<ColumnHeadersObject>, public Collection<ListView> {
public:
    using Collection::Collection;
    static const com::MemberTable& Members() {
        static const com::MemberTable t = [] {
            com::MemberTableBuilder<ColumnHeadersObject> b("ColumnHeaders");
            CollectionMembers(b);
            b.Method("Add", {Optional(ArgType::Variant, "Index"), Optional(ArgType::Variant, "Key"),
                             Optional(ArgType::Variant, "Text"), Optional(ArgType::Variant, "Width")},
                     [](ColumnHeadersObject& c, Args a) {
                         ListView& lv = c.Control();
                         ColumnHeader& h = lv.AddColumn(TextOr(a[2]), NumberOr(a[3], 1440), TextOr(a[1]), NumberOr(a[0], 0));
                         return c.ElementAt(lv.IndexOf(&h));
                     });
            return b.Build();
        }();
        return t;
    }
    int Count() { return Control().ColumnCount(); }
    int IndexOf(const Variant& index) {
        ListView& lv = Control();
        return PositionOf(index, IsKey(index) ? lv.ColumnIndex(vb::CStr(index)) : 0, lv.Name());
    }
    Variant ElementAt(int i) {
        return Variant(vb::ObjectRef(vb::MakeObject<ColumnHeaderObject>(Face(), Control().ColumnRef(i))));
    }
    void Clear() { Control().ClearColumns(); }
};

class ListItemObject : public com::Dispatchable<ListItemObject>, public Element<ListView, ListItem> {
public:
    using Element::Element;
    ListItem* Raw() const { return &Get(); }
    static const com::MemberTable& Members() {
        static const com::MemberTable t = [] {
            com::MemberTableBuilder<ListItemObject> b("ListItem");
            FieldProperty(b, "Text", &ListItem::text, "ListItems", true);
            b.Get("Key", {}, [](ListItemObject& o, Args) { return Variant(o.Get().key); }).Returns(ArgType::String);
            b.Get("Index", {}, [](ListItemObject& o, Args) { return Variant(o.Index()); }).Returns(ArgType::Long);
            b.Get("SubItems", {ByVal(ArgType::Long, "Index")},
                  [](ListItemObject& o, Args a) { return Variant(o.Get().SubItem(vb::CLng(a[0]))); })
                .Returns(ArgType::String);
            b.Let("SubItems", {ByVal(ArgType::Long, "Index"), ByVal(ArgType::String, "Text")},
                  [](ListItemObject& o, Args a) {
                      o.Get().SubItem(vb::CLng(a[0]), vb::CStr(a[1]));
                      o.Control().Changed("ListItems");
                  });
            b.Get("Selected", {}, [](ListItemObject& o, Args) { return Variant(o.Get().selected); })
                .Returns(ArgType::Boolean);
            b.Let("Selected", {ByVal(ArgType::Boolean, "Selected")}, [](ListItemObject& o, Args a) {
                ListView& lv = o.Control();
                if (vb::CBool(a[0])) {
                    lv.SelectedIndex(o.Index());
                } else if (o.Get().selected) {
                    lv.SelectedIndex(0);
                }
            });
            return b.Build();
        }();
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
        static const com::MemberTable t = [] {
            com::MemberTableBuilder<ListItemsObject> b("ListItems");
            CollectionMembers(b);
            b.Method("Add", {Optional(ArgType::Variant, "Index"), Optional(ArgType::Variant, "Key"),
                             Optional(ArgType::Variant, "Text"), Optional(ArgType::Variant, "Icon"),
                             Optional(ArgType::Variant, "SmallIcon")},
                     [](ListItemsObject& c, Args a) {
                         ListView& lv = c.Control();
                         ListItem& item = lv.AddItem(TextOr(a[2]), TextOr(a[1]), NumberOr(a[0], 0));
                         return c.ElementAt(lv.IndexOf(&item));
                     });
            return b.Build();
        }();
        return t;
    }
    int Count() { return Control().ItemCount(); }
    int IndexOf(const Variant& index) {
        ListView& lv = Control();
        return PositionOf(index, IsKey(index) ? lv.IndexOf(vb::CStr(index)) : 0, lv.Name());
    }
    Variant ElementAt(int i) { return ListItemOf(Face(), Control(), i); }
    void Clear() { Control().ClearItems(); }
    void Remove(int i) { Control().RemoveItem(i); }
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
