// UKSaleServer.h - the simulated transaction server of the UK sale tests and
// the answer records they script it with.
#pragma once

#include <memory>
#include <string>

#include "peers/tessel/TesselServer.h"

namespace vx::eft::testing {

// The server of till 1 on the exchange folder `windowsFolder` (a Windows path
// in the root), owner-only files, looking for requests every 2 ms; not
// started.
std::unique_ptr<peers::tessel::TesselServer> MakeUKSaleServer(const std::string& windowsFolder);

// An answer record with `code`, `terminate` and `message` for the test VISA
// card 4929000000000006 (expiry 1228) at merchant 21234567, terminal
// 04123456; the test adds its time, sequence and authorisation code.
peers::tessel::ResultRecord UKSaleRecord(std::string code, std::string terminate, std::string message);

} // namespace vx::eft::testing
