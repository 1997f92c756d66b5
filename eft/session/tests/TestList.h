// TestList.h - a small searchable list control for the translation tests:
// a user control of kind "ctlList" offering the three properties the
// translation walk reads late-bound (`LabelSearch`, `LabelRecords`,
// `GridList`), with its own labels and grid on a surface of its own, so that
// the host form's controls collection does not list them.
#pragma once

#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/Grid.h"
#include "platform/forms/Hosting.h"

#include <memory>

namespace vx::eft::testing {

class TestList : public forms::UserControl {
public:
    TestList(forms::Form* form, std::string name, int index = -1);

    // The constituent controls.
    forms::Label& lblSearch();
    forms::Label& lblRecords();
    forms::Grid& grdList();

    const com::MemberTable* OwnMembers() const override;

private:
    class Surface;
    std::shared_ptr<Surface> surface_;
};

} // namespace vx::eft::testing
