// Hosted components and user controls: the set-up order, windows for
// visible controls only, events marshalled to the UI thread, property bags.
#include "platform/com/ClassFactory.h"
#include "platform/com/Creation.h"
#include "platform/forms/Form.h"
#include "platform/forms/Hosting.h"
#include "platform/vb/VbError.h"
#include "platform/forms/Window.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"

#include <gtest/gtest.h>

#include <thread>

namespace vx::forms {
namespace {

using HostingTest = testing::ScriptedOperatorTest;

// Logs the calls its host makes, so a test can compare the set-up order as seen from the component
// with the host's own log.
class FakeComponent : public HostedControl {
public:
    explicit FakeComponent(unsigned status) : status_(status) {}
    // The host decides from this word whether to make a window: in these tests a control with
    // 0x20191 gets one and a control with 0x20491 does not.
    unsigned MiscStatus() const override { return status_; }
    void SetClientSite(ControlSite* site) override {
        site_ = site;
        // The site may be null, so the ambient property is read only when there is one.
        if (site) {
            log.push_back("site, user mode " + vb::CStr(site->Ambient("UserMode")));
        }
    }
    void LoadProperties(const PropertyBag& bag) override {
        // "0.0" is the answer when the bag holds no version, as for the control created by ProgID
        // without saved properties.
        log.push_back("version " + vb::CStr(bag.ReadProperty("_Version", "0.0")));
    }
    void OnResetState() override {
        log.push_back("reset");
        // Needs the site, so the reset may only come after SetClientSite. This call back is what
        // adds "set modified" to the host's log.
        site_->OnSetModified();
    }
    LResult OnWindowMessage(const Msg& m) override {
        messages.push_back(m.message);
        return 1;
    }
    // Belongs to the host and is only borrowed here.
    ControlSite* site_ = nullptr;
    std::vector<std::string> log;
    std::vector<std::uint32_t> messages;

private:
    unsigned status_;
};

class frmHostX : public Form {
public:
    frmHostX() : Form("frmHostX") {}
    // The components have to be declared ahead of the hosts: members are initialized in
    // declaration order, and the hosts receive these pointers in their initializers.
    std::shared_ptr<FakeComponent> visible = std::make_shared<FakeComponent>(0x20191);
    std::shared_ptr<FakeComponent> invisible = std::make_shared<FakeComponent>(0x20491);
    ActiveXHost Plugin1{this, "Plugin1", "Vove.Plugin", visible};
    ActiveXHost ctlQuillet{this, "ctlQuillet", "Quillet.Control", invisible};
    int events = 0;
    std::thread::id eventThread;

protected:
    void Design() override {
        PropertyBag bag;
        // A value equal to its default is left out of a bag. "1.0" differs from the default "0.0",
        // so it is kept and read back as "version 1.0".
        bag.WriteProperty("_Version", "1.0", "0.0");
        Plugin1.SavedProperties(bag);
        ctlQuillet.SavedProperties(bag);
    }
};

TEST_F(HostingTest, HostSetsUpInOrderAndGivesWindowsOnlyToVisibleControls) {
    auto f = NewInstance<frmHostX>();
    // Loading is enough for the whole set-up; the form is never shown here.
    f->Load();
    EXPECT_EQ(f->visible->log, (std::vector<std::string>{"site, user mode True", "version 1.0", "reset"}));
    // The same sequence from the host's side. The window exists before the properties are loaded,
    // and the reset comes last, once the component has its values.
    EXPECT_EQ(f->Plugin1.Log(),
              (std::vector<std::string>{"client site", "ambient UserMode", "window", "properties", "reset state", "set modified"}));
    EXPECT_NE(f->Plugin1.Window(), 0u);
    EXPECT_EQ(f->ctlQuillet.Window(), 0u);
    // A worker posts to the control's window; the component gets it on the UI thread.
    Hwnd w = f->Plugin1.Window();
    // Joining before DoEvents makes sure that the message is already queued when this thread
    // pumps.
    std::thread([w] { PostMessage(w, 0x465, 0, 0); }).join();
    DoEvents();
    EXPECT_EQ(f->visible->messages, (std::vector<std::uint32_t>{0x465}));
    // Events raised on another thread reach the form on the UI thread.
    std::thread([&] { f->Plugin1.PostToUi([&] { ++f->events; f->eventThread = std::this_thread::get_id(); }); }).join();
    // The worker has finished, yet nothing has run: the event waits in the queue until this thread
    // pumps. The counter is therefore changed only on the UI thread and needs no lock.
    EXPECT_EQ(f->events, 0);
    DoEvents();
    EXPECT_EQ(f->events, 1);
    EXPECT_EQ(f->eventThread, std::this_thread::get_id());
    // A reload is not a fresh control: no second reset.
    Unload(*f);
    f->Load();
    EXPECT_EQ(std::count(f->visible->log.begin(), f->visible->log.end(), "reset"), 1);
}

// A control component of its own module: a COM object with the HostedControl face.
class ComComponent : public vb::Object, public FakeComponent {
public:
    ComComponent() : FakeComponent(0x20491) { ++alive; }
    ~ComComponent() override { --alive; }
    // Counts the living components, so a test can see when the last reference is gone.
    static inline int alive = 0;
};

// Can be created like any registered class but has no HostedControl face, which is the case that
// raises 430.
class NotAControl : public vb::Object {};

class frmHostByProgId : public Form {
public:
    frmHostByProgId() : Form("frmHostByProgId") {}
    // No component is passed in, so the host creates one from the ProgID.
    ActiveXHost ctlFake{this, "ctlFake", "HostingTest.FakeCtrl.1"};
};

TEST_F(HostingTest, ControlCreatedByProgIdLivesAsLongAsItsHost) {
    com::ClassRegistration reg;
    reg.clsid = com::GuidOf("{3F1A6B20-0C44-4E7D-9B1E-5A2D7C9E4101}");
    reg.progId = "HostingTest.FakeCtrl.1";
    reg.control = true;
    reg.miscStatus = 0x20491;
    com::ScopedClass control(com::DescribeClass<ComComponent>(reg), "C:\\Windows\\System32\\FakeCtrl.ocx");
    com::ClassRegistration plain;
    plain.clsid = com::GuidOf("{3F1A6B20-0C44-4E7D-9B1E-5A2D7C9E4102}");
    plain.progId = "HostingTest.Plain.1";
    com::ScopedClass notControl(com::DescribeClass<NotAControl>(plain), "C:\\Windows\\System32\\Plain.dll");
    {
        auto f = NewInstance<frmHostByProgId>();
        // The component exists as soon as the form is constructed, before the form is loaded.
        EXPECT_EQ(ComComponent::alive, 1);
        EXPECT_EQ(f->ctlFake.ComObject().Get()->RefCount(), 1u);   // the host's own reference
        f->Load();
        auto* component = dynamic_cast<ComComponent*>(&f->ctlFake.Object());
        ASSERT_NE(component, nullptr);
        // The component has two base classes, whose parts may lie at different addresses. Both
        // sides are compared as vb::Object pointers to show that the host holds one object with
        // two faces.
        EXPECT_EQ(static_cast<vb::Object*>(component), f->ctlFake.ComObject().Get());
        // No saved properties were set for this host, so the version falls back to its default,
        // 0.0.
        EXPECT_EQ(component->log, (std::vector<std::string>{"site, user mode True", "version 0.0", "reset"}));
        EXPECT_EQ(f->ctlFake.Window(), 0u);
        // A caller's reference outlives neither the host's nor its own.
        vb::ObjectRef extra = f->ctlFake.ComObject();
        // With the form gone, extra is the last reference and keeps the count at 1. Clearing it
        // brings the count to 0.
        Unload(*f);
        f.reset();
        EXPECT_EQ(ComComponent::alive, 1);
        extra = vb::ObjectRef();
    }
    EXPECT_EQ(ComComponent::alive, 0);

    struct Row {
        const char* id;
        const char* progId;
        std::int32_t error;
    };
    // An unknown ProgID raises 429. A known class that is not a control raises 430.
    for (const Row& row : {Row{"unregistered", "HostingTest.Missing.1", 429}, Row{"no control face", "HostingTest.Plain.1", 430}}) {
        SCOPED_TRACE(row.id);
        auto host = NewInstance<frmHostX>();
        try {
            // The constructor itself raises the error, so reaching the next line means that the
            // creation wrongly succeeded.
            ActiveXHost h(host.get(), "ctlBad", row.progId);
            ADD_FAILURE() << "created";
        } catch (const vb::VbError& e) {
            EXPECT_EQ(e.Number(), row.error);
        }
    }
}

class ctlLookup : public UserControl {
public:
    ctlLookup(Form* form, std::string name) : UserControl(form, std::move(name), "ctlLookup") {}
    std::string table = "Stores";
    bool required = false;
    Event<int&> Lookup;   // Cancel
    int resizes = 0;
    // Changes go through here so that PropertyChanged notes the name; writing to the field
    // directly would leave ChangedProperties() without it.
    void SetTable(std::string v) {
        table = std::move(v);
        PropertyChanged("Table");
    }
    // The handler receives cancel by reference, and its change is read after the event returns. It
    // stays 0, and the lookup is allowed, unless a handler sets it.
    bool RequestLookup() {
        int cancel = 0;
        RaiseEvent("Lookup", Lookup, cancel);
        return cancel == 0;
    }

protected:
    void UserControl_InitProperties() override { table = "Stores"; }
    void UserControl_ReadProperties(const PropertyBag& bag) override {
        table = vb::CStr(bag.ReadProperty("Table", "Stores"));
        required = vb::CBool(bag.ReadProperty("Required", false));
    }
    // The defaults here must equal those in UserControl_ReadProperties. If this one were "Tills",
    // a table set to "Tills" would be left out of the bag and read back as "Stores".
    void UserControl_WriteProperties(PropertyBag& bag) override {
        bag.WriteProperty("Table", table, "Stores");
        bag.WriteProperty("Required", required, false);
    }
    void UserControl_Resize() override { ++resizes; }
};

class frmLookup : public Form {
public:
    frmLookup() : Form("frmLookup") {}
    ctlLookup ctlStore{this, "ctlStore"};
    // Null for the first load, so the control starts with its defaults; the test fills it before
    // the second.
    std::shared_ptr<PropertyBag> bag;

protected:
    void Design() override {
        // Design() runs again on a reload, which is how a bag set between Unload and Load reaches
        // the control.
        if (bag) ctlStore.DesignBag(bag);
        ctlStore.Lookup = [](int& Cancel) { Cancel = 1; };
    }
};

TEST_F(HostingTest, UserControlBagsKeepOnlyNonDefaultValues) {
    auto f = NewInstance<frmLookup>();
    f->Load();
    EXPECT_EQ(f->ctlStore.table, "Stores");
    EXPECT_EQ(f->ctlStore.resizes, 1);
    EXPECT_TRUE(f->ctlStore.SaveProperties().Names().empty());   // all at default
    f->ctlStore.SetTable("Tills");
    EXPECT_EQ(f->ctlStore.ChangedProperties(), (std::vector<std::string>{"Table"}));
    PropertyBag saved = f->ctlStore.SaveProperties();
    // Only the changed property is saved, and its name comes back in capitals although it was
    // written as "Table".
    EXPECT_EQ(saved.Names(), (std::vector<std::string>{"TABLE"}));
    EXPECT_FALSE(f->ctlStore.RequestLookup());   // the by-ref Cancel came back

    // Plays a save and reopen: the saved bag is handed to the next load, which has to restore the
    // table name from it.
    Unload(*f);
    f->bag = std::make_shared<PropertyBag>(saved);
    f->Load();
    EXPECT_EQ(f->ctlStore.table, "Tills");
    // Required was at its default and so was never saved; reading it falls back to False.
    EXPECT_FALSE(f->ctlStore.required);
    EXPECT_EQ(f->ctlStore.AmbientFontName(), "MS Sans Serif");
}

} // namespace
} // namespace vx::forms
