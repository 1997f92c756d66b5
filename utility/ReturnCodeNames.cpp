// ReturnCodeNames.cpp - translate_rc: a return code's name, or its brief
// operator text from the configuration.
#include "utility/LookupAccessors.h"
#include "utility/ReturnCodes.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Turns a return code into its name by binary search over a table built at compile time or, for
// the brief form, uses that name to look up the text in the configuration.
struct NamedCode {
    APIRET code;
    const char* name;
};

#define VX_NAMED_CODE_ROW(name, code) {(code), #name},
constexpr NamedCode kNamedCodes[] = {VX_NAMED_RETURN_CODES(VX_NAMED_CODE_ROW)};
#undef VX_NAMED_CODE_ROW

// The strict comparison also rejects a code listed twice, of which lower_bound would find only the
// first.
constexpr bool Ascending() {
    for (std::size_t i = 1; i < std::size(kNamedCodes); ++i) {
        if (kNamedCodes[i - 1].code >= kNamedCodes[i].code) return false;
    }
    return true;
}
static_assert(Ascending(), "the named return codes are listed in ascending order of code");

const char* NameOf(APIRET rc) {
    const auto* end = std::end(kNamedCodes);
    const auto* found =
        std::lower_bound(std::begin(kNamedCodes), end, rc, [](const NamedCode& row, APIRET code) { return row.code < code; });
    return found != end && found->code == rc ? found->name : nullptr;
}

} // namespace

extern "C" char* translate_rc(APIRET rc, char* buffer, int brief) {
    if (!buffer) return buffer;
    const char* name = NameOf(rc);
    const char* text = !name ? "" : brief == 0 ? name : lookup_tagged_get_string("rc_translation.brief", name);
    // Copies the terminating null too and knows no buffer size, so the caller must provide room
    // for the text.
    std::memmove(buffer, text, std::strlen(text) + 1);
    return buffer;
}
