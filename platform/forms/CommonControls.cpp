// CommonControls.cpp - image list, toolbar, status bar, list view, lookup
// combo and elastic container.
#include "platform/forms/CommonControls.h"

#include "platform/vb/Clock.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

#include <algorithm>

namespace vx::forms {

namespace {
[[noreturn]] void NotFound(const std::string& who) { vx::vb::Raise(35601, who, "Element not found"); }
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

ToolbarButton& Toolbar::AddButton(const std::string& key, int style, const std::string& image) {
    Touch();
    if (!image.empty() && (!images_ || !images_->Has(image))) NotFound(Name());
    if (!key.empty() && std::any_of(buttons_.begin(), buttons_.end(), [&](auto& b) { return b.key == key; })) {
        vx::vb::Raise(35602, Name(), "Key is not unique in collection");
    }
    ToolbarButton b;
    b.key = key;
    b.style = style;
    b.image = image;
    buttons_.push_back(std::move(b));
    Changed("Buttons");
    return buttons_.back();
}

ToolbarButton& Toolbar::Button(const std::string& key) {
    Touch();
    for (auto& b : buttons_) {
        if (b.key == key) return b;
    }
    NotFound(Name());
}

ToolbarButton& Toolbar::Button(int index) {
    Touch();
    if (index < 1 || index > static_cast<int>(buttons_.size())) NotFound(Name());
    return buttons_[static_cast<std::size_t>(index - 1)];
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

StatusPanel& StatusBar::AddPanel(const std::string& key, const std::string& text, int style) {
    Touch();
    StatusPanel p;
    p.key = key;
    p.style = style;
    p.text = text;
    panels_.push_back(std::move(p));
    Changed("Panels");
    return panels_.back();
}

StatusPanel& StatusBar::Panel(int index) {
    Touch();
    if (index < 1 || index > static_cast<int>(panels_.size())) NotFound(Name());
    return panels_[static_cast<std::size_t>(index - 1)];
}

StatusPanel& StatusBar::Panel(const std::string& key) {
    Touch();
    for (auto& p : panels_) {
        if (p.key == key) return p;
    }
    NotFound(Name());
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

ColumnHeader& ListView::AddColumn(const std::string& text, int width) {
    Touch();
    ColumnHeader c;
    c.text = text;
    c.width = width;
    columns_.push_back(std::move(c));
    Changed("ColumnHeaders");
    return columns_.back();
}

ColumnHeader& ListView::Column(int index) {
    Touch();
    if (index < 1 || index > static_cast<int>(columns_.size())) vx::vb::Raise(35600, Name(), "Index out of bounds");
    return columns_[static_cast<std::size_t>(index - 1)];
}

ListItem& ListView::AddItem(const std::string& text, const std::string& key) {
    Touch();
    items_.push_back(std::make_unique<ListItem>());
    items_.back()->text = text;
    items_.back()->key = key;
    Changed("ListItems");
    return *items_.back();
}

ListItem& ListView::Item(int index) {
    Touch();
    if (index < 1 || index > static_cast<int>(items_.size())) vx::vb::Raise(35600, Name(), "Index out of bounds");
    return *items_[static_cast<std::size_t>(index - 1)];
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

} // namespace vx::forms
