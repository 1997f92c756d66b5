// UKCommsSeed.h - the UK comms library's merchant database on the current
// root, as the Kittock-mode tests and the till program's tests use it: the
// library's databases, data sources and setting (LibrarySeed.h) under the
// store's "sa" password, the login for the merchant configuration database
// (its password holds ";" and a quote), the merchant user with the accounts
// "321" and "654", a card range of "321" holding 4111111111111111, and the
// installation's GUID.
//
// Exports: kCommsLogin, kCommsLoginPassword, kCommsMerchant,
// kCommsMerchantPassword, kCommsGuid, kCommsCard, SeedCommsAccounts,
// CommsSettings.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/ado/Connection.h"

namespace vx::eft::testing {

inline constexpr const char* kCommsLogin = "eftlink";
inline constexpr const char* kCommsLoginPassword = "Link;pw\"1";
inline constexpr const char* kCommsMerchant = "merchant";
inline constexpr const char* kCommsMerchantPassword = "m-pass";
inline constexpr const char* kCommsGuid = "{5A0E3C21-7B44-4F19-9D2E-0C6B8A1F3E57}";
inline constexpr const char* kCommsCard = "4111111111111111";

// Seeds the current root as above (a root seeded before keeps what it has
// of the library's part) and answers the configuration catalogue's
// connection, for more rows.
vb::Ref<ado::Connection> SeedCommsAccounts();

// The add-in's settings (values of its registry key) that reach the
// seeded database and user: "EFT_DSN", "EFT_UserName", "EFT_PassWord",
// "EFT_AccUserName", "EFT_AccPassWord" and the till's "AccountNumber".
std::vector<std::pair<std::string, std::string>> CommsSettings();

} // namespace vx::eft::testing
