// TestList.cpp - the translation tests' searchable list control.
#include "eft/session/tests/TestList.h"

#include "platform/forms/Dispatch.h"

namespace vx::eft::testing {

// Holds the list control's two labels and grid on a separate form, which the TestList constructor
// creates and surface_ keeps alive. Code with the C++ type reaches them through the three
// accessors; late-bound callers go through the table from OwnMembers, which calls the same
// accessors.
class TestList::Surface : public forms::Form {
public:
    Surface() : forms::Form("ctlListSurface") {}
    forms::Label lblSearch{this, "lblSearch"};
    forms::Label lblRecords{this, "lblRecords"};
    forms::Grid grdList{this, "grdList"};
};

TestList::TestList(forms::Form* form, std::string name, int index)
    : forms::UserControl(form, std::move(name), "ctlList", index), surface_(forms::NewInstance<Surface>()) {}

forms::Label& TestList::lblSearch() { return surface_->lblSearch; }
forms::Label& TestList::lblRecords() { return surface_->lblRecords; }
forms::Grid& TestList::grdList() { return surface_->grdList; }

// One static table serves all instances: each getter receives the control it is called on and
// casts it with As<TestList>, so nothing about a single control may be captured here. The shared
// control members are added to the same builder before Build.
const com::MemberTable* TestList::OwnMembers() const {
    using forms::ControlObject;
    static const com::MemberTable table = [] {
        com::MemberTableBuilder<ControlObject> b("ctlList");
        b.Get("LabelSearch", {}, [](ControlObject& o, auto) {
            return vb::Variant(forms::DispatchOf(o.As<TestList>().lblSearch()));
        });
        b.Get("LabelRecords", {}, [](ControlObject& o, auto) {
            return vb::Variant(forms::DispatchOf(o.As<TestList>().lblRecords()));
        });
        b.Get("GridList", {}, [](ControlObject& o, auto) {
            return vb::Variant(forms::DispatchOf(o.As<TestList>().grdList()));
        });
        forms::AddControlMembers(b, false);
        return b.Build();
    }();
    return &table;
}

} // namespace vx::eft::testing
