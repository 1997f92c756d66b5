// OPOSMSR.h - the OPOS magnetic stripe reader control, and the feed through
// which swipes reach it.
//
// Exports: OPOSMSR, MsrEvents, Swipe, DeliverTrackForTest.
//
// As in OPOS, a swipe reaches only a reader that is open, claimed and enabled;
// it is queued while DataEventEnabled is False and raised as one DataEvent,
// on the reader's UI thread, once it is True, which drops the flag to False
// again. The track data properties then hold the swipe. The readers of the
// tender popups are never opened, so a test hook makes a named instance
// deliver a track whatever its state.
#pragma once

#include "platform/opos/OposDevice.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace vx::opos {

class MsrEvents {
public:
    virtual ~MsrEvents() = default;
    virtual void DataEvent(std::int32_t /*status*/) {}
};

struct TrackData {
    std::string track1;
    std::string track2;
    std::string track3;
};

class OPOSMSR : public OposDevice {
public:
    // The reader belongs to the calling thread's UI loop; `instanceName` (the
    // control's name on its form, e.g. "MSR1") lets the test hook find it.
    explicit OPOSMSR(std::string instanceName = {});
    ~OPOSMSR();
    OPOSMSR(const OPOSMSR&) = delete;
    OPOSMSR& operator=(const OPOSMSR&) = delete;

    void SetEvents(MsrEvents* events) { events_ = events; }

    bool DataEventEnabled() const { return dataEventEnabled_; }
    void SetDataEventEnabled(bool enabled);

    const std::string& Track1Data() const { return current_.track1; }
    const std::string& Track2Data() const { return current_.track2; }
    const std::string& Track3Data() const { return current_.track3; }
    std::int32_t DataCount() const { return static_cast<std::int32_t>(queued_.size()); }

    // The part of a reader other threads reach (internal to the feed).
    struct Shared;

private:
    friend void Swipe(const std::string&, const TrackData&);
    friend bool DeliverTrackForTest(const std::string&, const std::string&);
    void Take(const TrackData& tracks);
    void DeliverNext();
    void OnClosed() override;
    void OnEnabledSet(bool enabled) override;

    std::shared_ptr<Shared> shared_;
    std::string instanceName_;
    MsrEvents* events_ = nullptr;
    bool dataEventEnabled_ = false;
    std::deque<TrackData> queued_;
    TrackData current_;
};

// A card swiped through reader device `deviceName` of this process: it reaches
// each reader of that device that is open, claimed and enabled (callable
// from any thread; delivered on the readers' UI threads).
void Swipe(const std::string& deviceName, const TrackData& tracks);

// Test hook: makes the reader named `instanceName` raise a DataEvent with
// `track2` whatever its state. False when no reader has that name.
bool DeliverTrackForTest(const std::string& instanceName, const std::string& track2);

} // namespace vx::opos
