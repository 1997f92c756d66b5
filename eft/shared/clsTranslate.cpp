// clsTranslate.cpp - the translation table over the profile-string functions.
#include "eft/shared/clsTranslate.h"

#include "platform/com/LateBinding.h"
#include "platform/files/Ini.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Form.h"
#include "platform/forms/Grid.h"
#include "platform/vb/Strings.h"

#include <vector>

namespace vx::eft {

namespace {

// The reading buffer of the original: a translation holds at most 2047
// characters.
constexpr std::uint32_t kBufferSize = 2048;

// An empty answer and a missing one look the same here: both give n = 0 and come back as "".
std::string ReadProfile(const std::string& section, const std::string& key, const std::string& defaultValue,
                        const files::ProfileFile& file) {
    std::vector<char> buffer(kBufferSize, '\0');
    // n counts the characters copied without the terminator, so a five-letter value gives n = 5
    // and the string is built from exactly those five, not from the whole zero-filled buffer.
    const std::uint32_t n = file.GetString(section.c_str(), key.c_str(), defaultValue.c_str(), buffer.data(), kBufferSize);
    if (n == 0) return {};
    return std::string(buffer.data(), n);
}

// The text serves as key and as default at once, which is why a text with no entry stays readable
// instead of going blank.
std::string TranslateFrom(const files::ProfileFile& file, const std::string& text) {
    if (text.empty()) return {};
    return ReadProfile(kTranslationSection, text, text, file);
}

// The kinds whose Caption the walk translates.
bool HasTranslatedCaption(forms::Control& control) {
    // The casts also match classes derived from these, so a specialised button is translated
    // without an entry of its own.
    return dynamic_cast<forms::Label*>(&control) || dynamic_cast<forms::CommandButton*>(&control) ||
           dynamic_cast<forms::Menu*>(&control) || dynamic_cast<forms::OptionButton*>(&control) ||
           dynamic_cast<forms::CheckBox*>(&control) || dynamic_cast<forms::Frame*>(&control);
}

// The list is recognised by its kind name, whatever its letter case, and then handled late-bound.
bool IsSearchableList(const forms::Control& control) {
    return vb::UCase(control.Kind()) == "CTLLIST";
}

} // namespace

// An empty value is still a non-null pointer, so it writes an entry with nothing after the equals
// sign. Removing the entry takes the null that DeleteKey passes.
bool clsTranslate::WriteItemValue(const std::string& section, const std::string& key, const std::string& value) {
    return files::WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), fileName_.c_str()) != 0;
}

bool clsTranslate::DeleteKey(const std::string& section, const std::string& key) {
    // A null value pointer is the profile function's signal to remove the key.
    return files::WritePrivateProfileStringA(section.c_str(), key.c_str(), nullptr, fileName_.c_str()) != 0;
}

bool clsTranslate::DeleteSection(const std::string& section) {
    // With the key pointer null as well, the whole section goes, its keys included.
    return files::WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, fileName_.c_str()) != 0;
}

std::string clsTranslate::GetItemValue(const std::string& section, const std::string& key,
                                       const std::string& defaultValue) {
    // An empty key is answered before the file is opened, so defaultValue is not used for it.
    if (key.empty()) return {};
    return ReadProfile(section, key, defaultValue, files::ProfileFile(fileName_.c_str()));
}

std::string clsTranslate::TranslateString(const std::string& text) {
    if (text.empty()) return {};
    return TranslateFrom(files::ProfileFile(fileName_.c_str()), text);
}

// One walk reads the file once: its texts are looked up in that reading.
void clsTranslate::Translate(forms::Form& form) {
    const files::ProfileFile file(fileName_.c_str());
    // The caption on screen is the key, so the walk must run while the English texts are still in
    // place.
    form.Caption(TranslateFrom(file, form.Caption()));
    for (forms::Control* control : form.Controls()) {
        if (HasTranslatedCaption(*control)) {
            control->SetCaptionText(TranslateFrom(file, control->CaptionText()));
        } else if (auto* grid = dynamic_cast<forms::Grid*>(control)) {
            // Only heading rows are touched: with FixedRows 1 and Cols 3 the cells (0,0), (0,1)
            // and (0,2) are looked up, and data rows keep their contents.
            for (int row = 0; row < grid->FixedRows(); ++row) {
                for (int col = 0; col < grid->Cols(); ++col) {
                    grid->TextMatrix(row, col, TranslateFrom(file, grid->TextMatrix(row, col)));
                }
            }
        } else if (auto* tabs = dynamic_cast<forms::TabControl*>(control)) {
            for (int tab = 0; tab < tabs->Tabs(); ++tab) tabs->TabCaption(tab, TranslateFrom(file, tabs->TabCaption(tab)));
        } else if (IsSearchableList(*control)) {
            // The list gets the reading made above, so it does not open the file again.
            TranslateList(forms::DispatchOf(*control), file);
        }
    }
}

void clsTranslate::TranslateList(const vb::ObjectRef& list) {
    TranslateList(list, files::ProfileFile(fileName_.c_str()));
}

// Both public overloads end here. Labels come before the grid, so an object without GridList
// raises only after its two captions have been changed.
void clsTranslate::TranslateList(const vb::ObjectRef& list, const files::ProfileFile& file) {
    for (const char* label : {"LabelSearch", "LabelRecords"}) {
        const vb::ObjectRef caption = com::Get(list, label).GetObject();
        com::Let(caption, "Caption", TranslateFrom(file, vb::CStr(com::Get(caption, "Caption"))));
    }
    const vb::ObjectRef grid = com::Get(list, "GridList").GetObject();
    // Both counts are fetched once before the loops, because each late-bound read is a call into
    // the control.
    const std::int32_t fixedRows = vb::CLng(com::Get(grid, "FixedRows"));
    const std::int32_t cols = vb::CLng(com::Get(grid, "Cols"));
    for (std::int32_t row = 0; row < fixedRows; ++row) {
        for (std::int32_t col = 0; col < cols; ++col) {
            const std::string heading = vb::CStr(com::Get(grid, "TextMatrix", row, col));
            // The row and column come first and the new text last, as an indexed property
            // assignment expects.
            com::Let(grid, "TextMatrix", row, col, TranslateFrom(file, heading));
        }
    }
}

void clsTranslate::TranslateList(forms::Control& list) {
    TranslateList(forms::DispatchOf(list));
}

} // namespace vx::eft
