// Controls.cpp - the standard control kinds.
#include "platform/forms/Controls.h"

#include "platform/com/MemberTable.h"
#include "platform/files/WindowsPath.h"
#include "platform/vb/VbError.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vx::forms {

namespace {

// The length test comes first because the three-iterator std::equal reads as many characters from
// b as a has. The cast to unsigned char matters because std::tolower is undefined for negative
// char values, which bytes above 127 can be.
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The literal is written unsigned and then cast because its top bit is set, so it does not fit a
// positive signed 32-bit value. The bit pattern is kept.
constexpr std::int32_t kWindowColour = static_cast<std::int32_t>(0x80000005u);
constexpr std::int32_t kWindowText = static_cast<std::int32_t>(0x80000008u);

} // namespace

// --- Label ----------------------------------------------------------------------

Label::Label(Form* form, std::string name, int index) : Control(form, std::move(name), "Label", index) {
    hasCaption_ = true;
    // Construction and reset share one set of starting values. The qualified name fixes the call
    // to this class's version, as suits a constructor, where a derived class is not yet built.
    Label::ResetToDefaults();
}

int Label::Alignment() const {
    Touch();
    return alignment_;
}

// Accepts 0 to 2 and raises 380 for anything else before alignment_ is touched, so a refused value
// leaves the label as it was.
void Label::Alignment(int v) {
    Touch();
    if (v < 0 || v > 2) vx::vb::Raise(380, Name());
    alignment_ = v;
    Changed("Alignment");
}

// The base class resets first, and the lines after it then replace the shared defaults that differ
// for a label. Reversing the order would let the base overwrite them.
void Label::ResetToDefaults() {
    Control::ResetToDefaults();
    base_.tabStop = false;
    base_.caption = Name();
    alignment_ = 0;
}

// The cast is unchecked, so the caller must pass a Label. The same precondition holds for the
// other CopyFrom methods here that cast their source.
void Label::CopyFrom(const Control& from) {
    Control::CopyFrom(from);
    alignment_ = static_cast<const Label&>(from).alignment_;
}

// --- TextBox --------------------------------------------------------------------

TextBox::TextBox(Form* form, std::string name, int index) : Control(form, std::move(name), "TextBox", index) {
    TextBox::ResetToDefaults();
}

void TextBox::ResetToDefaults() {
    Control::ResetToDefaults();
    base_.backColor = kWindowColour;
    base_.foreColor = kWindowText;
    // Replacing the whole struct resets text, selection, limits and flags together, so a field
    // added to Props is reset too. The text is then set directly, without raising Change.
    p_ = Props{};
    p_.text = Name();
}

// Copies the Change handler along with the properties, and takes text and selection as one unit so
// the selection still fits the text. Assigning p_ directly raises no Change on the copy.
void TextBox::CopyFrom(const Control& from) {
    Control::CopyFrom(from);
    p_ = static_cast<const TextBox&>(from).p_;
    Change = static_cast<const TextBox&>(from).Change;
}

std::string TextBox::Text() const {
    Touch();
    return p_.text;
}

// The common path for text changes from code, typing and deletion. Text and selection are both
// settled before Change is raised, so a handler reads a consistent box. Assigning the text it
// already holds does nothing, which also ends the recursion when a handler sets the same text
// again.
void TextBox::SetText(std::string v, int caret) {
    if (v == p_.text) return;
    p_.text = std::move(v);
    // Keeps selStart within the new text, since SelText later uses it as an offset. For a text of
    // 3 characters, a caret of 7 becomes 3.
    p_.selStart = std::clamp(caret, 0, static_cast<int>(p_.text.size()));
    p_.selLength = 0;
    Changed("Text");
    RaiseEvent("Change", Change);
}

void TextBox::Text(std::string v) {
    Touch();
    // MaxLength limits only what is typed; code may set a longer text.
    SetText(std::move(v), 0);
}

int TextBox::MaxLength() const {
    Touch();
    return p_.maxLength;
}

void TextBox::MaxLength(int v) {
    Touch();
    if (v < 0) vx::vb::Raise(380, Name());
    p_.maxLength = v;
}

std::string TextBox::PasswordChar() const {
    Touch();
    return p_.passwordChar;
}

// Keeps at most the first byte of the string. An empty string is valid here and leaves
// passwordChar empty.
void TextBox::PasswordChar(std::string v) {
    Touch();
    p_.passwordChar = v.substr(0, 1);
    Changed("PasswordChar");
}

bool TextBox::Locked() const {
    Touch();
    return p_.locked;
}

void TextBox::Locked(bool v) {
    Touch();
    p_.locked = v;
}

int TextBox::Alignment() const {
    Touch();
    return p_.alignment;
}

void TextBox::Alignment(int v) {
    Touch();
    if (v < 0 || v > 2) vx::vb::Raise(380, Name());
    p_.alignment = v;
    Changed("Alignment");
}

int TextBox::SelStart() const {
    Touch();
    return p_.selStart;
}

// Moving the start drops the selection, so code that wants a range must set SelStart first and
// SelLength after it. A start past the end is pulled back: with "hello", 9 becomes 5. Only a
// negative value raises an error.
void TextBox::SelStart(int v) {
    Touch();
    if (v < 0) vx::vb::Raise(380, Name());
    p_.selStart = std::min(v, static_cast<int>(p_.text.size()));
    p_.selLength = 0;
}

int TextBox::SelLength() const {
    Touch();
    return p_.selLength;
}

void TextBox::SelLength(int v) {
    Touch();
    if (v < 0) vx::vb::Raise(380, Name());
    // Cuts the length so that selStart + selLength does not pass the end of the text. With "hello"
    // and selStart 3, asking for 10 gives 2.
    p_.selLength = std::min(v, static_cast<int>(p_.text.size()) - p_.selStart);
}

std::string TextBox::SelText() const {
    Touch();
    return p_.text.substr(static_cast<std::size_t>(p_.selStart), static_cast<std::size_t>(p_.selLength));
}

// Replaces the selected range, or inserts at the caret when nothing is selected, and leaves the
// caret after the new text. With "abcdef", start 2 and length 3, "XY" gives "abXYf" and caret 4.
// Typing and the deletion of a selection go through here as well.
void TextBox::SelText(std::string v) {
    Touch();
    std::string t = p_.text;
    t.replace(static_cast<std::size_t>(p_.selStart), static_cast<std::size_t>(p_.selLength), v);
    int caret = p_.selStart + static_cast<int>(v.size());
    // SetText returns early when the text is unchanged, so the caret has to be moved here.
    // Replacing a selected "a" with "a" therefore drops the selection without raising Change.
    if (t == p_.text) {
        p_.selStart = caret;
        p_.selLength = 0;
        return;
    }
    SetText(std::move(t), caret);
}

// Returns true when the key has been dealt with and false to leave it to the caller. The positions
// are taken once at the top, and each case works out a target caret from them.
bool TextBox::HandleKey(int keyCode, int shift) {
    int len = static_cast<int>(p_.text.size());
    int start = p_.selStart, end = p_.selStart + p_.selLength;
    bool extend = shift & vbShiftMask;
    // Clamps the target, then either moves the caret or extends the selection. With 2 to 5
    // selected in a longer text, Shift+Right asks for 6 and gives 2 to 6, while Shift+Left asks
    // for 1 and gives 1 to 5.
    auto place = [&](int caret) {
        caret = std::clamp(caret, 0, len);
        if (extend) {
            // The selection grows from the end the caret is not at.
            int anchor = caret >= end ? start : end;
            if (caret >= anchor) {
                p_.selStart = anchor;
                p_.selLength = caret - anchor;
            } else {
                p_.selStart = caret;
                p_.selLength = anchor - caret;
            }
        } else {
            p_.selStart = caret;
            p_.selLength = 0;
        }
    };
    switch (keyCode) {
    case vbKeyHome:
        place(0);
        return true;
    case vbKeyEnd:
        place(len);
        return true;
    case vbKeyLeft:
        // Without Shift, an existing selection collapses to its left edge instead of moving one
        // further. With 2 to 5 selected, Left puts the caret at 2, and Right, by the same rule, at
        // 5.
        place(extend ? start - 1 : (p_.selLength ? start : start - 1));
        return true;
    case vbKeyRight:
        place(extend ? end + 1 : (p_.selLength ? end : end + 1));
        return true;
    case vbKeyDelete:
        // A locked box still reports the key as handled, so Delete goes no further although
        // nothing changes.
        if (p_.locked) return true;
        if (p_.selLength) {
            SelText("");
        } else if (start < len) {
            std::string t = p_.text;
            t.erase(static_cast<std::size_t>(start), 1);
            SetText(std::move(t), start);
        }
        return true;
    default:
        return false;
    }
}

// Takes typed characters, where HandleKey takes key codes. Backspace arrives here as a character
// and removes the selection, or else the one character before the caret; at position 0 it does
// nothing.
void TextBox::HandleChar(int keyAscii) {
    if (p_.locked) return;
    if (keyAscii == vbKeyBack) {
        if (p_.selLength) {
            SelText("");
        } else if (p_.selStart > 0) {
            std::string t = p_.text;
            t.erase(static_cast<std::size_t>(p_.selStart - 1), 1);
            SetText(std::move(t), p_.selStart - 1);
        }
        return;
    }
    if (keyAscii < 32 || keyAscii > 255) return;
    // Counts the length after typing, allowing for the selected characters that the new one
    // replaces. With "abcd" and a MaxLength of 4, a plain caret gives 5 and is refused, but one
    // selected character gives 4 and is accepted. A maxLength of 0 means no limit.
    int after = static_cast<int>(p_.text.size()) - p_.selLength + 1;
    if (p_.maxLength > 0 && after > p_.maxLength) return;   // MaxLength refuses the character
    SelText(std::string(1, static_cast<char>(keyAscii)));
}

// --- CommandButton, ExButton -----------------------------------------------------

CommandButton::CommandButton(Form* form, std::string name, int index, std::string kind)
    : Control(form, std::move(name), std::move(kind), index) {
    hasCaption_ = true;
    CommandButton::ResetToDefaults();
}

void CommandButton::ResetToDefaults() {
    Control::ResetToDefaults();
    base_.caption = Name();
    default_ = cancel_ = false;
}

void CommandButton::CopyFrom(const Control& from) {
    Control::CopyFrom(from);
    // Only one button of a form is Default or Cancel; a copy is neither.
    default_ = cancel_ = false;
}

bool CommandButton::Default() const {
    Touch();
    return default_;
}

void CommandButton::Default(bool v) {
    Touch();
    // Clears the flag on the form's buttons, this one included, before setting it here, which
    // keeps at most one default button. The cast also finds ExButton, as it derives from
    // CommandButton. Passing false only clears this button, so the form may then have none.
    if (v) {
        for (Control* c : Parent().Controls()) {
            if (auto* b = dynamic_cast<CommandButton*>(c)) b->default_ = false;
        }
    }
    default_ = v;
}

bool CommandButton::Cancel() const {
    Touch();
    return cancel_;
}

void CommandButton::Cancel(bool v) {
    Touch();
    if (v) {
        for (Control* c : Parent().Controls()) {
            if (auto* b = dynamic_cast<CommandButton*>(c)) b->cancel_ = false;
        }
    }
    cancel_ = v;
}

// Nothing is stored: setting true acts as a press and raises Click on each call, and false does
// nothing.
void CommandButton::Value(bool v) {
    Touch();
    if (v) RaiseEvent("Click", Click);
}

void CommandButton::HandleChar(int keyAscii) {
    if (keyAscii == vbKeySpace) RaiseEvent("Click", Click);
}

ExButton::ExButton(Form* form, std::string name, int index) : CommandButton(form, std::move(name), index, "ExButton") {}

// --- CheckBox -------------------------------------------------------------------

CheckBox::CheckBox(Form* form, std::string name, int index) : Control(form, std::move(name), "CheckBox", index) {
    hasCaption_ = true;
    CheckBox::ResetToDefaults();
}

void CheckBox::ResetToDefaults() {
    Control::ResetToDefaults();
    base_.caption = Name();
    value_ = 0;
}

void CheckBox::CopyFrom(const Control& from) {
    Control::CopyFrom(from);
    value_ = static_cast<const CheckBox&>(from).value_;
}

int CheckBox::Value() const {
    Touch();
    return value_;
}

// Click is raised when the value really changes, whether code or the operator changed it. The
// value is stored first, so a handler that reads it sees the new one, and setting the same value
// again ends at the early return.
void CheckBox::Value(int v) {
    Touch();
    if (v < 0 || v > 2) vx::vb::Raise(380, Name());
    if (v == value_) return;
    value_ = v;
    Changed("Value");
    RaiseEvent("Click", Click);
}

// Turns 1 into 0, and both 0 and 2 into 1. The operator can therefore leave state 2 but not reach
// it, which only code can do.
void CheckBox::OperatorClick() { Value(value_ == 1 ? 0 : 1); }

void CheckBox::HandleChar(int keyAscii) {
    if (keyAscii == vbKeySpace) OperatorClick();
}

// --- OptionButton --------------------------------------------------------------

OptionButton::OptionButton(Form* form, std::string name, int index)
    : Control(form, std::move(name), "OptionButton", index) {
    hasCaption_ = true;
    OptionButton::ResetToDefaults();
}

void OptionButton::ResetToDefaults() {
    Control::ResetToDefaults();
    base_.caption = Name();
    value_ = false;
}

void OptionButton::CopyFrom(const Control& from) {
    Control::CopyFrom(from);
    // A new element starts cleared so the group keeps one choice.
    value_ = false;
}

// Option buttons belong together when they share both the container and the container's tab, so
// two sets on different tabs of one control stay independent. The list includes this button and
// follows the order of the form's controls.
std::vector<OptionButton*> OptionButton::Group() {
    std::vector<OptionButton*> group;
    for (Control* c : Parent().Controls()) {
        auto* o = dynamic_cast<OptionButton*>(c);
        if (o && o->Container() == Container() && o->ContainerTab() == ContainerTab()) group.push_back(o);
    }
    return group;
}

bool OptionButton::Value() const {
    Touch();
    return value_;
}

// Clearing a button raises no Click and may leave the group with no choice. Setting one clears the
// others first and raises Click on this button alone, once the group is consistent. Setting a
// button that is already chosen does nothing.
void OptionButton::Value(bool v) {
    Touch();
    if (!v) {
        if (value_) {
            value_ = false;
            Changed("Value");
        }
        return;
    }
    if (value_) return;
    for (OptionButton* o : Group()) {
        if (o != this && o->value_) {
            o->value_ = false;
            o->Changed("Value");
        }
    }
    value_ = true;
    Changed("Value");
    RaiseEvent("Click", Click);
}

void OptionButton::OperatorClick() { Value(true); }

// Arrow keys move both the focus and the choice within the group, skipping buttons that cannot
// take the focus. An arrow counts as handled even when there is nowhere to go, so the caller does
// not use it for something else.
bool OptionButton::HandleKey(int keyCode, int) {
    bool forward = keyCode == vbKeyDown || keyCode == vbKeyRight;
    bool backward = keyCode == vbKeyUp || keyCode == vbKeyLeft;
    if (!forward && !backward) return false;
    std::vector<OptionButton*> group;
    for (OptionButton* o : Group()) {
        if (o->CanTakeFocus()) group.push_back(o);
    }
    auto it = std::find(group.begin(), group.end(), this);
    if (group.size() < 2 || it == group.end()) return true;
    std::size_t i = static_cast<std::size_t>(it - group.begin());
    std::size_t n = group.size();
    // Wraps at both ends. With three buttons, forward from 2 gives 3 % 3 = 0, and backward from 0
    // gives (0 + 3 - 1) % 3 = 2. Adding n before subtracting keeps the unsigned index from going
    // below zero.
    OptionButton* next = group[forward ? (i + 1) % n : (i + n - 1) % n];
    // The choice follows the focus only if the move succeeded; if it is refused, the old button
    // stays chosen.
    if (Parent().MoveFocus(next)) next->Value(true);
    return true;
}

// --- Frame ----------------------------------------------------------------------

Frame::Frame(Form* form, std::string name, int index) : Control(form, std::move(name), "Frame", index) {
    hasCaption_ = true;
    base_.caption = Name();
}

// --- ListBox, ComboBox -----------------------------------------------------------

ListControl::ListControl(Form* form, std::string name, std::string kind, int index)
    : Control(form, std::move(name), std::move(kind), index) {
    ListControl::ResetToDefaults();
}

void ListControl::ResetToDefaults() {
    Control::ResetToDefaults();
    base_.backColor = kWindowColour;
    base_.foreColor = kWindowText;
    p_ = Props{};
    if (Kind() != "ListBox") p_.editText = Name();
}

void ListControl::CopyFrom(const Control& from) {
    Control::CopyFrom(from);
    p_ = static_cast<const ListControl&>(from).p_;
    Change = static_cast<const ListControl&>(from).Change;
    DropDown = static_cast<const ListControl&>(from).DropDown;
}

int ListControl::Style() const {
    Touch();
    return p_.style;
}

void ListControl::Style(int v) {
    Touch();
    if (v < 0 || v > 2) vx::vb::Raise(380, Name());
    p_.style = v;
    if (!Editable()) p_.editText.clear();
}

// Inserts an item, with -1 meaning at the end. An index equal to the count is also valid and
// appends. items and data are parallel arrays, so each insertion or removal must be made in both
// at the same place.
void ListControl::AddItem(std::string item, int index) {
    Touch();
    int count = static_cast<int>(p_.items.size());
    if (index == -1) index = count;
    if (index < 0 || index > count) vx::vb::Raise(5, Name());
    p_.items.insert(p_.items.begin() + index, std::move(item));
    p_.data.insert(p_.data.begin() + index, 0);
    // Keeps the selection on the same item rather than the same number. With item 1 selected,
    // inserting at 0 makes listIndex 2, while inserting at 2 leaves it alone. An index of -1 is
    // below any valid position and stays.
    if (p_.listIndex >= index) ++p_.listIndex;
    p_.newIndex = index;
    Changed("List");
}

void ListControl::RemoveItem(int index) {
    Touch();
    if (index < 0 || index >= static_cast<int>(p_.items.size())) vx::vb::Raise(5, Name());
    p_.items.erase(p_.items.begin() + index);
    p_.data.erase(p_.data.begin() + index);
    // Removing the selected item leaves nothing selected, and removing an earlier one moves the
    // index down: with 2 selected, removing 0 gives 1. listIndex is set directly, so neither case
    // raises Click.
    if (p_.listIndex == index) {
        p_.listIndex = -1;
    } else if (p_.listIndex > index) {
        --p_.listIndex;
    }
    Changed("List");
}

void ListControl::Clear() {
    Touch();
    p_.items.clear();
    p_.data.clear();
    p_.listIndex = -1;
    p_.newIndex = -1;
    p_.editText.clear();
    Changed("List");
}

int ListControl::ListCount() const {
    Touch();
    return static_cast<int>(p_.items.size());
}

std::string ListControl::List(int index) const {
    Touch();
    // Reading past the end gives "", as VB's lists do.
    if (index < 0 || index >= static_cast<int>(p_.items.size())) return {};
    return p_.items[static_cast<std::size_t>(index)];
}

void ListControl::List(int index, std::string v) {
    Touch();
    if (index < 0 || index >= static_cast<int>(p_.items.size())) vx::vb::Raise(381, Name());
    p_.items[static_cast<std::size_t>(index)] = std::move(v);
    Changed("List");
}

int ListControl::ListIndex() const {
    Touch();
    return p_.listIndex;
}

// Accepts -1 for no selection. Selecting an item in an editable control also copies it into the
// edit text, and -1 empties that text. Click is raised for changes made by code as well as by
// keys, but not when the index stays the same.
void ListControl::ListIndex(int v) {
    Touch();
    if (v < -1 || v >= static_cast<int>(p_.items.size())) vx::vb::Raise(380, Name());
    if (v == p_.listIndex) return;
    p_.listIndex = v;
    if (Editable()) p_.editText = v >= 0 ? p_.items[static_cast<std::size_t>(v)] : std::string();
    Changed("ListIndex");
    RaiseEvent("Click", Click);
}

std::int32_t ListControl::ItemData(int index) const {
    Touch();
    if (index < 0 || index >= static_cast<int>(p_.data.size())) vx::vb::Raise(381, Name());
    return p_.data[static_cast<std::size_t>(index)];
}

void ListControl::ItemData(int index, std::int32_t v) {
    Touch();
    if (index < 0 || index >= static_cast<int>(p_.data.size())) vx::vb::Raise(381, Name());
    p_.data[static_cast<std::size_t>(index)] = v;
}

int ListControl::NewIndex() const {
    Touch();
    return p_.newIndex;
}

std::string ListControl::Text() const {
    Touch();
    if (Editable()) return p_.editText;
    return p_.listIndex >= 0 ? p_.items[static_cast<std::size_t>(p_.listIndex)] : std::string();
}

// Works in two ways. An editable control takes any text, selects the first item that matches it
// exactly, case included, and raises Change but not Click. Otherwise the text must name an item,
// compared without regard to case, and goes through ListIndex, which raises Click if the selection
// moves.
void ListControl::Text(std::string v) {
    Touch();
    if (Editable()) {
        if (v == p_.editText) return;
        p_.editText = std::move(v);
        // Searches for p_.editText because v has been moved from by now. listIndex is assigned
        // directly; going through ListIndex would raise Click and write the edit text again.
        auto it = std::find(p_.items.begin(), p_.items.end(), p_.editText);
        p_.listIndex = it == p_.items.end() ? -1 : static_cast<int>(it - p_.items.begin());
        Changed("Text");
        RaiseEvent("Change", Change);
        return;
    }
    for (std::size_t i = 0; i < p_.items.size(); ++i) {
        if (SameText(p_.items[i], v)) {
            ListIndex(static_cast<int>(i));
            return;
        }
    }
    // A drop-down list cannot show a text that is not one of its items.
    if (Kind() != "ListBox") vx::vb::Raise(383, Name(), "'Text' property is read-only");
}

// Works out a new index and leaves the storing and the event to ListIndex, so a key that is
// already at its limit raises nothing. An empty list returns false at once, which also keeps count
// - 1 from being negative below.
bool ListControl::HandleKey(int keyCode, int) {
    int count = static_cast<int>(p_.items.size());
    if (count == 0) return false;
    int i = p_.listIndex;
    switch (keyCode) {
    // With nothing selected, i is -1, so Down gives 0 and Up gives max(-2, 0), also 0.
    case vbKeyDown: i = std::min(i + 1, count - 1); break;
    case vbKeyUp: i = std::max(i - 1, 0); break;
    // Moves by 8 items and stops at the ends. In a list of 20, Page Down goes from 3 to 11, and
    // from 15 to 19.
    case vbKeyPageDown: i = std::min(i + 8, count - 1); break;
    case vbKeyPageUp: i = std::max(i - 8, 0); break;
    case vbKeyHome:
        // In an editable control Home, like End, is left to the caller and does not move the
        // selection.
        if (Editable()) return false;
        i = 0;
        break;
    case vbKeyEnd:
        if (Editable()) return false;
        i = count - 1;
        break;
    case vbKeyF4:
        RaiseEvent("DropDown", DropDown);
        return true;
    default: return false;
    }
    ListIndex(i);
    return true;
}

void ListControl::HandleChar(int keyAscii) {
    if (Editable()) {
        // Edits a copy and hands it to Text, so typing updates the selection and raises Change
        // just as an assignment does. Characters are added and removed at the end of the text.
        // Backspace on an empty text hands back the same text, which Text ignores.
        std::string t = p_.editText;
        if (keyAscii == vbKeyBack) {
            if (!t.empty()) t.pop_back();
        } else if (keyAscii >= 32 && keyAscii <= 255) {
            t.push_back(static_cast<char>(keyAscii));
        } else {
            return;
        }
        Text(t);
        return;
    }
    // A list jumps to the next item that starts with the character.
    if (keyAscii < 32 || keyAscii > 255) return;
    int count = static_cast<int>(p_.items.size());
    for (int step = 1; step <= count; ++step) {
        // Starts after the current item and wraps, trying the current item last. With apple,
        // banana, avocado and index 0, typing "a" tries 1, then finds 2; typing it again finds 0.
        // With no selection, index -1 makes the first try item 0. An empty list never enters the
        // loop, so there is no division by zero.
        int i = (p_.listIndex + step + count) % count;
        const std::string& item = p_.items[static_cast<std::size_t>(i)];
        if (!item.empty() && std::tolower(static_cast<unsigned char>(item[0])) == std::tolower(keyAscii)) {
            // The handler run by ListIndex may change the list, so item must not be used after
            // this call.
            ListIndex(i);
            return;
        }
    }
}

// --- ProgressBar ----------------------------------------------------------------

ProgressBar::ProgressBar(Form* form, std::string name, int index)
    : Control(form, std::move(name), "ProgressBar", index) {
    ProgressBar::ResetToDefaults();
}

void ProgressBar::ResetToDefaults() {
    Control::ResetToDefaults();
    base_.tabStop = false;
    min_ = 0;
    max_ = 100;
    value_ = 0;
}

void ProgressBar::CopyFrom(const Control& from) {
    Control::CopyFrom(from);
    auto& p = static_cast<const ProgressBar&>(from);
    min_ = p.min_;
    max_ = p.max_;
    value_ = p.value_;
}

double ProgressBar::Min() const {
    Touch();
    return min_;
}

// The range must stay non-empty, so the order of two changes matters. Going from 0..100 to
// 200..300 needs Max first, because a Min of 200 is refused while Max is 100; going to -50..-10
// needs Min first.
void ProgressBar::Min(double v) {
    Touch();
    if (v >= max_) vx::vb::Raise(380, Name());
    min_ = v;
    // Pulls the value up into the narrowed range: with a value of 10, a new Min of 20 makes it 20.
    // Max does the same downwards.
    value_ = std::max(value_, min_);
}

double ProgressBar::Max() const {
    Touch();
    return max_;
}

void ProgressBar::Max(double v) {
    Touch();
    if (v <= min_) vx::vb::Raise(380, Name());
    max_ = v;
    value_ = std::min(value_, max_);
}

double ProgressBar::Value() const {
    Touch();
    return value_;
}

void ProgressBar::Value(double v) {
    Touch();
    // A value outside the range is an error here and is not clamped, unlike the adjustment made
    // when Min or Max moves.
    if (v < min_ || v > max_) vx::vb::Raise(380, Name());
    if (v == value_) return;
    value_ = v;
    Changed("Value");
}

// --- DTPicker -------------------------------------------------------------------

DTPicker::DTPicker(Form* form, std::string name, int index) : Control(form, std::move(name), "DTPicker", index) {
    DTPicker::ResetToDefaults();
}

void DTPicker::ResetToDefaults() {
    Control::ResetToDefaults();
    value_ = 0;
}

void DTPicker::CopyFrom(const Control& from) {
    Control::CopyFrom(from);
    value_ = static_cast<const DTPicker&>(from).value_;
    Change = static_cast<const DTPicker&>(from).Change;
}

double DTPicker::Value() const {
    Touch();
    return value_;
}

// Change is raised for assignments by code too, after the value is stored. Setting the same value
// is silent, so a handler that writes back what it read does not loop.
void DTPicker::Value(double v) {
    Touch();
    if (v == value_) return;
    value_ = v;
    Changed("Value");
    RaiseEvent("Change", Change);
}

// --- pictures -------------------------------------------------------------------

namespace {

// Builds the number from the last byte down, so it does not depend on the host's byte order. The
// bytes 10 27 (hex) give 0x27, then 0x2710, which is 10000. With four bytes the top bit may make
// the result negative; with two it cannot.
std::int32_t LittleEndian(const unsigned char* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return static_cast<std::int32_t>(v);
}

// Atomic, so pictures loaded on different threads get different handles. The counter is raised
// before use, so the first handle given out is 0x1001.
std::atomic<std::int32_t> gNextPictureHandle{0x1000};

// HIMETRIC units of `pixels` at 96 pixels per inch, rounded as VB shows them.
std::int32_t Himetric(int pixels) { return static_cast<std::int32_t>((pixels * 2540 + 48) / 96); }

// Wraps a Picture value as an object that late-bound code can use through its member table. It
// holds its own Picture, and PictureOf recognises this class to get that value back out. Width and
// Height are given in HIMETRIC units, not pixels.
class StdPicture : public com::Dispatchable<StdPicture> {
public:
    explicit StdPicture(Picture picture) : picture_(std::move(picture)) {}
    const Picture& Held() const { return picture_; }

    static const com::MemberTable& Members() {
        using com::ArgType;
        using Args = std::span<vb::Variant>;
        // Built on the first call and shared by all pictures. The initialisation of a static local
        // is thread-safe in C++, so no lock is needed.
        static const com::MemberTable table = com::MemberTableBuilder<StdPicture>("Picture")
            .Get("Handle", {}, [](StdPicture& p, Args) { return vb::Variant(p.picture_.handle); })
            .Returns(ArgType::Long)
            .Default()
            .Get("Type", {}, [](StdPicture& p, Args) { return vb::Variant(static_cast<std::int16_t>(p.picture_.empty() ? 0 : 1)); })
            .Returns(ArgType::Integer)
            .Get("Width", {}, [](StdPicture& p, Args) { return vb::Variant(Himetric(p.picture_.width)); })
            .Returns(ArgType::Long)
            .Get("Height", {}, [](StdPicture& p, Args) { return vb::Variant(Himetric(p.picture_.height)); })
            .Returns(ArgType::Long)
            .Build();
        return table;
    }

private:
    Picture picture_;
};

} // namespace

// Checks that the file is a bitmap or GIF and reads its size from the header, without decoding the
// image. An empty path gives an empty picture, not an error.
Picture LoadPicture(const std::string& path) {
    if (path.empty()) return Picture{};
    files::MappedPath mapped = files::MapPath(path);
    std::error_code ec;
    // The error_code overload reports a failure as false instead of throwing, so a missing path
    // and a directory both end as error 53.
    if (!std::filesystem::is_regular_file(mapped.host, ec)) vx::vb::Raise(53, "LoadPicture");
    std::ifstream in(mapped.host, std::ios::binary);
    // 26 bytes reach to the end of the bitmap height field, which starts at offset 22 and is 4
    // long. A shorter file is no error at this point; gcount tells how much really arrived, and
    // the tests below rely on that count.
    unsigned char head[26] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    std::size_t got = static_cast<std::size_t>(in.gcount());
    bool bitmap = got >= 2 && head[0] == 'B' && head[1] == 'M';
    bool gif = got >= 4 && std::string(reinterpret_cast<char*>(head), 4) == "GIF8";
    if (!bitmap && !gif) vx::vb::Raise(481, "LoadPicture");
    Picture p;
    p.path = mapped.windows;
    p.host = mapped.host;
    // A header too short to say the size leaves it 0; the file is still the
    // picture the back end is given.
    if (bitmap && got >= 26) {
        p.width = std::abs(LittleEndian(head + 18, 4));
        // Bitmap heights may be negative, which marks rows stored from the top down, so the size
        // is the absolute value.
        p.height = std::abs(LittleEndian(head + 22, 4));
    } else if (gif && got >= 10) {
        p.width = LittleEndian(head + 6, 2);
        p.height = LittleEndian(head + 8, 2);
    }
    // Each successful load takes a new handle, so loading the same file twice gives two different
    // ones.
    p.handle = ++gNextPictureHandle;
    return p;
}

vb::ObjectRef PictureObject(const Picture& picture) {
    return vb::ObjectRef(vb::MakeObject<StdPicture>(picture));
}

// Turns what code may assign to a picture property into a Picture. Empty and a null object give an
// empty picture, a string is loaded as a path and may raise LoadPicture's errors, and a StdPicture
// gives a copy of what it holds. Other kinds, and objects of another class, reach the Raise at the
// end, which must not return.
Picture PictureOf(const vb::Variant& value) {
    // A ByRef variant reads as its target.
    const vb::Variant& v = value;
    if (v.Kind() == vb::VarKind::Empty) return Picture{};
    if (v.Kind() == vb::VarKind::String) return LoadPicture(v.GetString());
    if (v.Kind() == vb::VarKind::Object) {
        vb::Object* object = v.GetObject().Get();
        if (!object) return Picture{};
        if (auto* held = dynamic_cast<StdPicture*>(object)) return held->Held();
    }
    vx::vb::Raise(13, "Picture");
}

Image::Image(Form* form, std::string name, int index, std::string kind)
    : Control(form, std::move(name), std::move(kind), index) {
    base_.tabStop = false;
}

void Image::ResetToDefaults() {
    Control::ResetToDefaults();
    base_.tabStop = false;
    // The qualified name is needed because, inside Image, Picture names the property methods and
    // hides the type.
    picture_ = vx::forms::Picture{};
}

void Image::CopyFrom(const Control& from) {
    Control::CopyFrom(from);
    picture_ = static_cast<const Image&>(from).picture_;
}

vx::forms::Picture Image::Picture() const {
    Touch();
    return picture_;
}

void Image::Picture(vx::forms::Picture v) {
    Touch();
    picture_ = std::move(v);
    Changed("Picture");
}

PictureBox::PictureBox(Form* form, std::string name, int index) : Image(form, std::move(name), index, "PictureBox") {}

Shape::Shape(Form* form, std::string name, int index) : Control(form, std::move(name), "Shape", index) {
    base_.tabStop = false;
}

// --- Menu -----------------------------------------------------------------------

Menu::Menu(Form* form, std::string name, int index, Menu* parentMenu)
    : Control(form, std::move(name), "Menu", index), parentMenu_(parentMenu) {
    hasCaption_ = true;
    Menu::ResetToDefaults();
}

void Menu::ResetToDefaults() {
    Control::ResetToDefaults();
    // Set after the base reset, so that a menu goes back under the parent it was constructed with.
    base_.container = parentMenu_;
    base_.tabStop = false;
    base_.caption = Name();
    checked_ = false;
}

void Menu::CopyFrom(const Control& from) {
    Control::CopyFrom(from);
    checked_ = static_cast<const Menu&>(from).checked_;
}

bool Menu::Checked() const {
    Touch();
    return checked_;
}

void Menu::Checked(bool v) {
    Touch();
    checked_ = v;
    Changed("Checked");
}

// --- Timer ----------------------------------------------------------------------

Timer::Timer(Form* form, std::string name, int index) : Control(form, std::move(name), "Timer", index) {
    base_.tabStop = false;
}

// The queued callback holds a bare this, so the timer must be killed before the object goes. Stop
// reaches the queue through Parent(), so the form must still be usable at this point.
Timer::~Timer() { Stop(); }

int Timer::Interval() const {
    Touch();
    return interval_;
}

void Timer::Interval(int v) {
    Touch();
    if (v < 0) vx::vb::Raise(380, Name());
    interval_ = v;
    // Setting the interval starts a new countdown, even when the value is the same. An interval of
    // 0 just stops the timer.
    Restart();
}

// A timerId_ of 0 means that no timer is set, so calling this twice does no harm.
void Timer::Stop() {
    if (timerId_) {
        Parent().Queue().KillTimer(0, timerId_);
        timerId_ = 0;
    }
}

// Stops the old timer before checking whether to start, so at most one is queued and a timer that
// no longer qualifies ends up stopped. Running needs a loaded form, an enabled control and an
// interval above 0.
void Timer::Restart() {
    Stop();
    if (!Parent().IsLoaded() || !base_.enabled || interval_ <= 0) return;
    timerId_ = Parent().Queue().SetTimer(0, 0, static_cast<std::uint32_t>(interval_), [this] {
        // A tick never re-enters its own handler, even after the handler
        // restarted the timer and then pumped.
        if (running_) return;
        running_ = true;
        // The destructor clears running_ on the way out, also when the handler throws; otherwise
        // one error would silence the timer for good. Ticks that arrive while the handler runs are
        // dropped, not saved up.
        struct Done {
            bool& r;
            ~Done() { r = false; }
        } done{running_};
        RaiseEvent("Timer", Tick);
    });
}

// An interval set before the form is loaded is only stored, as Restart refuses to start then. This
// call puts it into effect, so the form must already report itself loaded here.
void Timer::OnLoaded() { Restart(); }

void Timer::OnUnload() {
    Stop();
    Control::OnUnload();
}

void Timer::ResetToDefaults() {
    Stop();
    Control::ResetToDefaults();
    base_.tabStop = false;
    interval_ = 0;
}

// Copies the interval and handler but sets no timer of its own. timerId_ and running_ are not
// copied, as they belong to the source's own timer.
void Timer::CopyFrom(const Control& from) {
    Control::CopyFrom(from);
    interval_ = static_cast<const Timer&>(from).interval_;
    Tick = static_cast<const Timer&>(from).Tick;
}

// --- TabControl -----------------------------------------------------------------

TabControl::TabControl(Form* form, std::string name, int index)
    : Control(form, std::move(name), "TabControl", index) {
    TabControl::ResetToDefaults();
}

void TabControl::ResetToDefaults() {
    Control::ResetToDefaults();
    // Starts with three tabs, captioned "Tab 0" to "Tab 2"; the captions use the same zero-based
    // numbers as the index.
    tabs_.assign(3, TabInfo{});
    for (std::size_t i = 0; i < tabs_.size(); ++i) tabs_[i].caption = "Tab " + std::to_string(i);
    current_ = 0;
}

void TabControl::CopyFrom(const Control& from) {
    Control::CopyFrom(from);
    tabs_ = static_cast<const TabControl&>(from).tabs_;
    // The copy takes over the tabs but opens on the first one, whichever the source was showing.
    current_ = 0;
}

// Shared range check for the per-tab properties. It must run before the index is cast to an
// unsigned type, where a negative value would become a huge one.
void TabControl::Check(int i) const {
    if (i < 0 || i >= static_cast<int>(tabs_.size())) vx::vb::Raise(381, Name());
}

int TabControl::Tabs() const {
    Touch();
    return static_cast<int>(tabs_.size());
}

void TabControl::Tabs(int v) {
    Touch();
    if (v < 1) vx::vb::Raise(380, Name());
    std::size_t old = tabs_.size();
    tabs_.resize(static_cast<std::size_t>(v));
    // Names only the tabs that were added: going from 3 to 5 adds "Tab 3" and "Tab 4" and keeps
    // the existing captions. When the count shrinks the loop does not run, and the settings of the
    // dropped tabs are lost.
    for (std::size_t i = old; i < tabs_.size(); ++i) tabs_[i].caption = "Tab " + std::to_string(i);
    // Keeps current_ on a tab that exists. With tab 4 showing, a cut to 3 tabs makes it 2, and no
    // Click is raised for this move.
    if (current_ >= v) current_ = v - 1;
    Changed("Tabs");
}

int TabControl::Tab() const {
    Touch();
    return current_;
}

// Click is raised after the switch, for code and operator alike, and only when the tab really
// changes. A bad index raises 380 here, not the 381 that the per-tab properties use.
void TabControl::Tab(int v) {
    Touch();
    if (v < 0 || v >= static_cast<int>(tabs_.size())) vx::vb::Raise(380, Name());
    if (v == current_) return;
    current_ = v;
    Changed("Tab");
    RaiseEvent("Click", Click);
}

std::string TabControl::TabCaption(int i) const {
    Touch();
    Check(i);
    return tabs_[static_cast<std::size_t>(i)].caption;
}

void TabControl::TabCaption(int i, std::string v) {
    Touch();
    Check(i);
    tabs_[static_cast<std::size_t>(i)].caption = std::move(v);
    Changed("TabCaption");
}

bool TabControl::TabVisible(int i) const {
    Touch();
    Check(i);
    return tabs_[static_cast<std::size_t>(i)].visible;
}

void TabControl::TabVisible(int i, bool v) {
    Touch();
    Check(i);
    tabs_[static_cast<std::size_t>(i)].visible = v;
    Changed("TabVisible");
}

bool TabControl::TabEnabled(int i) const {
    Touch();
    Check(i);
    return tabs_[static_cast<std::size_t>(i)].enabled;
}

void TabControl::TabEnabled(int i, bool v) {
    Touch();
    Check(i);
    tabs_[static_cast<std::size_t>(i)].enabled = v;
    Changed("TabEnabled");
}

} // namespace vx::forms
