// ObjectNames.h - OS/2 object names as kernel names. Internal to the utility
// library.
//
// Exports (vx::utility): KernelName.
#pragma once

#include <optional>
#include <string>

namespace vx::utility {

// A copy of an OS/2 object name with every "\" and "/" turned into "_"
// (\SEM32\a/b.SEM is _SEM32_a_b.SEM); the caller's text is left alone. A
// null name stays null: the object is then unnamed.
class KernelName {
public:
    explicit KernelName(const char* name);
    const char* c_str() const { return name_ ? name_->c_str() : nullptr; }

private:
    std::optional<std::string> name_;
};

} // namespace vx::utility
