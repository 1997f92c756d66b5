// CommMembers.cpp - Input and Output as late-bound callers see them.
#include "platform/serial/CommMembers.h"

namespace vx::serial {

// Carries data between late-bound callers and the control: received bytes go out as a String or a
// Byte array by InputMode, and values to send come in as text or an array.
vb::Variant CommInput(MSComm& comm) {
    std::string taken = comm.Input();
    if (comm.InputMode() != MSComm::comInputModeBinary) return vb::Variant(std::move(taken));
    // Three bytes give bounds 0 to 2; none give 0 to -1, an empty array.
    vb::VbArray bytes({{0, static_cast<std::int32_t>(taken.size()) - 1}}, vb::VarKind::Byte);
    for (std::size_t i = 0; i < taken.size(); ++i) {
        bytes.At(static_cast<std::int32_t>(i)) = vb::Variant(static_cast<std::uint8_t>(taken[i]));
    }
    return vb::Variant(std::move(bytes));
}

void CommOutput(MSComm& comm, const vb::Variant& value) {
    const vb::Variant& v = value.Deref();
    if (!vb::IsArray(v)) {
        comm.Output(vb::CStr(v));
        return;
    }
    std::vector<std::uint8_t> bytes;
    // All elements are converted before Output is called, so one that CByte refuses leaves nothing
    // sent.
    for (const vb::Variant& item : v.GetArray().Items()) bytes.push_back(vb::CByte(item));
    comm.Output(bytes);
}

} // namespace vx::serial
