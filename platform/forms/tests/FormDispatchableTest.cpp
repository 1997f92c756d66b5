// The automation face of a form class with members of its own: own members
// first, then the form's members and controls, by name and by dispatch id.
#include "platform/forms/FormDispatchable.h"

#include "platform/com/LateBinding.h"
#include "platform/forms/Controls.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"
#include "platform/vb/VbError.h"

#include <gtest/gtest.h>

namespace vx::forms {
namespace {

using FormDispatchableTest = testing::ScriptedOperatorTest;
using vb::Variant;

class frmGreeting : public Form, public FormDispatchable<frmGreeting> {
public:
    frmGreeting() : Form("frmGreeting") {}

    static const com::MemberTable& Members() {
        // A static local, so the table is built once, at the first call, and shared by all
        // instances.
        static const com::MemberTable table = com::MemberTableBuilder<frmGreeting>("frmGreeting")
                                                  .Method("SetGreeting", &frmGreeting::SetGreeting)
                                                  .Property("Caption", &frmGreeting::ownCaption)
                                                  .Build();
        return table;
    }

    // Writes to a control of the form, so a test can see from the label that the call arrived.
    void SetGreeting(std::string& text) { lblGreeting.Caption(text); }

    // What the table publishes as "Caption". It hides the form's own Caption from late-bound
    // callers, and the two hold different texts so that a test can tell which one answered.
    std::string ownCaption = "own";
    Label lblGreeting{this, "lblGreeting"};
    TextBox txtName{this, "txtName"};

protected:
    void Design() override {
        Caption("Greeting");
        txtName.Text("");
    }
};

vb::ObjectRef MakeGreeting() {
    auto* form = new frmGreeting();
    // The form is put into `ref` before Initialize runs, so it already has an owner if Initialize
    // throws.
    vb::ObjectRef ref(form);
    form->Initialize();
    return ref;
}

TEST_F(FormDispatchableTest, NamesResolveOwnMembersFirstThenTheFormsFace) {
    vb::ObjectRef dialog = MakeGreeting();
    // Gets the C++ object back from the automation reference. `form` is a plain reference, so
    // `dialog` must stay alive as long as it is used.
    frmGreeting& form = *vb::Ref<frmGreeting>::From(dialog);

    struct Row {
        const char* id;
        const char* name;
        bool own;
    };
    // "Caption" exists on both sides and must resolve to the own member. The rows in other letter
    // case show that both sides ignore case.
    const Row rows[] = {
        {"own-method", "SetGreeting", true},
        {"own-method-any-case", "SETGREETING", true},
        {"own-hides-form-member", "Caption", true},
        {"form-member", "Height", false},
        {"control", "txtName", false},
        {"control-any-case", "LBLGREETING", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const std::int32_t id = dialog->GetIDOfName(row.name);
        ASSERT_NE(id, com::DISPID_UNKNOWN);
        // Ids below kFormFaceBase belong to the class's own table. The form's ids are moved up by
        // that base, so the two ranges do not collide, and subtracting it gives the id on the
        // plain form face. The cast to Form& is what selects that plain face.
        EXPECT_EQ(id < kFormFaceBase, row.own);
        if (row.own) EXPECT_EQ(id, frmGreeting::Members().GetIDOfName(row.name));
        else EXPECT_EQ(id - kFormFaceBase, DispatchOf(static_cast<Form&>(form))->GetIDOfName(row.name));
    }
    EXPECT_EQ(dialog->GetIDOfName("NoSuchMember"), com::DISPID_UNKNOWN);
}

TEST_F(FormDispatchableTest, CallsReachTheSideTheirNameCameFrom) {
    vb::ObjectRef dialog = MakeGreeting();
    frmGreeting& form = *vb::Ref<frmGreeting>::From(dialog);

    com::Call(dialog, "SetGreeting", Variant(std::string("Hello")));
    EXPECT_EQ(form.lblGreeting.Caption(), "Hello");
    EXPECT_EQ(vb::CStr(com::GetPath(dialog, "lblGreeting.Caption")), "Hello");

    // The own Caption answers; the form's caption stays reachable in C++.
    EXPECT_EQ(vb::CStr(com::Get(dialog, "Caption")), "own");
    // Assignment follows the same rule as reading: it changes ownCaption and leaves the form's
    // caption at "Greeting".
    com::Let(dialog, "Caption", "changed");
    EXPECT_EQ(form.ownCaption, "changed");
    EXPECT_EQ(form.Caption(), "Greeting");

    // Height is not in the own table, so the call goes on to the form's side and sets the form
    // itself.
    com::Let(dialog, "Height", Variant(std::int32_t{1234}));
    EXPECT_EQ(form.Height(), 1234);
    com::Let(com::Get(dialog, "txtName").GetObject(), "Text", "Ann");
    EXPECT_EQ(form.txtName.Text(), "Ann");

    try {
        // A name that neither the own table nor the form's face knows raises 438. GetIDOfName
        // reports the same case with DISPID_UNKNOWN and does not raise.
        com::Get(dialog, "NoSuchMember");
        ADD_FAILURE() << "no error for an unknown name";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 438);
    }
}

} // namespace
} // namespace vx::forms
