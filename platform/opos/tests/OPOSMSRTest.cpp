// OPOSMSRTest.cpp - swipes reach only ready readers, one DataEvent at a time,
// on the UI loop; the test hook reaches a reader that was never opened.
#include "platform/opos/OPOSMSR.h"

#include "platform/files/testing/FreshRootTest.h"
#include "platform/forms/MessageQueue.h"

#include <gtest/gtest.h>

namespace vx::opos {
namespace {

using files::testing::FreshRootTest;

// Each test plays both sides: Swipe or DeliverTrackForTest supplies card data, and Pump runs the
// thread's queue so that the Recorder attached to the control hears of it. Checks placed before
// Pump show what must still wait, those after it what was raised. SetUp registers the device anew
// in a fresh root, so Open can find it by name.
constexpr const char* kDevice = "CardReader";
const TrackData kCard{"%B4111111111111111^TEST/CARD^2512?", ";4111111111111111=2512101?", ""};

class Recorder : public MsrEvents {
public:
    explicit Recorder(OPOSMSR& reader) : reader_(reader) { reader.SetEvents(this); }
    // Track 2 is read while the event runs, because the reader's track properties change with the
    // next swipe delivered.
    void DataEvent(std::int32_t status) override {
        statuses.push_back(status);
        tracks.push_back(reader_.Track2Data());
    }
    std::vector<std::int32_t> statuses;
    std::vector<std::string> tracks;

private:
    OPOSMSR& reader_;
};

class OPOSMSRTest : public FreshRootTest {
protected:
    void SetUp() override {
        FreshRootTest::SetUp();
        ASSERT_TRUE(RegisterDevice("MSR", kDevice));
    }
    void Pump() { forms::ThreadQueue::Current().DoEvents(); }
};

TEST_F(OPOSMSRTest, ASwipeReachesAReadyReaderOnce) {
    OPOSMSR reader("MSR1");
    Recorder recorder(reader);
    ASSERT_EQ(reader.Open(kDevice), OPOS_SUCCESS);
    ASSERT_EQ(reader.ClaimDevice(1000), OPOS_SUCCESS);
    reader.SetDeviceEnabled(true);
    reader.SetDataEventEnabled(true);
    Swipe(kDevice, kCard);
    EXPECT_TRUE(recorder.tracks.empty()); // raised on the loop only
    Pump();
    ASSERT_EQ(recorder.tracks.size(), 1u);
    EXPECT_EQ(recorder.tracks[0], kCard.track2);
    // Delivering an event switches DataEventEnabled off, which is what holds back the next swipe.
    EXPECT_FALSE(reader.DataEventEnabled());

    // A second swipe waits until DataEventEnabled is True again.
    const TrackData second{"", ";5500000000000004=2601?", ""};
    Swipe(kDevice, second);
    Pump();
    EXPECT_EQ(recorder.tracks.size(), 1u);
    // The held swipe is counted rather than dropped; the rows of the next test expect 0 instead.
    EXPECT_EQ(reader.DataCount(), 1);
    reader.SetDataEventEnabled(true);
    EXPECT_EQ(recorder.tracks.size(), 1u); // not inside the assignment
    Pump();
    ASSERT_EQ(recorder.tracks.size(), 2u);
    EXPECT_EQ(recorder.tracks[1], second.track2);
    // The second card has no track 1, so the first card's text must not linger there.
    EXPECT_EQ(reader.Track1Data(), "");
    EXPECT_EQ(reader.ReleaseDevice(), OPOS_SUCCESS);
    EXPECT_EQ(reader.Close(), OPOS_SUCCESS);
}

TEST_F(OPOSMSRTest, OnlyOpenClaimedEnabledReadersGetSwipes) {
    struct Row {
        const char* id;
        bool open, claim, enable;
    };
    const Row rows[] = {
        {"unopened", false, false, false},
        {"open-only", true, false, false},
        {"claimed-not-enabled", true, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        OPOSMSR reader;
        Recorder recorder(reader);
        if (row.open) reader.Open(kDevice);
        if (row.claim) reader.ClaimDevice(1000);
        if (row.enable) reader.SetDeviceEnabled(true);
        // Data events are on in every row, so the step a row leaves out is what keeps the swipe
        // away.
        reader.SetDataEventEnabled(true);
        Swipe(kDevice, kCard);
        Pump();
        EXPECT_TRUE(recorder.tracks.empty());
        EXPECT_EQ(reader.DataCount(), 0);
    }
}

TEST_F(OPOSMSRTest, TestHookReachesAReaderThatWasNeverOpened) {
    OPOSMSR popupReader("MSR1");
    Recorder recorder(popupReader);
    EXPECT_FALSE(DeliverTrackForTest("NoSuchReader", kCard.track2));
    // The hook finds a reader by the control's name, not the device's, and needs no
    // SetDataEventEnabled.
    EXPECT_TRUE(DeliverTrackForTest("MSR1", kCard.track2));
    Pump();
    ASSERT_EQ(recorder.tracks.size(), 1u);
    EXPECT_EQ(recorder.tracks[0], kCard.track2);
    // Delivery through the hook leaves the control closed.
    EXPECT_EQ(popupReader.ResultCode(), OPOS_E_CLOSED);
}

TEST_F(OPOSMSRTest, ResultCodes) {
    OPOSMSR reader;
    EXPECT_EQ(reader.Open("Unknown"), OPOS_E_NOSERVICE);
    EXPECT_EQ(reader.ReleaseDevice(), OPOS_E_CLOSED);
    EXPECT_EQ(reader.Open(kDevice), OPOS_SUCCESS);
    reader.SetDeviceEnabled(true);
    // A property set returns nothing, so its outcome is read from ResultCode.
    EXPECT_EQ(reader.ResultCode(), OPOS_E_NOTCLAIMED);
    EXPECT_EQ(reader.Open(kDevice), OPOS_E_ILLEGAL);
}

} // namespace
} // namespace vx::opos
