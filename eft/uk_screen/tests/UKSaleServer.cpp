// UKSaleServer.cpp - the UK sale tests' server (see UKSaleServer.h).
#include "eft/uk_screen/tests/UKSaleServer.h"

#include <chrono>

#include "platform/files/WindowsPath.h"

namespace vx::eft::testing {

namespace tessel = vx::peers::tessel;

std::unique_ptr<tessel::TesselServer> MakeUKSaleServer(const std::string& windowsFolder) {
    // The server works on host paths, so the Windows folder is mapped first. The caller sets a
    // script before Start.
    return std::make_unique<tessel::TesselServer>(
        tessel::Options{files::MapPath(windowsFolder).host, 1, "", std::chrono::milliseconds(2)});
}

// In the signed sale, code "0" with terminate "0" leaves the popup authorising, while "6" with "1"
// asks for the signature.
tessel::ResultRecord UKSaleRecord(std::string code, std::string terminate, std::string message) {
    tessel::ResultRecord r;
    r.code = std::move(code);
    r.terminate = std::move(terminate);
    r.cardNumber = "4929000000000006";
    r.expiry = "1228";
    r.merchant = "21234567";
    r.terminalId = "04123456";
    r.scheme = "VISA";
    r.message = std::move(message);
    return r;
}

} // namespace vx::eft::testing
