// UKCommsTest.h - the fixture of the popup's tests in the Kittock mode: the
// UK printing fixture on a till whose comms library is installed on the
// sample store with the merchant database of UKCommsSeed.h, the simulated
// host over TLS with the good certificate of the root's trust store, and a
// pumping wait that plays no operator step.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "eft/uk_screen/tests/UKCommsSeed.h"
#include "eft/uk_screen/tests/UKSlipTest.h"
#include "peers/kittock/KittockServer.h"
#include "platform/ado/Connection.h"

namespace vx::eft::testing {

class UKCommsTest : public UKSlipTest {
protected:
    // The seeded database's values (UKCommsSeed.h).
    static constexpr const char* kLogin = kCommsLogin;
    static constexpr const char* kLoginPassword = kCommsLoginPassword;  // quoted in the string
    static constexpr const char* kMerchant = kCommsMerchant;
    static constexpr const char* kMerchantPassword = kCommsMerchantPassword;
    static constexpr const char* kGuid = kCommsGuid;
    static constexpr const char* kCard = kCommsCard;

    void SetUp() override;
    void TearDown() override;

    // The entry's four session steps, as the entry runs them.
    bool OpenSession();
    // Starts the host (answering the GUID with "Welcome") and points the
    // till's settings at it as "localhost".
    void StartHost();
    peers::kittock::KittockServer& Host() { return *host_; }
    // Pumps the window's events until `done` holds; the host's arrivals are
    // real I/O, the window's timers do not move. The operator is held back
    // (no script step is played meanwhile) unless `boxes` lets it answer
    // the message boxes shown meanwhile, which the script's next steps must
    // then be.
    static void PumpUntil(const std::function<bool()>& done, const std::string& what, bool boxes = false);

    vb::Ref<ado::Connection> info_;

private:
    std::unique_ptr<peers::kittock::KittockServer> host_;
};

} // namespace vx::eft::testing
