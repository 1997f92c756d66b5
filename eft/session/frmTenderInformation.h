// frmTenderInformation.h - the "Tender Entry" window of the journal viewer:
// one tender entry's card, cheque and identity values with the customer's
// signature, shown and printed as a tender record.
//
// Exports: frmTenderInformation, kSignatureImageFile, SignatureImageFile.
//
// Model. The viewer sets Device, calls ShowTenderDetails with the
// tender-details recordset (on the entry to show) and shows the window
// modally. ShowTenderDetails fills the twelve value labels, runs
// gcmdGetSignature for the entry's transaction and, when a signature row
// comes back, has the signature-pad driver ("EFT.clsORLSigCap") write it as
// "VxImageFile.bmp" in the add-in's folder and shows that file in
// PVPicture1. The file stays there and the next display overwrites it; when
// the driver cannot write it the picture is loaded from the file already
// there, as the original did. Print lays the captions and values out on the
// hidden report control VSPrinter1, reached by the dispatch identifiers its
// vendor documents, and prints on Device.
#pragma once

#include <string>

#include "platform/ado/Recordset.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/PictureControl.h"
#include "platform/forms/ReportControl.h"

namespace vx::eft {

// The name of the signature picture in the add-in's folder.
inline constexpr const char* kSignatureImageFile = "VxImageFile.bmp";

// `folder` with a backslash at its end (added only when missing) and
// "VxImageFile.bmp".
std::string SignatureImageFile(const std::string& folder);

class frmTenderInformation : public forms::Form {
public:
    // The number of captions and values.
    static constexpr int kRows = 12;

    frmTenderInformation();

    forms::Frame fraTender{this, "fraTender"};
    forms::ControlArray<forms::Label> lblTenderCaption{this, "lblTenderCaption", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
    forms::ControlArray<forms::Label> lblTenderDetails{this, "lblTenderDetails", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
    forms::CommandButton cmdOk{this, "cmdOk"};
    forms::CommandButton cmdPrint{this, "cmdPrint"};
    forms::PictureControl PVPicture1{this, "PVPicture1"};
    forms::ReportControl VSPrinter1{this, "VSPrinter1"};

    // The Windows printer Print uses ("" the default printer).
    void Device(std::string strDevice) { mstrDevice_ = std::move(strDevice); }

    // Fills the values from the current row of `rsTender` and shows its
    // signature; `rsTender` then holds the signature recordset. Catches
    // nothing: a Null in a text column (94), a signature driver that cannot
    // be created (429) or a picture file that cannot be read (53, 481)
    // reaches the caller, as does a failure of gcmdGetSignature (91 when it
    // is not prepared).
    void ShowTenderDetails(vb::Ref<ado::Recordset>& rsTender);

protected:
    void Design() override;
    // Translates the captions (91 without the translation object) and
    // hides the report control.
    void Form_Load() override;

private:
    void cmdOk_Click();
    // Prints the tender record; a run-time error shows the error box.
    void cmdPrint_Click();

    std::string mstrDevice_;
};

} // namespace vx::eft
