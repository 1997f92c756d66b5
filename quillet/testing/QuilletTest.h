// QuilletTest.h - a fixture for tests of the `Quillet` control and of the
// forms that host it: a fresh root (regional settings en-US) with the
// control's module registered, the module-wide state reset, and a TestLink
// that every new control takes as its link.
//
// Use: auto f = SiteControl(); then drive f->Control() by DISPID or by name
// (platform/com/LateBinding.h) and read f->fired, the events in the order the
// host form's handlers got them ("InProgress(True)", "StatusEvent").
#pragma once

#include "platform/com/LateBinding.h"
#include "platform/com/WithEvents.h"
#include "platform/forms/Form.h"
#include "platform/forms/Hosting.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"
#include "quillet/CQuilletCtrl.h"
#include "quillet/ControlLink.h"
#include "quillet/testing/TestLink.h"

#include <memory>
#include <string>
#include <vector>

namespace vx::quillet::testing {

// A form that sites the control by ProgID and records its events.
class frmQuilletHost : public forms::Form {
public:
    frmQuilletHost();
    forms::ActiveXHost ctlQuillet{this, "ctlQuillet", std::string(kQuilletProgId)};
    com::WithEvents events;
    std::vector<std::string> fired;
    // Properties whose values each recorded event line also shows, as they
    // read while the handler runs (" Receipt=ABC").
    std::vector<std::string> recordWith;

    vb::ObjectRef Control() const { return ctlQuillet.ComObject(); }
    CQuilletCtrl& Object() const;

protected:
    void Design() override;
};

class QuilletTest : public forms::testing::ScriptedOperatorTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new host form, loaded, with its control sited.
    std::shared_ptr<frmQuilletHost> SiteControl();

    std::shared_ptr<TestLink> link = std::make_shared<TestLink>();
};

// The same with the real link to a client program in another process: on
// the real clock, every new control taking a CControlLink (kept in `links`,
// newest last). Wait for the peer with PumpUntil (MarlockChild.h), which
// serves the link's window reports.
class LinkedQuilletTest : public QuilletTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::vector<std::shared_ptr<CControlLink>> links;
};

// Either fixture with one host form loaded and its control sited: `f` and
// its control `ctl`, and a property read as text.
template <class Base>
class SitedQuilletTest : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        f = this->SiteControl();
        ctl = f->Control();
    }
    void TearDown() override {
        ctl = vb::ObjectRef();
        f.reset();
        Base::TearDown();
    }
    std::string Text(const std::string& name) { return vb::CStr(com::Get(ctl, name)); }

    std::shared_ptr<frmQuilletHost> f;
    vb::ObjectRef ctl;
};

} // namespace vx::quillet::testing
