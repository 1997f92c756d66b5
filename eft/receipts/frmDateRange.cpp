// frmDateRange.cpp - the journal's date dialog (see frmDateRange.h).
#include "eft/receipts/frmDateRange.h"

#include "eft/EftModule.h"
#include "eft/shared/clsTranslate.h"
#include "eft/shared/SessionObjects.h"
#include "platform/vb/Date.h"
#include "platform/vb/Format.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

// Lets the user pick a start and an end date and leaves the choice as two formatted texts in this
// shared variable. OK fills both texts from the pickers; Cancel leaves them alone and puts the
// pickers back to the dates last assigned through FromDate and ToDate. Both buttons record the
// outcome in mblnCancelled_ and only hide the form.
udtDateRange gudtDateRange;

void ResetDateRange() { gudtDateRange = udtDateRange{}; }

VX_EFT_STATE(ResetDateRange);

namespace {

// Gives the usual error 91 for an object not set, instead of dereferencing an empty reference.
// Loading the form therefore needs gobjTranslate to exist.
clsTranslate& Translator() {
    if (!gobjTranslate) vb::Raise(91);
    return *gobjTranslate;
}

std::string RangeText(const forms::DTPicker& picker) {
    return vb::Format(vb::Variant(vb::Date(picker.Value())), kDateRangeFormat);
}

} // namespace

frmDateRange::frmDateRange() : forms::Form("frmDateRange") {}

void frmDateRange::Design() {
    Width(4500);
    Height(2700);
    Frame1.Caption("Select a range of dates");
    Frame1.Move(120, 120, 4140, 1455);
    Label1.Caption("&Start date:");
    Label1.Move(240, 480, 1215, 255);
    Label1.Container(&Frame1);
    dtpStartDate.Move(1560, 420, 2500, 315);
    dtpStartDate.Container(&Frame1);
    Label2.Caption("&End date:");
    Label2.Move(240, 960, 1215, 255);
    Label2.Container(&Frame1);
    dtpEndDate.Move(1560, 900, 2500, 315);
    dtpEndDate.Container(&Frame1);
    cmdOK.Caption("&OK");
    cmdOK.Move(1800, 1740, 1215, 375);
    cmdOK.Default(true);
    cmdCancel.Caption("&Cancel");
    cmdCancel.Move(3045, 1740, 1215, 375);
    cmdCancel.Cancel(true);
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
}

void frmDateRange::Form_Load() {
    // Fetched first, so a missing translator raises before the flag or the title changes.
    clsTranslate& translate = Translator();
    translate.Translate(*this);
    mblnCancelled_ = false;
    Caption(translate.TranslateString("List Receipts"));
}

vb::Variant frmDateRange::FromDate() { return vb::Variant(vb::Date(dtpStartDate.Value())); }

void frmDateRange::FromDate(const vb::Variant& value) {
    // Kept as text so that Cancel can restore it; an empty text marks that no date was assigned
    // yet.
    mstrStart_ = vb::CStr(value);
    dtpStartDate.Value(vb::CDate(value).Serial());
}

vb::Variant frmDateRange::ToDate() { return vb::Variant(vb::Date(dtpEndDate.Value())); }

void frmDateRange::ToDate(const vb::Variant& value) {
    mstrEnd_ = vb::CStr(value);
    dtpEndDate.Value(vb::CDate(value).Serial());
}

void frmDateRange::cmdOK_Click() {
    // Both ends go through RangeText, so they share one format.
    gudtDateRange.strFrom = RangeText(dtpStartDate);
    gudtDateRange.strTo = RangeText(dtpEndDate);
    mblnCancelled_ = false;
    Hide();
}

void frmDateRange::cmdCancel_Click() {
    // Before the first FromDate and ToDate there is nothing to go back to.
    if (!mstrStart_.empty()) dtpStartDate.Value(vb::CDate(vb::Variant(mstrStart_)).Serial());
    if (!mstrEnd_.empty()) dtpEndDate.Value(vb::CDate(vb::Variant(mstrEnd_)).Serial());
    // Form_Load and OK clear this flag, so it reflects the latest outcome.
    mblnCancelled_ = true;
    Hide();
}

} // namespace vx::eft
