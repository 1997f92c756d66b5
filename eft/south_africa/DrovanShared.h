// DrovanShared.h - what the exchange's step files share: the agent's return
// codes they test by value, the step log and the members of the shared
// exchange object (gobjDrovanExch), read and written late bound.
//
// Exports: the FT_ codes, kCompleted, kNotAGiftCard, DrovanStep, Shared,
// LetShared.
#pragma once

#include <cstdint>
#include <string>

#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsLog.h"
#include "platform/com/LateBinding.h"

namespace vx::eft::drovan {

inline constexpr std::int32_t FT_CARD_DISALLOWED = 32006;
inline constexpr std::int32_t FT_INVALID_ARGUMENT = 32020;
inline constexpr std::int32_t FT_NO_READER_PRESENT = 32037;
inline constexpr std::int32_t FT_OVERRIDE_REQUIRED = 32042;
inline constexpr std::int32_t FT_READER_BUSY = 32044;
inline constexpr std::int32_t FT_RETRY = 32050;
inline constexpr std::int32_t FT_UNSUPPORTED = 32054;
inline constexpr std::int32_t FT_HOST_TIMEOUT = 32063;
inline constexpr std::int32_t FT_DOCUMENT_PRINT_FAILED = 32068;
inline constexpr std::int16_t FT_CREDITCARD = 0;
inline constexpr std::int16_t FT_VOUCHER = 16;

inline constexpr const char* kCompleted = "Task Completed Successfully !";
inline constexpr const char* kNotAGiftCard = "This is not a Gift Card!";

// A line of the add-in's log.
inline void DrovanStep(const std::string& line) { gobjLog->AppendNL(line); }

// A property of the shared exchange object.
inline vb::Variant Shared(const char* name) { return com::Get(gobjDrovanExch, name); }
template <typename V>
void LetShared(const char* name, V value) {
    com::Let(gobjDrovanExch, name, value);
}

} // namespace vx::eft::drovan
