// TrustStore.h - the machine's trust store: the certificates of the root
// authorities that TLS connections of the system trust.
//
// Exports: TrustStorePath, TrustStorePem.
//
// The store is the folder "certs" of the system root; every PEM file in it
// (any name) may hold one or more certificates. A test root gets its own test
// CA there, so no test trusts the build machine's authorities.
#pragma once

#include <filesystem>
#include <string>

namespace vx::net {

// <system root>/certs
std::filesystem::path TrustStorePath();

// Every certificate of the store as one PEM text (empty when there is none).
std::string TrustStorePem();

} // namespace vx::net
