// Error.h - the error list that every working object of the library carries,
// and the way the library records a failure in it.
//
// Exports: Error, FailureEntry, RecordFailure, RunRecorded.
//
// Model: an operation of the library never fails towards its caller; it
// records one entry per failure in the list of the object that runs it and
// returns 0. An entry is the current date and time in the regional short
// date and time forms, joined by ",", followed by the message, which itself
// begins with "," (so ",LUHN Validation Failed" is recorded as
// "01/05/2024,14:03:09,LUHN Validation Failed"). The caller clears the list
// with Reset, runs the operation and treats one or more entries as failure.
// Entries are kept at indexes 1 to NumOfErrors; index 0 is never filled.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/MemberTable.h"
#include "platform/vb/VbError.h"

namespace vx::sendrix {

class Error : public com::Dispatchable<Error> {
public:
    static const com::MemberTable& Members();

    // The number of entries; writable like every property, as the original
    // list lets a client set it.
    std::int32_t NumOfErrors = 0;

    // Adds `text` as entry NumOfErrors + 1; returns 0. A count set below 0
    // leaves no valid index and raises 9.
    std::int32_t AddError(const std::string& text);
    // The entry at `number` (0 gives ""), or "Invalid Error Number: Cannot
    // Return Error" when the list is empty or `number` is above the count. A
    // negative number, or one the entries do not reach after NumOfErrors was
    // set by hand, raises 9.
    std::string GetError(std::int32_t number);
    // Empties the list; returns 0.
    std::int32_t Reset();

private:
    std::vector<std::string> entries_{std::string()};
};

// The entry text of `message`: date, ",", time, then the message.
std::string FailureEntry(std::string_view message);

// Adds the entry of `message` to `list` (an Error, or any object with the
// list's members). Raises 91 when `list` is Nothing, as the original's error
// handler failed when a client had taken the list away.
void RecordFailure(const vb::ObjectRef& list, std::string_view message);

// Runs `body`; a run-time error it raises is recorded in `list` as
// `message` followed by the error's description, and the operation ends there
// keeping what it changed before the failure.
template <typename F>
void RunRecorded(const vb::ObjectRef& list, std::string_view message, F&& body) {
    std::string description;
    try {
        body();
        return;
    } catch (const vb::VbError& e) {
        description = e.Description();
    } catch (const std::exception& e) {
        description = e.what();
    }
    RecordFailure(list, std::string(message) + description);
}

} // namespace vx::sendrix
