// clsTranslate.h - the add-in's translation table: every text the operator
// sees, looked up in section "Default" of the INI file "VeRovuda.ini".
//
// Exports: clsTranslate, kTranslationSection.
//
// Model: the English text is the key, exactly as shown (accelerators "&"
// included), the value is what is shown instead. The file is read afresh at
// every call through the profile-string functions, whose ways the add-in
// relies on as they are: keys compare without regard to case, a missing file
// or key gives the text back without its trailing blanks, an empty value
// gives "" (which blanks the text on screen), and a value is cut to 2047
// characters; a form walk (Translate) reads the file once for all its
// texts. Texts are Windows-1252 bytes. The form walk (Translate)
// handles each control by its kind; a searchable list control (`ctlList`) is
// reached late-bound through its `LabelSearch`, `LabelRecords` and
// `GridList` properties, so any control offering those three is translated
// alike.
//
// No member catches run-time errors: a control that refuses a caption raises
// to the caller (normally a form's load handler). The write members answer
// False when the file cannot be written.
#pragma once

#include "platform/vb/Object.h"

#include <string>

namespace vx::files {
class ProfileFile;
} // namespace vx::files

namespace vx::forms {
class Control;
class Form;
} // namespace vx::forms

namespace vx::eft {

// The one section the add-in reads.
inline constexpr const char* kTranslationSection = "Default";

class clsTranslate : public vb::Object {
public:
    // The full Windows path of the INI file ("" until the start-up sets it).
    const std::string& FileName() const { return fileName_; }
    void FileName(std::string value) { fileName_ = std::move(value); }

    // Writes `key`=`value` into `section`; True when the write succeeded.
    bool WriteItemValue(const std::string& section, const std::string& key, const std::string& value);
    // Removes `key` from `section`; True when the file was written.
    bool DeleteKey(const std::string& section, const std::string& key);
    // Removes the whole section; True when the file was written.
    bool DeleteSection(const std::string& section);
    // The value of `key` in `section`, or `defaultValue` (less its trailing
    // blanks) when the key or the file is missing; "" for an empty key.
    std::string GetItemValue(const std::string& section, const std::string& key, const std::string& defaultValue);

    // The translation of one text from section "Default"; "" for "" without
    // reading the file.
    std::string TranslateString(const std::string& text);

    // Translates the form's caption and, in collection order, the captions of
    // its labels, command buttons (ExButton too), menu items, option buttons,
    // check boxes and frames, the heading cells of its grids (rows 0 to
    // FixedRows - 1), the tab captions of its tab controls and the parts of
    // its searchable lists (TranslateList). Other controls are left alone.
    void Translate(forms::Form& form);

    // Translates one searchable list control: the captions of the labels its
    // `LabelSearch` and `LabelRecords` give, then the heading cells of the
    // grid its `GridList` gives. Raises 438 when the object lacks one of them.
    void TranslateList(const vb::ObjectRef& list);
    void TranslateList(forms::Control& list);

private:
    void TranslateList(const vb::ObjectRef& list, const files::ProfileFile& file);

    std::string fileName_;
};

} // namespace vx::eft
