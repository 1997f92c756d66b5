// UKExchangeModes.cpp - the table of the UK exchange modes.
#include "eft/uk_link/UKExchangeModes.h"

#include <array>

namespace vx::eft {

namespace {

using P = UKPeer;
using T = UKTransport;

// Describes each UK mode as one constant row, giving its peer, how the transaction and its
// confirmation travel, and two extra flags; lookups go by the mode value, not the row position.
// Mode 2 alone logs to "tessel.log", and mode 5 alone repeats its confirmation on the socket.
constexpr std::array<UKExchangeMode, 6> kModes{{
    {kModeSelvaneFile, "cActivateSelvaneFile", P::TransactionServer, T::ExchangeFiles, T::ExchangeFiles, true, false},
    {kModeSelvaneSocket, "cActivateSelvaneSocket", P::TransactionServer, T::TcpClient, T::TcpClient, false, false},
    {kModeSelvaneKittock, "cActivateSelvaneKittock", P::ProviderHost, T::CommsLibrary, T::CommsLibrary, false, false},
    {kModeSelvanePortwayfile, "cActivateSelvanePortwayfile", P::LinkService, T::ExchangeFiles, T::ExchangeFiles, false,
     true},
    {kModeSelvanePortwaysocket, "cActivateSelvanePortwaysocket", P::LinkService, T::TcpClient, T::TcpClient, false,
     false},
    {kModeSelvanePellam, "cActivateSelvanePellam", P::CardTerminal, T::TcpClient, T::TcpClient, false, false},
}};

} // namespace

std::span<const UKExchangeMode> UKExchangeModes() {
    return kModes;
}

// The pointer leads into the constant table and stays valid for the whole run. Value 12 finds the
// last row; 7 gives null, which callers must check.
const UKExchangeMode* FindUKExchangeMode(int programActivate) {
    for (const UKExchangeMode& mode : kModes) {
        if (mode.value == programActivate) return &mode;
    }
    return nullptr;
}

} // namespace vx::eft
