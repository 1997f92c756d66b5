// UKExchangeModes.h - the six UK exchange modes: what each talks to and how.
//
// Exports: UKPeer, UKTransport, UKExchangeMode, kUKExchangeModes,
// FindUKExchangeMode, the mode values kModeSelvaneFile ... kModeSelvanePellam.
//
// Model. The till setting "ProgramActivate" picks the mode; the UK popup's
// exchange procedures branch on the transport of the card transaction and
// on the transport of its confirmation and reversal, both read from this
// table. Values outside the table are not UK modes.
#pragma once

#include <cstdint>
#include <span>

namespace vx::eft {

// The mode values of "ProgramActivate" (cActivateSelvaneFile ... in the
// add-in's enumeration of program types).
inline constexpr int kModeSelvaneFile = 2;
inline constexpr int kModeSelvaneSocket = 3;
inline constexpr int kModeSelvaneKittock = 4;
inline constexpr int kModeSelvanePortwayfile = 5;
inline constexpr int kModeSelvanePortwaysocket = 6;
inline constexpr int kModeSelvanePellam = 12;

enum class UKPeer {
    TransactionServer,  // the transaction-interface server
    LinkService,        // the link service
    ProviderHost,       // the provider's host, through the comms library
    CardTerminal,       // the card terminal
};

enum class UKTransport {
    ExchangeFiles,  // files in the data directory, watched by the peer
    TcpClient,      // the popup's TCP client
    CommsLibrary,   // the UK communications library over TLS
};

struct UKExchangeMode {
    int value;                       // "ProgramActivate"
    const char* name;                // the enumeration's name
    UKPeer peer;
    UKTransport transaction;         // how the card transaction travels
    UKTransport confirmation;        // how confirmation and reversal travel
    bool logsToTesselLog;            // confirmations and reversals also go to "tessel.log"
    bool confirmationAlsoOnSocket;   // the confirmation is also sent on the TCP client
};

// The table, in mode order.
std::span<const UKExchangeMode> UKExchangeModes();

// The row of `programActivate`, or null when it is not a UK mode.
const UKExchangeMode* FindUKExchangeMode(int programActivate);

} // namespace vx::eft
