// Controls.h - the standard VB control kinds the system's forms use, and
// control arrays.
//
// Exports: Label, TextBox, CommandButton, ExButton, CheckBox, OptionButton,
// Frame, ListBox, ComboBox, ProgressBar, DTPicker, Picture, LoadPicture,
// PictureObject and PictureOf, Image, PictureBox, Shape, Menu, Timer, TabControl, ControlArray<T>.
//
// Each kind keeps the members and events the system uses. Assignments raise
// their event only on a real change: CheckBox.Value -> Click,
// OptionButton.Value = True -> Click and the rest of its group cleared,
// ListIndex -> Click, Text -> Change. Values out of range raise 380.
#pragma once

#include "platform/forms/Control.h"
#include "platform/forms/Form.h"

#include "platform/vb/VbError.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vx::forms {

class Label : public Control {
public:
    Label(Form* form, std::string name, int index = -1);
    using Control::Caption;
    int Alignment() const;
    void Alignment(int v);
    void ResetToDefaults() override;
    void CopyFrom(const Control& from) override;

private:
    int alignment_ = 0;
};

class TextBox : public Control {
public:
    TextBox(Form* form, std::string name, int index = -1);
    std::string Text() const;
    // Raises Change when the text differs; the caret goes to the end.
    void Text(std::string v);
    int MaxLength() const;
    void MaxLength(int v);
    std::string PasswordChar() const;
    void PasswordChar(std::string v);
    bool Locked() const;
    void Locked(bool v);
    int Alignment() const;
    void Alignment(int v);
    int SelStart() const;
    void SelStart(int v);
    int SelLength() const;
    void SelLength(int v);
    std::string SelText() const;
    // Replaces the selection (Change when that changes the text).
    void SelText(std::string v);

    Event<> Change;

    bool TakesFocus() const override { return true; }
    void OperatorClick() override {}
    bool HandleKey(int keyCode, int shift) override;
    void HandleChar(int keyAscii) override;
    void ResetToDefaults() override;
    void CopyFrom(const Control& from) override;

private:
    void SetText(std::string v, int caret);
    struct Props {
        std::string text;
        int maxLength = 0;
        std::string passwordChar;
        bool locked = false;
        int alignment = 0;
        int selStart = 0;
        int selLength = 0;
    };
    Props p_;
};

class CommandButton : public Control {
public:
    CommandButton(Form* form, std::string name, int index = -1, std::string kind = "CommandButton");
    using Control::Caption;
    bool Default() const;
    void Default(bool v);
    bool Cancel() const;
    void Cancel(bool v);
    // Code that sets Value to True clicks the button, as in VB.
    void Value(bool v);

    bool TakesFocus() const override { return true; }
    void HandleChar(int keyAscii) override;
    void ResetToDefaults() override;
    void CopyFrom(const Control& from) override;

private:
    bool default_ = false;
    bool cancel_ = false;
};

// A vendor button with Caption, Enabled and Click; it behaves as a command
// button.
class ExButton : public CommandButton {
public:
    ExButton(Form* form, std::string name, int index = -1);
};

class CheckBox : public Control {
public:
    CheckBox(Form* form, std::string name, int index = -1);
    using Control::Caption;
    // 0 unchecked, 1 checked, 2 grayed; other values raise 380.
    int Value() const;
    void Value(int v);

    bool TakesFocus() const override { return true; }
    void OperatorClick() override;
    void HandleChar(int keyAscii) override;
    void ResetToDefaults() override;
    void CopyFrom(const Control& from) override;

private:
    int value_ = 0;
};

class OptionButton : public Control {
public:
    OptionButton(Form* form, std::string name, int index = -1);
    using Control::Caption;
    bool Value() const;
    // True clears the rest of the group (same form, same container) and
    // raises Click when it was False.
    void Value(bool v);

    bool TakesFocus() const override { return true; }
    void OperatorClick() override;
    bool HandleKey(int keyCode, int shift) override;
    void ResetToDefaults() override;
    void CopyFrom(const Control& from) override;

private:
    std::vector<OptionButton*> Group();
    bool value_ = false;
};

class Frame : public Control {
public:
    Frame(Form* form, std::string name, int index = -1);
    using Control::Caption;
};

// ListBox and ComboBox share the list model.
class ListControl : public Control {
public:
    ListControl(Form* form, std::string name, std::string kind, int index);
    // ComboBox: 0 drop-down combo (editable), 1 simple, 2 drop-down list.
    int Style() const;
    void Style(int v);
    // Adds at the end or at `index` (0..ListCount; else 5).
    void AddItem(std::string item, int index = -1);
    void RemoveItem(int index);
    void Clear();
    int ListCount() const;
    // Raises 381 for an index outside the list.
    std::string List(int index) const;
    void List(int index, std::string v);
    int ListIndex() const;
    // -1..ListCount-1, else 380; Click on a change.
    void ListIndex(int v);
    std::int32_t ItemData(int index) const;
    void ItemData(int index, std::int32_t v);
    int NewIndex() const;
    // The selected item's text (ComboBox: the edit text).
    std::string Text() const;
    // ComboBox editable: sets the edit text (Change). Lists: selects the
    // matching item.
    void Text(std::string v);

    Event<> Change;
    Event<> DropDown;

    bool TakesFocus() const override { return true; }
    void OperatorClick() override {}
    bool HandleKey(int keyCode, int shift) override;
    void HandleChar(int keyAscii) override;
    void ResetToDefaults() override;
    void CopyFrom(const Control& from) override;

protected:
    bool Editable() const { return Kind() != "ListBox" && p_.style != 2; }
    struct Props {
        int style = 0;
        std::vector<std::string> items;
        std::vector<std::int32_t> data;
        int listIndex = -1;
        int newIndex = -1;
        std::string editText;
    };
    Props p_;
};

class ListBox : public ListControl {
public:
    ListBox(Form* form, std::string name, int index = -1) : ListControl(form, std::move(name), "ListBox", index) {}
};

class ComboBox : public ListControl {
public:
    ComboBox(Form* form, std::string name, int index = -1) : ListControl(form, std::move(name), "ComboBox", index) {}
};

class ProgressBar : public Control {
public:
    ProgressBar(Form* form, std::string name, int index = -1);
    double Min() const;
    void Min(double v);
    double Max() const;
    void Max(double v);
    double Value() const;
    // Outside Min..Max raises 380.
    void Value(double v);
    void ResetToDefaults() override;
    void CopyFrom(const Control& from) override;

private:
    double min_ = 0, max_ = 100, value_ = 0;
};

// The date picker. Value is an OLE date (days since 30 December 1899).
class DTPicker : public Control {
public:
    DTPicker(Form* form, std::string name, int index = -1);
    double Value() const;
    void Value(double v);
    bool TakesFocus() const override { return true; }
    void ResetToDefaults() override;
    void CopyFrom(const Control& from) override;

    Event<> Change;

private:
    double value_ = 0;
};

// A picture loaded from a file; the back end draws it from `host`.
struct Picture {
    std::string path;             // the Windows path in normal form ("C:\Vx\sig.bmp")
    std::filesystem::path host;   // the file inside the system root
    int width = 0;                // pixels, from the file's header
    int height = 0;
    std::int32_t handle = 0;      // the picture's handle (0: the empty picture)
    bool empty() const { return path.empty(); }
};
// Loads a .bmp or .gif picture from a Windows path ("C:\Vx\logo.bmp",
// mapped into the system root by platform/files); "" gives the empty
// picture. Raises 53 when the file does not exist, 75/52 for a path the
// mapping refuses, 481 when it is neither a bitmap nor a GIF.
Picture LoadPicture(const std::string& path = {});

// The picture as an automation object, a standard picture with Handle (its
// default member), Type (1 bitmap, 0 none), Width and Height (HIMETRIC, as
// VB reports them: 2540 per inch at 96 pixels per inch).
vb::ObjectRef PictureObject(const Picture& picture);
// The picture a value stands for: an object made by PictureObject, a text
// loaded as a path (LoadPicture), Nothing or Empty for the empty picture;
// 13 for anything else.
Picture PictureOf(const vb::Variant& value);

class Image : public Control {
public:
    Image(Form* form, std::string name, int index = -1, std::string kind = "Image");
    vx::forms::Picture Picture() const;
    void Picture(vx::forms::Picture v);
    void ResetToDefaults() override;
    void CopyFrom(const Control& from) override;

private:
    vx::forms::Picture picture_;
};

class PictureBox : public Image {
public:
    PictureBox(Form* form, std::string name, int index = -1);
};

class Shape : public Control {
public:
    Shape(Form* form, std::string name, int index = -1);
};

class Menu : public Control {
public:
    // `parentMenu` is the menu this item drops from (null: the menu bar).
    Menu(Form* form, std::string name, int index = -1, Menu* parentMenu = nullptr);
    using Control::Caption;
    bool Checked() const;
    void Checked(bool v);
    Menu* ParentMenu() const { return parentMenu_; }
    void ResetToDefaults() override;
    void CopyFrom(const Control& from) override;

private:
    Menu* parentMenu_;
    bool checked_ = false;
};

// The VB Timer control: Interval in ms (0 disables), Enabled, event Timer.
// Setting either restarts the countdown; the form's unload stops it. Its
// handler is never re-entered by its own tick and missed ticks collapse.
class Timer : public Control {
public:
    Timer(Form* form, std::string name, int index = -1);
    ~Timer() override;
    int Interval() const;
    // Restarts the countdown (0 stops the timer).
    void Interval(int v);
    // Enabled (of Control) starts or stops the timer and restarts the countdown.

    Event<> Tick;   // the VB event "Timer"

    void OnLoaded() override;
    void OnUnload() override;
    void EnabledChanged() override { Restart(); }
    void ResetToDefaults() override;
    void CopyFrom(const Control& from) override;

private:
    void Restart();
    void Stop();
    int interval_ = 0;
    std::uintptr_t timerId_ = 0;
    bool running_ = false;
};

// The tab control: Tabs, Tab, TabCaption(i), TabVisible(i), TabEnabled(i).
// Controls placed on tab i (Container(tabControl, i)) are reachable only
// while tab i is current.
class TabControl : public Control {
public:
    TabControl(Form* form, std::string name, int index = -1);
    int Tabs() const;
    void Tabs(int v);
    int Tab() const;
    // Raises 380 outside 0..Tabs-1; Click on a change.
    void Tab(int v);
    std::string TabCaption(int i) const;
    void TabCaption(int i, std::string v);
    bool TabVisible(int i) const;
    void TabVisible(int i, bool v);
    bool TabEnabled(int i) const;
    void TabEnabled(int i, bool v);

    bool TakesFocus() const override { return true; }
    void OperatorClick() override {}
    int CurrentTab() const override { return current_; }
    void ResetToDefaults() override;
    void CopyFrom(const Control& from) override;

private:
    void Check(int i) const;
    struct TabInfo {
        std::string caption;
        bool visible = true;
        bool enabled = true;
    };
    std::vector<TabInfo> tabs_;
    int current_ = 0;
};

// A control array: elements by index, with gaps. The design-time elements
// are made with the array; Load(i) adds one that copies the lowest
// element's properties and handlers, starts invisible and goes last in tab
// order; Unload(i) removes it (362 for a design-time element).
template <class T>
class ControlArray {
public:
    ControlArray(Form* form, std::string name, std::vector<int> designIndexes)
        : form_(form), name_(std::move(name)) {
        form->unloadHooks_.push_back([this] { DropRuntimeElements(); });
        for (int i : designIndexes) {
            elements_[i] = std::make_unique<T>(form, name_, i);
            design_.push_back(i);
        }
    }

    // Raises 340 when the element does not exist.
    T& operator[](int i) { return Element(i); }
    T& operator()(int i) { return Element(i); }
    bool Exists(int i) const { return elements_.count(i) != 0; }
    int Count() const { return static_cast<int>(elements_.size()); }
    int LBound() const { return elements_.empty() ? 0 : elements_.begin()->first; }
    int UBound() const { return elements_.empty() ? 0 : elements_.rbegin()->first; }
    std::vector<int> Indexes() const {
        std::vector<int> v;
        for (auto& [i, e] : elements_) v.push_back(i);
        return v;
    }
    const std::string& Name() const { return name_; }

    // Load arr(i): raises 360 when it is loaded already.
    void Load(int i) {
        form_->EnsureLoaded();
        if (Exists(i)) vx::vb::Raise(360, name_, "Object already loaded");
        auto e = std::make_unique<T>(form_, name_, i);
        if (!elements_.empty()) e->CopyFrom(*elements_.begin()->second);
        e->Visible(false);
        e->TabIndex(static_cast<int>(form_->controls_.size()));
        elements_[i] = std::move(e);
    }

    // Unload arr(i): raises 362 for a design-time element, 340 when missing.
    void Unload(int i) {
        Element(i);
        if (std::find(design_.begin(), design_.end(), i) != design_.end()) {
            vx::vb::Raise(362, name_, "Can't unload controls created at design time");
        }
        T* e = elements_[i].get();
        if (form_->active_ == e) form_->active_ = nullptr;
        elements_.erase(i);
    }

    // Drops the elements loaded at run time (the form unloads).
    void DropRuntimeElements() {
        for (auto it = elements_.begin(); it != elements_.end();) {
            if (std::find(design_.begin(), design_.end(), it->first) == design_.end()) {
                it = elements_.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    T& Element(int i) {
        auto it = elements_.find(i);
        if (it == elements_.end()) {
            vx::vb::Raise(340, name_, "Control array element '" + std::to_string(i) + "' doesn't exist");
        }
        return *it->second;
    }
    Form* form_;
    std::string name_;
    std::map<int, std::unique_ptr<T>> elements_;
    std::vector<int> design_;
};

} // namespace vx::forms
