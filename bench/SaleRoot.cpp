// SaleRoot.cpp - the sale benchmarks' seeded root (see SaleRoot.h).
#include "bench/SaleRoot.h"

#include <string>

#include "host/HostRegistry.h"
#include "host/Transaction.h"
#include "platform/com/Creation.h"
#include "platform/com/ModuleLoader.h"
#include "platform/files/SystemRoot.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/forms/Transcript.h"
#include "platform/registry/Registry.h"

namespace vx::bench {

// Sets up and tears down the store a sale benchmark runs on, and plays single sales on it.
// SeededRoot opens a new temporary folder as the system root before it writes the sample store and
// the registry values, so that they land in that folder. CloseRoot takes the path SeededRoot
// returned, and CashSale can run many times in between.
std::filesystem::path SeededRoot(const host::SeedOptions& options) {
    const auto root = files::testing::MakeTempFolder("vxbench-");
    files::SystemRoot::Open(root);
    com::AddModuleDirectory(VX_TEST_MODULE_DIR);
    host::SeedSampleStore(options,
                          [] { com::RegisterServer("C:\\Program Files\\Zarezuzedu\\Vx Tender\\HostTestAddIn.dll"); });
    const std::string hooks = std::string(host::DozezRoot) + "\\Hooks";
    const char* entries[][2] = {{"EFT.clsModifyReceipt", "1"}, {"EFT.clsPostTender", "0"},
                                {"EFT.clsShowTender", "2"},    {"EFT.clsSpain", "8"},
                                {"EFT.clsStartPOS", "7"}};
    // The prefix holds two zeros and i adds one digit, so the keys run from 000 to 004. The bound
    // here and the Count written below must both follow the number of entries.
    for (int i = 0; i < 5; ++i) {
        const std::string key = hooks + "\\00" + std::to_string(i);
        host::WriteHostValue(key, "ObjectName", entries[i][0]);
        host::WriteHostValue(key, "HookType", entries[i][1]);
    }
    host::WriteHostValue(hooks, "Count", "5");
    // The test add-in's call log is for the tests; a long run would spend its
    // time rewriting an ever longer registry value, which no add-in does.
    registry::HKEY key = 0;
    registry::RegCreateKey(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\VxHostTest", &key);
    // The size is in bytes and takes in the terminating null: four letters and one make 5.
    registry::RegSetValueEx(key, "Quiet", 0, registry::REG_SZ, reinterpret_cast<const registry::BYTE*>("True"), 5);
    registry::RegCloseKey(key);
    return root;
}

void CloseRoot(const std::filesystem::path& root) {
    files::SystemRoot::Close();
    std::filesystem::remove_all(root);
}

void CashSale(host::PosHost& pos, const host::ItemInfo& item) {
    auto sale = pos.GetSession()->CurrentTransaction();
    sale->AddEntry(item, 1, item.price, {});
    // When TenderStep returns false the host tender is skipped, but the session still moves on to
    // a new transaction.
    if (pos.TenderStep()) pos.HostTender({{"Cash", vb::Currency::FromWhole(20), {}}});
    pos.GetSession()->InitializeTransaction();
    forms::transcript::Clear();
}

} // namespace vx::bench
