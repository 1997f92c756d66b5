// UKCommsSeed.cpp - the comms library's merchant database of the UK tests
// (see UKCommsSeed.h).
#include "eft/uk_screen/tests/UKCommsSeed.h"

#include "host/HostDatabase.h"
#include "platform/ado/SimulatedServer.h"
#include "sendrix/testing/LibrarySeed.h"

namespace vx::eft::testing {

namespace sx = sendrix::testing;

// Fills the merchant database in dependency order, the library's root and login before the
// catalogue is opened, then users, accounts with their links, a card range and the GUID.
// CommsSettings gives the matching settings, so the two must agree on login and merchant.
vb::Ref<ado::Connection> SeedCommsAccounts() {
    sx::SeedLibraryRoot(host::StorePassword(""));
    ado::SimulatedServer::AddLogin(kCommsLogin, kCommsLoginPassword, "EFTInfo");
    vb::Ref<ado::Connection> info = sx::OpenCatalog("EFTInfo", host::StorePassword(""));
    sx::AddUser(info, 7, kCommsMerchant, kCommsMerchantPassword);
    // User 8 is linked to no account, which gives tests a valid login that has nothing to open.
    sx::AddUser(info, 8, "empty", "e-pass");
    for (const auto& [id, number] : {std::pair{1, "321"}, std::pair{2, "654"}}) {
        sx::AccountRow account;
        account.id = id;
        account.number = number;
        account.txnTypes = "P,R,CA";
        sx::AddAccount(info, account);
        sx::LinkUserAccount(info, 7, id, std::string("P,R,CA"));
    }
    sx::RangeRow range;
    range.account = "321";
    // Equal bounds make the range the single prefix 411111.
    range.low = "411111";
    range.high = "411111";
    sx::AddRange(info, range);
    info->Run("INSERT INTO mSelvaneData (GUID) VALUES (?)", {std::string(kCommsGuid)}, nullptr, ado::adCmdText);
    return info;
}

std::vector<std::pair<std::string, std::string>> CommsSettings() {
    return {{"EFT_DSN", "(local)"},
            {"EFT_UserName", kCommsLogin},
            {"EFT_PassWord", kCommsLoginPassword},
            {"EFT_AccUserName", kCommsMerchant},
            {"EFT_AccPassWord", kCommsMerchantPassword},
            {"AccountNumber", "555"}};
}

} // namespace vx::eft::testing
