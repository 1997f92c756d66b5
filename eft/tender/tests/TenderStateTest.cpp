// TenderStateTest.cpp - the tender screens' shared state: the entry record
// through its ProgID, the entries collection, the validation mark by host
// version and the cancelling of a tender line for a sale and a refund, on a
// host tender that records the members it is called with.
#include "eft/tender/TenderState.h"

#include <gtest/gtest.h>

#include "eft/EftModule.h"
#include "eft/data/modSessionStartup.h"
#include "eft/testing/EftTest.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/VbError.h"

namespace vx::eft {
namespace {

using vb::Currency;
using vb::Variant;

// A host tender that keeps its properties and records every call and put.
class RecordingTender : public vb::Object {
public:
    // Holds property puts and the two methods Invoke knows, in call order. Reads are not logged,
    // and neither are values a test seeds directly, so the expected lists contain only what the
    // tested code changed.
    std::vector<std::string> log;
    std::map<std::string, Variant> values;

    std::int32_t GetIDOfName(std::string_view name) override {
        // A repeated name gets a further id; ids are positions counted from 1, and Invoke
        // subtracts 1 to find the name.
        names_.emplace_back(name);
        return static_cast<std::int32_t>(names_.size());
    }
    Variant Invoke(std::int32_t dispid, vb::InvokeKind kind, std::span<Variant> args) override {
        const std::string& name = names_.at(static_cast<std::size_t>(dispid - 1));
        if (kind == vb::InvokeKind::PropertyPut) {
            // In a property put the new value is the last argument. It is stored as well as
            // logged, so a later read sees it; the log uses its CStr text, such as
            // "AmountOut=12.5".
            values[name] = args.back().Deref();
            log.push_back(name + "=" + vb::CStr(values[name]));
            return {};
        }
        if (kind == vb::InvokeKind::Method && (name == "Reset" || name == "ForceValidation")) {
            log.push_back(name);
            return {};
        }
        // A name without a value answers an empty Variant rather than an error, and so does a
        // method other than the two above, which leaves no trace in the log. Counting first keeps
        // a read from adding an entry.
        return values.count(name) ? values[name] : Variant();
    }
    std::string TypeName() const override { return "Tender"; }

private:
    std::vector<std::string> names_;
};

class TenderStateTest : public testing::EftTest {};

// The fields are written by name and then read through the typed reference, which shows that both
// ways reach the same object.
TEST_F(TenderStateTest, EntryRecordStartsEmptyAndKeepsItsFieldsByName) {
    const vb::ObjectRef entry = com::CreateObject(kTenderEntryProgId);
    EXPECT_EQ(vb::CCur(com::Get(entry, "curCashBack")), Currency());
    EXPECT_EQ(vb::CStr(com::Get(entry, "strApprovalCode")), "");
    com::Let(entry, "curCashBack", Variant(Currency::FromWhole(5)));
    com::Let(entry, "strApprovalCode", "A1B2");
    auto typed = vb::Ref<clsRMSTenderReadOnlyData>::From(entry);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->curCashBack, Currency::FromWhole(5));
    EXPECT_EQ(typed->strApprovalCode, "A1B2");
}

// Covers the failures around the lookup too: no collection yet, a key added twice, and key 9, for
// which no entry exists.
TEST_F(TenderStateTest, EntriesAreFoundByTheTendersKey) {
    auto tender = vb::MakeObject<RecordingTender>();
    tender->values["Key"] = Variant(7);
    EXPECT_THROW(TenderEntryOf(vb::ObjectRef(tender)), vb::VbError);  // no collection yet
    gcolTenderEntries = vb::MakeObject<vb::Collection>();
    AddTenderEntry("7");
    // AddTenderEntry leaves the new entry in gobjTenderEntry, so the first one is kept here before
    // the second call replaces it.
    const auto kept = gobjTenderEntry;
    AddTenderEntry("8");
    EXPECT_TRUE(TenderEntryOf(vb::ObjectRef(tender)).Get() == kept.Get());
    EXPECT_THROW(AddTenderEntry("7"), vb::VbError);
    tender->values["Key"] = Variant(9);
    EXPECT_THROW(TenderEntryOf(vb::ObjectRef(tender)), vb::VbError);
}

// The two amounts differ so that the direction of the copy shows: a sale writes AmountIn (12.5) to
// AmountOut, a refund writes AmountOut (3) to AmountIn. Version 1.1 still sets ValidationState to
// 11; version 2.0 calls ForceValidation instead.
TEST_F(TenderStateTest, ValidationMarkAndLineCancelFollowHostVersionAndRefund) {
    struct Row {
        const char* id;
        double hostVersion;
        bool refund;
        bool edcUnprocessed;
        std::vector<std::string> mark, cancel;
    };
    const Row rows[] = {
        {"classic-sale", 0, false, false, {"ValidationState=11"}, {"AmountOut=12.5", "Reset"}},
        {"v1.1-refund", 1.1, true, false, {"ValidationState=11"}, {"AmountIn=3", "Reset"}},
        {"v2.0-sale-edc", 2.0, false, true, {"ForceValidation"}, {"AmountOut=12.5", "EDCProcessed=False", "Reset"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        gdblPOS2009Version = row.hostVersion;
        gblnRefund = row.refund;
        // A new tender per row keeps the amounts changed by one cancel out of the next row.
        auto tender = vb::MakeObject<RecordingTender>();
        tender->values["AmountIn"] = Variant(Currency::FromDouble(12.5));
        tender->values["AmountOut"] = Variant(Currency::FromWhole(3));
        MarkValidated(vb::ObjectRef(tender));
        EXPECT_EQ(tender->log, row.mark);
        // Emptied so that the second comparison sees the cancel's entries alone.
        tender->log.clear();
        CancelTenderLine(vb::ObjectRef(tender), row.edcUnprocessed);
        EXPECT_EQ(tender->log, row.cancel);
    }
}

// Each of the six globals checked below first gets a value other than its cleared one, so a global
// that the reset skips fails its check. The collection has to exist before AddTenderEntry, which
// also sets gobjTenderEntry.
TEST_F(TenderStateTest, ResetLeavesAFreshProcessState) {
    gobjTender = vb::ObjectRef(vb::MakeObject<RecordingTender>());
    gcolTenderEntries = vb::MakeObject<vb::Collection>();
    AddTenderEntry("1");
    gblnRefund = true;
    gflagPreRecorded = true;
    gobjTenderOutRecord = vb::MakeObject<OutRecord>();
    ResetAddInState();
    EXPECT_FALSE(gobjTender);
    EXPECT_FALSE(gcolTenderEntries);
    EXPECT_FALSE(gobjTenderEntry);
    EXPECT_FALSE(gblnRefund);
    EXPECT_FALSE(gflagPreRecorded);
    EXPECT_FALSE(gobjTenderOutRecord);
}

} // namespace
} // namespace vx::eft
