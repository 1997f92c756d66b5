// HostStoreTest.cpp - the seeded-store fixture.
#include "host/tests/HostStoreTest.h"

#include <fstream>
#include <sstream>

#include "host/HostRegistry.h"
#include "host/Transaction.h"
#include "platform/ado/Recordset.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/com/ModuleLoader.h"
#include "platform/com/Enumerator.h"

namespace vx::host::testing {

// Builds the surroundings of a host test: a seeded store, the registered test add-in and, on
// request, a running host. SetUp starts no host, so a test or derived fixture can write its hooks
// and settings first and then call StartHost. At, Column, Sell and Line reach through host_ and
// need that call made before them.
void HostStoreTest::SetUp() {
    ScriptedOperatorTest::SetUp();
    com::AddModuleDirectory(VX_TEST_MODULE_DIR);
    SeedOptions options;
    options.schema = StoreSchema();
    options.storeServer = StoreServer();
    SeedSampleStore(options, [this] {
        // A failed ASSERT leaves just this lambda: the add-in's keys are then not written, and
        // control returns to the seeding.
        ASSERT_EQ(com::RegisterServer(kTestAddIn), com::S_OK);
        SetUpAddInKeys();
    });
}

void HostStoreTest::TearDown() {
    // The host must go before the base tears down what it runs on; left to the member's
    // destructor, it would outlive that step.
    host_.reset();
    ScriptedOperatorTest::TearDown();
}

void HostStoreTest::InstallHooks(int count) {
    struct Entry {
        const char* objectName;
        const char* description;
        const char* hookType;
        const char* caption;
    };
    const Entry entries[] = {
        {"EFT.clsModifyReceipt", "Vx EFT Australia Modify Receipt", "1", "Print Receipt Hook"},
        {"EFT.clsPostTender", "Vx EFT Post Tender", "0", "Post Tender Hook"},
        {"EFT.clsShowTender", "Vx Zuvevo Vazodo", "2", "Vx Zuvevo Vazodo Hook"},
        {"EFT.clsSpain", "Vx Spanish EFT Service Stop/Close", "8", "Spanish EFT Service End/Close"},
        {"EFT.clsStartPOS", "Vx NZ EFT Print Receipt", "7", "NZ EFT Hook Start POS "},
    };
    const std::string hooks = std::string(DozezRoot) + "\\Hooks";
    int slot = 0;
    for (const auto& e : entries) {
        // Gives "000" to "004"; the two fixed zeros keep the name at three digits for up to ten
        // entries.
        const std::string key = hooks + "\\00" + std::to_string(slot++);
        WriteHostValue(key, "ObjectName", e.objectName);
        WriteHostValue(key, "Description", e.description);
        WriteHostValue(key, "Parameter", "1");
        WriteHostValue(key, "HookType", e.hookType);
        WriteHostValue(key, "Caption", e.caption);
    }
    // Count is independent of the entries: a smaller count still leaves all five subkeys written.
    WriteHostValue(hooks, "Count", std::to_string(count));
}

void HostStoreTest::Behave(const std::string& progId, const std::string& mode) {
    WriteHostValue("SOFTWARE\\VxHostTest", progId, mode);
}

std::string HostStoreTest::AddInLog() { return ReadHostValue("SOFTWARE\\VxHostTest", "Log").value_or(""); }

PosHost& HostStoreTest::StartHost(HostOptions options) {
    // Without this the new host would be constructed while the old one is still alive. References
    // taken earlier from Host() end here.
    host_.reset();
    host_ = std::make_unique<PosHost>(options);
    return *host_;
}

vb::Variant HostStoreTest::At(const std::string& path) { return com::GetPath(SessionObject(), path); }

std::vector<std::string> HostStoreTest::Column(const std::string& sql) {
    std::vector<std::string> out;
    vb::Ref<ado::Recordset> rs = host_->Context().db->Execute(sql);
    for (; !rs->EOF(); rs->MoveNext()) {
        const vb::Variant v = rs->Field(vb::Variant(0));
        out.push_back(vb::IsNull(v) ? "<null>" : vb::CStr(v));
    }
    return out;
}

void HostStoreTest::Sell(const std::vector<std::string>& codes) {
    auto sale = host_->GetSession()->CurrentTransaction();
    for (const auto& code : codes) {
        ItemInfo item;
        // ASSERT ends Sell, not the calling test, and entries added before an unknown code stay in
        // the sale.
        ASSERT_TRUE(LoadItem(host_->Context(), code, item)) << code;
        sale->AddEntry(item, 1, item.price, {});
    }
}

vb::ObjectRef HostStoreTest::Line(const std::string& description) {
    vb::ObjectRef found;
    com::ForEach(At("Transaction.Tenders").GetObject(), [&](vb::Variant& line) {
        if (vb::CStr(com::GetPath(line.GetObject(), "Descriptor.Description")) == description) {
            found = line.GetObject();
            return false;
        }
        return true;
    });
    // Still unassigned when no description matches exactly.
    return found;
}

std::string HostStoreTest::Spool() const {
    std::ifstream in(root() / "printers" / "Receipt1.spool", std::ios::binary);
    std::ostringstream text;
    // With no file to read, nothing is inserted and the result is "".
    text << in.rdbuf();
    return text.str();
}

} // namespace vx::host::testing
