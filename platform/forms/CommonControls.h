// CommonControls.h - the common-controls kinds the console windows use: the
// image list, the toolbar, the status bar and the list view; plus the vendor
// lookup combo and the layout-only elastic container.
//
// Exports: ImageList, Toolbar (ToolbarButton), StatusBar (StatusPanel),
// ListView (ListItem, ColumnHeader), LookupCombo, Elastic, the style
// constants (tbr*, sbr*, lvwReport).
//
// Collections are 1-based as the originals' are. Toolbar buttons name an
// image of the toolbar's ImageList by key; a key the list lacks raises 35601
// ("Element not found"). ButtonClick passes the button's key. A list view's
// SelectedItem is null when nothing is selected. Late-bound callers reach
// the members the console uses: ImageList.ListImages (Add, Count, Clear,
// Item), Toolbar.ImageList, Toolbar.Buttons (Clear, Add, Count, Item,
// Remove; a Button's Key, Style, Image, Visible, Enabled, ToolTipText,
// Caption, Index), StatusBar.Style/SimpleText/Panels (Clear, Add, Count,
// Item, Remove; a Panel's Key, Text, Style, Alignment, AutoSize, MinWidth,
// Index), ListView.View/ColumnHeaders (Add, Count, Clear, Item: Text, Width,
// Key, Index)/ListItems (Add, Remove, Clear, Count, Item by index or key: a
// ListItem's Text, Key, Index, SubItems(i), Selected)/SelectedItem (Nothing
// when none), and the common members of every control. Every collection
// enumerates (For Each) and takes Item by position or key. An element object
// (a Button, a ListItem) outlives nothing: once its element is removed it
// raises 35605 ("Control has been deleted"). Sinks of ButtonClick receive
// the Button, sinks of ItemClick the ListItem.
#pragma once

#include "platform/forms/Controls.h"

#include <memory>
#include <string>
#include <vector>

namespace vx::forms {

inline constexpr int tbrDefault = 0;
inline constexpr int tbrSeparator = 3;
inline constexpr int sbrNormal = 0;
inline constexpr int sbrSimple = 1;
inline constexpr int sbrText = 0;
inline constexpr int sbrCaps = 1;
inline constexpr int sbrNum = 2;
inline constexpr int sbrIns = 3;
inline constexpr int sbrTime = 5;
inline constexpr int sbrDate = 6;
inline constexpr int lvwReport = 3;

// A control's 1-based list of elements (buttons, panels, columns, items).
// Each element is held by a shared pointer so an element object notices its
// removal. Errors name the owning control: 35600 for a position outside the
// list, 35601 for a missing key, 35602 for a key used twice.
template <class T>
class ElementList {
public:
    explicit ElementList(const Control& owner) : owner_(owner) {}
    int Count() const { return static_cast<int>(items_.size()); }
    // Inserts at `position` (1-based; 0 appends); a non-empty key must be new.
    T& Insert(std::shared_ptr<T> element, int position);
    // Element `index`; `missing` is the error outside 1..Count (the kinds
    // differ: 35600 or 35601).
    std::shared_ptr<T> Ref(int index, int missing) const;
    T& ByKey(const std::string& key) const;   // 35601 when none
    int IndexOf(const T* element) const;      // 0 when gone
    int IndexOf(const std::string& key) const;   // 0 when none
    void Remove(int index, int missing);
    void Clear() { items_.clear(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    const Control& owner_;
    std::vector<std::shared_ptr<T>> items_;
};

class ImageList : public Control {
public:
    ImageList(Form* form, std::string name, int index = -1);
    // ListImages.Add(, key, LoadPicture(path)); 35602 for a key used twice.
    void Add(const std::string& key, Picture picture);
    bool Has(const std::string& key) const;
    int Count() const { return static_cast<int>(images_.size()); }
    void Clear() { images_.clear(); }
    // ListImages(i) (1-based) or ListImages(key); 35600 / 35601 when missing.
    const std::pair<std::string, Picture>& ListImage(int index) const;
    int IndexOf(const std::string& key) const;
    void ResetToDefaults() override;
    const com::MemberTable* OwnMembers() const override;

private:
    std::vector<std::pair<std::string, Picture>> images_;
};

struct ToolbarButton {
    std::string key;
    int style = tbrDefault;
    std::string image;
    bool visible = true;
    bool enabled = true;
    std::string toolTipText;
    std::string caption;
};

class Toolbar : public Control {
public:
    Toolbar(Form* form, std::string name, int index = -1);
    void ImageList(vx::forms::ImageList* list) { images_ = list; }
    vx::forms::ImageList* ImageList() const { return images_; }
    // Buttons.Clear / Buttons.Add(, key, , style, image key); returns the button.
    void ClearButtons();
    // `position` (1-based) inserts there; 0 appends. 35600 outside 1..count+1.
    ToolbarButton& AddButton(const std::string& key, int style = tbrDefault, const std::string& image = {},
                             int position = 0);
    // Buttons(key) or Buttons(i), 1-based; 35601 when missing.
    ToolbarButton& Button(const std::string& key);
    ToolbarButton& Button(int index);
    int ButtonCount() const { return buttons_.Count(); }
    void RemoveButton(int index);
    // The element itself, for objects that must notice its removal; and its
    // 1-based position (0 when it is gone).
    std::shared_ptr<ToolbarButton> ButtonRef(int index);
    int IndexOf(const ToolbarButton* button) const;
    // The operator's click on a button: ButtonClick(key) when the button is
    // visible, enabled and not a separator; false otherwise.
    bool PressButton(const std::string& key);

    Event<const std::string&> ButtonClick;   // Button.Key
    void ResetToDefaults() override;
    const com::MemberTable* OwnMembers() const override;
    vb::Variant EventArgument(std::string_view event, std::size_t position, vb::Variant value) override;
    using Control::Changed;

private:
    vx::forms::ImageList* images_ = nullptr;
    ElementList<ToolbarButton> buttons_{*this};
};

struct StatusPanel {
    std::string key;
    int style = sbrText;
    std::string text;
    int alignment = 0;
    int autoSize = 0;
    int minWidth = 1440;
};

class StatusBar : public Control {
public:
    StatusBar(Form* form, std::string name, int index = -1);
    int Style() const;
    void Style(int v);
    std::string SimpleText() const;
    void SimpleText(std::string v);
    void ClearPanels();
    StatusPanel& AddPanel(const std::string& key = {}, const std::string& text = {}, int style = sbrText,
                          int position = 0);
    StatusPanel& Panel(int index);   // 1-based
    StatusPanel& Panel(const std::string& key);
    int PanelCount() const { return panels_.Count(); }
    void RemovePanel(int index);
    std::shared_ptr<StatusPanel> PanelRef(int index);
    int IndexOf(const StatusPanel* panel) const;
    // What the panel shows: its text, or CAPS/NUM/INS, or the date or time.
    std::string PanelText(int index);
    void ResetToDefaults() override;
    const com::MemberTable* OwnMembers() const override;
    using Control::Changed;

private:
    int style_ = sbrNormal;
    std::string simpleText_;
    ElementList<StatusPanel> panels_{*this};
};

struct ColumnHeader {
    std::string key;
    std::string text;
    int width = 1440;
};

struct ListItem {
    std::string key;
    std::string text;
    std::vector<std::string> subItems;   // SubItems(1) is subItems[0]
    bool selected = false;
    std::string SubItem(int i) const;
    void SubItem(int i, std::string v);
};

class ListView : public Control {
public:
    ListView(Form* form, std::string name, int index = -1);
    int View() const;
    void View(int v);
    ColumnHeader& AddColumn(const std::string& text, int width = 1440, const std::string& key = {}, int position = 0);
    ColumnHeader& Column(int index);   // 1-based
    int ColumnCount() const { return columns_.Count(); }
    void ClearColumns();
    std::shared_ptr<ColumnHeader> ColumnRef(int index);
    int IndexOf(const ColumnHeader* column) const;
    int ColumnIndex(const std::string& key) const;   // 0 when none
    ListItem& AddItem(const std::string& text, const std::string& key = {}, int position = 0);
    ListItem& Item(int index);         // 1-based; 35600 outside
    void RemoveItem(int index);
    void ClearItems();
    int ItemCount() const { return items_.Count(); }
    std::shared_ptr<ListItem> ItemRef(int index);
    // The item's 1-based position (0 when it is gone); by key (0 when none).
    int IndexOf(const ListItem* item) const;
    int IndexOf(const std::string& key) const;
    // The selected item, or null (Nothing).
    ListItem* SelectedItem();
    // Selects item `index` (1-based; 0 selects none) without an event, as an
    // assignment to SelectedItem does.
    void SelectedIndex(int index);
    // Selects item `index` (1-based) and raises ItemClick (the operator).
    void SelectItem(int index);

    Event<int> ItemClick;   // the item's index
    bool TakesFocus() const override { return true; }
    void OperatorClick() override {}
    void ResetToDefaults() override;
    const com::MemberTable* OwnMembers() const override;
    vb::Variant EventArgument(std::string_view event, std::size_t position, vb::Variant value) override;
    using Control::Changed;

private:
    int view_ = lvwReport;
    ElementList<ColumnHeader> columns_{*this};
    ElementList<ListItem> items_{*this};
};

// The vendor lookup combo: an editable combo whose drop-down button and F4
// each ask the owner to look up (DropDownRequest, F4Request); Delete passes
// KeyDown 46 like any key.
class LookupCombo : public ListControl {
public:
    LookupCombo(Form* form, std::string name, int index = -1);
    Event<> DropDownRequest;   // the drop-down button was pressed
    Event<> F4Request;         // F4 was pressed
    // The operator's press of the drop-down button.
    void PressDropDown();
    bool HandleKey(int keyCode, int shift) override;
};

// An elastic container: layout only; children placed in it keep their own
// geometry.
class Elastic : public Control {
public:
    Elastic(Form* form, std::string name, int index = -1);
};

} // namespace vx::forms
