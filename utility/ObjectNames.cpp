// ObjectNames.cpp - OS/2 object names as kernel names.
#include "utility/ObjectNames.h"

#include <algorithm>

namespace vx::utility {

KernelName::KernelName(const char* name) {
    if (!name) return;
    std::string copy = name;
    std::replace_if(copy.begin(), copy.end(), [](char c) { return c == '\\' || c == '/'; }, '_');
    name_ = std::move(copy);
}

} // namespace vx::utility
