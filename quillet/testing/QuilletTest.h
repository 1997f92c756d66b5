// QuilletTest.h - a fixture for tests of the `Quillet` control and of the
// forms that host it: a fresh root (regional settings en-US) with the
// control's module registered, the module-wide state reset, and a TestLink
// that every new control takes as its link.
//
// Use: auto f = SiteControl(); then drive f->Control() by DISPID or by name
// (platform/com/LateBinding.h) and read f->fired, the events in the order the
// host form's handlers got them ("InProgress(True)", "StatusEvent").
#pragma once

#include "platform/com/WithEvents.h"
#include "platform/forms/Form.h"
#include "platform/forms/Hosting.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"
#include "quillet/CQuilletCtrl.h"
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

} // namespace vx::quillet::testing
