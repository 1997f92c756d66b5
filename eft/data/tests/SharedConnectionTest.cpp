// SharedConnectionTest.cpp - the fixture of the table-text tests (see
// SharedConnectionTest.h).
#include "eft/data/tests/SharedConnectionTest.h"

#include <gtest/gtest.h>

#include "eft/data/clsDatabase.h"
#include "platform/forms/Transcript.h"
#include "platform/vb/Variant.h"

namespace vx::eft::testing {

void SharedConnectionTest::SetUp() {
    ConnectedDatabaseTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the lines below would run on a half-made fixture.
    if (HasFatalFailure()) return;
    db_->Close();
    // From here db_ and gobjDatabase share one connection, which is why CloseConnection, closing
    // db_, also cuts off ExecuteTransaction.
    db_ = gobjDatabase->Connection();
    ASSERT_TRUE(ExecuteTransaction(DropTexts())) << forms::transcript::Text();
}

void SharedConnectionTest::CloseConnection() {
    db_->Close();
}

std::size_t SharedConnectionTest::BoxCount() {
    return forms::transcript::Boxes().size();
}

bool SharedConnectionTest::ExecuteTransaction(const std::vector<std::string>& texts) {
    // Each text becomes one Variant, in the caller's order.
    std::vector<vb::Variant> items(texts.begin(), texts.end());
    return gobjDatabase->ExecuteTransaction(vb::VbArray::Of(std::move(items)));
}

} // namespace vx::eft::testing
