// SettingNumbers.cpp - numeric settings with errors that name the setting.
#include "eft/data/SettingNumbers.h"

#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

// Runs the given conversion and returns its type; a failure is raised again under the same number,
// with the setting as its source.
template <typename Convert>
auto Converted(const std::string& name, const std::string& text, Convert convert) {
    try {
        return convert(vb::Variant(text));
    } catch (const vb::VbError& e) {
        // For an Integer setting, "40000" exceeds 32767 and raises 6, giving "is out of range";
        // "abc" raises 13, giving "is not a number".
        const std::string what = e.Number() == 6 ? "is out of range" : "is not a number";
        vb::Raise(e.Number(), name, e.Description() + ": the setting \"" + name + "\" holds \"" + text + "\", which " +
                                        what);
    }
}

} // namespace

std::int16_t IntegerSetting(const std::string& name, const std::string& text) {
    return Converted(name, text, [](const vb::Variant& v) { return vb::CInt(v); });
}

std::int32_t LongSetting(const std::string& name, const std::string& text) {
    return Converted(name, text, [](const vb::Variant& v) { return vb::CLng(v); });
}

} // namespace vx::eft
