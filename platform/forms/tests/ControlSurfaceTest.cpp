// The surface of a user control: made and initialised with it, loaded and
// unloaded with it, unloaded when it goes.
#include "platform/forms/ControlSurface.h"

#include "platform/forms/Controls.h"
#include "platform/forms/Hosting.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"

#include <gtest/gtest.h>

namespace vx::forms {
namespace {

using ControlSurfaceTest = testing::ScriptedOperatorTest;

// Kept outside the surface, so the counts can still be read after the surface has been destroyed.
struct Counts {
    int initializes = 0;
    int loads = 0;
    int unloads = 0;
    int changes = 0;
};

class CountingSurface : public Form {
public:
    explicit CountingSurface(Counts* counts) : Form("ctlPairSurface"), counts_(counts) {}
    TextBox txtPart{this, "txtPart"};

protected:
    void Design() override {
        // The text is set before the handler is attached, so this assignment cannot be counted as
        // a change.
        txtPart.Text("");
        txtPart.Change = [this] { ++counts_->changes; };
    }
    void Form_Initialize() override { ++counts_->initializes; }
    void Form_Load() override { ++counts_->loads; }
    void Form_Unload(int&) override { ++counts_->unloads; }

private:
    // Not owned; the Counts object must outlive the surface, whose unloading still writes to it.
    Counts* counts_;
};

class ctlPair : public UserControl {
public:
    ctlPair(Form* form, std::string name) : UserControl(form, std::move(name), "ctlPair"), surface(&counts) {}
    // Unloads while both members are still whole. If the surface is already unloaded this does
    // nothing, so an unload is not counted twice.
    ~ctlPair() override { surface.Unload(); }
    void OnLoaded() override {
        // The surface is loaded before the base class handles OnLoaded, and OnUnload likewise
        // unloads it before calling the base.
        surface.Load();
        UserControl::OnLoaded();
    }
    void OnUnload() override {
        surface.Unload();
        UserControl::OnUnload();
    }

    // Must stay declared before `surface`, which takes its address: members are destroyed in
    // reverse order, so the counts are still there when the surface goes.
    Counts counts;
    ControlSurface<CountingSurface> surface;
};

class frmPairHost : public Form {
public:
    frmPairHost() : Form("frmPairHost") {}
    ctlPair ctlPair1{this, "ctlPair1"};
};

TEST_F(ControlSurfaceTest, SurfaceIsInitialisedAtOnceAndLoadedOnlyOnDemand) {
    Counts counts;
    {
        ControlSurface<CountingSurface> surface(&counts);
        EXPECT_EQ(counts.initializes, 1);
        EXPECT_FALSE(surface->IsLoaded());

        surface.Unload();  // not loaded: nothing happens
        EXPECT_EQ(counts.unloads, 0);

        surface.Load();
        // The second Load finds the surface loaded and does nothing, which is why loads stays at
        // 1.
        surface.Load();
        EXPECT_TRUE(surface->IsLoaded());
        EXPECT_EQ(counts.loads, 1);
        (*surface).txtPart.Text("x");
        EXPECT_EQ(counts.changes, 1);
    }
    // Going away unloads the loaded surface by code.
    EXPECT_EQ(counts.unloads, 1);
}

TEST_F(ControlSurfaceTest, SurfaceFollowsTheControlsFormInAndOut) {
    auto host = NewInstance<frmPairHost>();
    // A reference, not a copy, so the checks below see the counts as they are at that moment.
    const Counts& counts = host->ctlPair1.counts;
    EXPECT_FALSE(host->ctlPair1.surface->IsLoaded());

    host->Load();
    EXPECT_TRUE(host->ctlPair1.surface->IsLoaded());
    EXPECT_EQ(counts.loads, 1);

    Unload(*host);
    EXPECT_FALSE(host->ctlPair1.surface->IsLoaded());
    EXPECT_EQ(counts.unloads, 1);

    // A second load of the holder loads the same surface afresh.
    host->Load();
    EXPECT_EQ(counts.loads, 2);
    // Initialising belongs to making the surface, loading to each time the host is loaded: two
    // loads, still one initialise.
    EXPECT_EQ(counts.initializes, 1);
}

} // namespace
} // namespace vx::forms
