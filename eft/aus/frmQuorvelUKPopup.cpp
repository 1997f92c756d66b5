// frmQuorvelUKPopup.cpp - the placeholder popup of the second UK card company
// and its registration.
#include "eft/aus/frmQuorvelUKPopup.h"

#include "eft/EftModule.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsTranslate.h"
#include "platform/forms/PlainLayout.h"

namespace vx::eft {

namespace {

// Registers the popup under its ProgID and builds it as a plain form with one text input, whose
// captions are translated on load when a translator exists.
com::ClassInfo Describe() {
    return DescribeForm<frmQuorvelUKPopup>(kQuorvelUKPopupProgId, "{3c9e71b2-4f08-4d6a-b15e-8a27d0c4e953}");
}

} // namespace

VX_EFT_CLASS(Describe);

frmQuorvelUKPopup::frmQuorvelUKPopup() : forms::Form("frmQuorvelUKPopup") {}

const com::MemberTable& frmQuorvelUKPopup::Members() {
    // Built once, on the first call, and then shared by all instances; the empty table is
    // intended.
    static const com::MemberTable table = com::MemberTableBuilder<frmQuorvelUKPopup>("frmQuorvelUKPopup").Build();
    return table;
}

void frmQuorvelUKPopup::Design() {
    Caption("Quorvel");
    TDBText1.Text("");
    forms::PlainLayout(*this).Line(TDBText1, 2415, 315).Apply();
}

void frmQuorvelUKPopup::Form_Load() {
    if (gobjTranslate) gobjTranslate->Translate(*this);
}

} // namespace vx::eft
