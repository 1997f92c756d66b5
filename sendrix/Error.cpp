// Error.cpp - the library's error list.
#include "sendrix/Error.h"

#include "platform/com/LateBinding.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Format.h"
#include "platform/vb/VbError.h"

namespace vx::sendrix {

// Keeps failures as numbered texts and builds the dated entries that the library's objects record.
// RecordFailure stamps the message through FailureEntry, then adds it directly to an Error or by a
// late-bound AddError call to another object. Slot 0 of entries_ is a filler, so an entry's number
// is also its index. Clients can write NumOfErrors, so it may disagree with the size of entries_,
// and both AddError and GetError check for that.
const com::MemberTable& Error::Members() {
    static const com::MemberTable table = com::MemberTableBuilder<Error>("Error")
                                              .Property("NumOfErrors", &Error::NumOfErrors)
                                              .Method("AddError", &Error::AddError)
                                              .Method("GetError", &Error::GetError)
                                              .Method("Reset", &Error::Reset)
                                              .Build();
    return table;
}

std::int32_t Error::AddError(const std::string& text) {
    // Incrementing INT32_MAX would overflow a signed integer, which is undefined in C++, so it is
    // refused along with negative counts.
    if (NumOfErrors < 0 || NumOfErrors == INT32_MAX) vb::Raise(9);
    ++NumOfErrors;
    // The count decides the size, so a changed count can drop or pad entries. With three entries
    // and the count set to 1, the next add makes it 2, cuts the vector to slots 0 to 2 and
    // overwrites entry 2.
    entries_.resize(static_cast<std::size_t>(NumOfErrors) + 1);
    entries_[static_cast<std::size_t>(NumOfErrors)] = text;
    return 0;
}

std::string Error::GetError(std::int32_t number) {
    // Tested before the range, so an empty list answers -1 with this text, while a list with
    // entries raises 9 for it.
    if (NumOfErrors == 0 || number > NumOfErrors) return "Invalid Error Number: Cannot Return Error";
    // With two entries and the count set to 5, number 4 passes the test above but lies beyond the
    // three slots, so it raises here.
    if (number < 0 || static_cast<std::size_t>(number) >= entries_.size()) vb::Raise(9);
    return entries_[static_cast<std::size_t>(number)];
}

std::int32_t Error::Reset() {
    NumOfErrors = 0;
    entries_.assign(1, std::string());
    return 0;
}

std::string FailureEntry(std::string_view message) {
    // One read of the clock, so an entry made at midnight does not pair one
    // day's date with the next day's time.
    const vb::Variant now(vb::Now());
    return vb::FormatDateTime(now, vb::vbShortDate) + "," + vb::FormatDateTime(now, vb::vbLongTime) +
           std::string(message);
}

void RecordFailure(const vb::ObjectRef& list, std::string_view message) {
    const std::string entry = FailureEntry(message);
    if (auto own = vb::Ref<Error>::From(list)) {
        own->AddError(entry);
        return;
    }
    com::Call(list, "AddError", entry);
}

} // namespace vx::sendrix
