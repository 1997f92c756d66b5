// TimerSettings.cpp - the waiting timers' intervals from the till's settings
// (see TimerSettings.h).
#include "eft/shared/TimerSettings.h"

#include <charconv>
#include <string>

#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsRegistry.h"
#include "platform/vb/Strings.h"

namespace vx::eft {

namespace {
// Looks up a named interval in the add-in's registry key and accepts it only when the whole
// trimmed text is a positive number; otherwise the caller's standard interval stands.
constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";
}

std::int32_t TimerSetting(const char* name, std::int32_t standard) {
    // Without a shared registry object a temporary one serves this call; it is not stored in
    // gobjRegistry, so reading a setting leaves the session's objects unchanged.
    vb::Ref<clsRegistry> registry = gobjRegistry ? gobjRegistry : vb::MakeObject<clsRegistry>();
    std::string text;
    registry->GetData(2, kAddInKey, name, text);
    text = vb::Trim(text);
    if (text.empty()) return standard;
    std::int32_t ms = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, ms);
    // Each test catches a different text: "99999999999" is out of range, "500ms" parses as 500 but
    // stops before the end, and "0" or "-5" parse completely but are not above 0.
    if (error == std::errc() && stop == end && ms > 0) return ms;
    if (gobjLog) {
        gobjLog->AppendNL(std::string("---------------- The setting ") + name + " \"" + text +
                          "\" is not a number of milliseconds above 0; the timer keeps " + std::to_string(standard) +
                          " ms");
    }
    return standard;
}

} // namespace vx::eft
