// QuilletTest.cpp - the control's test fixture.
#include "quillet/testing/QuilletTest.h"

#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/com/ModuleLoader.h"
#include "platform/files/Versions.h"
#include "platform/forms/Clock.h"
#include "platform/vb/Locale.h"
#include "quillet/QuilletState.h"

#include <gtest/gtest.h>

namespace vx::quillet::testing {

frmQuilletHost::frmQuilletHost() : Form("frmQuilletHost") {}

// Throws instead of answering null, so callers can use the reference without a check.
CQuilletCtrl& frmQuilletHost::Object() const {
    auto* control = dynamic_cast<CQuilletCtrl*>(ctlQuillet.ComObject().Get());
    if (!control) throw std::logic_error("the sited object is no Quillet control");
    return *control;
}

// Subscribes to each event the control's own event list names, so a new event is recorded without
// a change here. One argument gives "InProgress(True)", several are parted by ", ", and none
// leaves the bare name. The handler copies the name because the loop's variable is gone when the
// event fires.
void frmQuilletHost::Design() {
    for (const com::Member& event : CQuilletCtrl::Events().Members()) {
        const std::string name = event.name;
        events.On(name, [this, name](std::span<vb::Variant> args) {
            std::string line = name;
            if (!args.empty()) {
                line += "(";
                for (std::size_t i = 0; i < args.size(); ++i) line += (i ? ", " : "") + vb::CStr(args[i]);
                line += ")";
            }
            // Read when the event fires, so a test may fill the list after the form is loaded.
            for (const std::string& property : recordWith) {
                line += " " + property + "=" + vb::CStr(com::Get(ctlQuillet.ComObject(), property));
            }
            fired.push_back(line);
        });
    }
    events.Set(ctlQuillet.ComObject());
}

void QuilletTest::SetUp() {
    ScriptedOperatorTest::SetUp();
    vb::ApplyLocaleProfile("en-US");
    com::AddModuleDirectory(VX_QUILLET_MODULE_DIR);
    ResetQuilletState();
    ASSERT_EQ(com::RegisterServer(files::kQuilletModule), com::S_OK) << "the control's module does not register";
    // The factory hands out the same TestLink each time, so controls of one test share its
    // records. It captures the fixture, which is why TearDown replaces it.
    SetQuilletLinkFactory([this] { return link; });
}

void QuilletTest::TearDown() {
    SetQuilletLinkFactory({});
    ResetQuilletState();
    ScriptedOperatorTest::TearDown();
}

std::shared_ptr<frmQuilletHost> QuilletTest::SiteControl() {
    auto f = forms::NewInstance<frmQuilletHost>();
    f->Load();
    return f;
}

// The base's SetUp installs the TestLink factory, so this one must be set after it. The peer runs
// in another process, which a virtual clock here would not drive.
void LinkedQuilletTest::SetUp() {
    QuilletTest::SetUp();
    forms::clock::SetVirtual(false);
    SetQuilletLinkFactory([this] {
        auto made = std::make_shared<CControlLink>();
        links.push_back(made);
        return made;
    });
}

void LinkedQuilletTest::TearDown() {
    SetQuilletLinkFactory({});
    // The links are stopped before the base's TearDown, while the root they were opened in is
    // still set up.
    for (auto& made : links) made->Disconnect();
    links.clear();
    QuilletTest::TearDown();
}

} // namespace vx::quillet::testing
