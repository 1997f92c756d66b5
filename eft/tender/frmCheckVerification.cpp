// frmCheckVerification.cpp - the check verification dialog's design, its
// automation face, the field checks and verdict of OK, Cancel, the host
// verification by version and the birth-date check.
#include "eft/tender/frmCheckVerification.h"

#include "eft/EftModule.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/data/modSessionStartup.h"
#include "eft/tender/TenderState.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

// The boxes by their place in txtChkDetails.
constexpr int kTransit = 0;
constexpr int kAccount = 1;
constexpr int kCheckNumber = 2;
constexpr int kLicence = 3;
constexpr int kState = 4;
// The label of box i is Label1(i + 2), because the first two labels belong to the tender and
// amount rows; the birth date's label is therefore Label1(7).
constexpr int kBirthDate = 5;

const char* const kInvalidNumber = "Invalid Number. Please ReEnter";

com::ClassInfo DescribeCheckVerification() {
    return DescribeForm<frmCheckVerification>(kCheckVerificationProgId, "{aa081f3a-0cab-466a-b9fa-977cb3ffaaf8}");
}

VX_EFT_CLASS(DescribeCheckVerification);

// The month must already be 1 to 12, as it indexes the table directly. February has 29 days in
// 2000 and 2024 but 28 in 1900 and 2023.
int DaysIn(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

} // namespace

bool BirthDateValid(const std::string& text, vb::Date today) {
    const std::string s = vb::Trim(text);
    if (s.empty()) return true;
    if (s.size() < 5 || s.size() > 6) return false;
    // Only the day may lack its leading zero, so five characters give one to the day: 10285 is day
    // 1, month 02, year 85.
    const std::string day = s.size() == 5 ? vb::Left(s, 1) : vb::Left(s, 2);
    const std::string month = s.size() == 5 ? vb::Mid(s, 2, 2) : vb::Mid(s, 3, 2);
    const std::string year = vb::Right(s, 2);
    // Val reads a leading number and gives 0 when there is none, so letters end up in the zero
    // test below.
    const double d = vb::Val(day), m = vb::Val(month), y = vb::Val(year);
    if (d == 0 || m == 0 || y == 0) return false;
    if (m < 1 || m > 12 || d < 1 || y < 0) return false;
    const int dd = static_cast<int>(d), mm = static_cast<int>(m), yy = static_cast<int>(y);
    // Val also accepts fractions: a year typed as ".5" passes the range tests above and is turned
    // away here.
    if (dd != d || mm != m || yy != y) return false;
    // A birth date lies in the past: the century is today's, or the one
    // before when that would put the date after today.
    const int thisYear = vb::Year(today), thisMonth = vb::Month(today), thisDay = vb::Day(today);
    // With today 15 March 2024, 150324 stays in 2024, while 160324 would lie one day ahead and so
    // becomes 1924.
    int fullYear = thisYear / 100 * 100 + yy;
    const bool afterToday = fullYear > thisYear || (fullYear == thisYear && (mm > thisMonth || (mm == thisMonth && dd > thisDay)));
    if (afterToday) fullYear -= 100;
    // The day's upper limit comes last because February needs the full year: 290224 passes and
    // 290223 does not. The month was limited to 1 to 12 above, as DaysIn requires.
    return dd <= DaysIn(fullYear, mm);
}

frmCheckVerification::frmCheckVerification() : forms::Form("frmCheckVerification") {}

const com::MemberTable& frmCheckVerification::Members() {
    static const com::MemberTable table = com::MemberTableBuilder<frmCheckVerification>("frmCheckVerification")
                                              .Method("SetData", &frmCheckVerification::SetData)
                                              .Build();
    return table;
}

void frmCheckVerification::Design() {
    Caption("Check Verification");
    Width(4785);
    Height(4140);
    struct Field {
        const char* caption;
        int maxLength;
    };
    // The rows must stay in the order of the box constants, since the loop below uses one index
    // for caption, label and box. The birth date's limit of 6 matches the longest form
    // BirthDateValid takes.
    static const Field fields[6] = {{"&Transit number:", 25}, {"&Account Number:", 25}, {"C&heck number", 25},
                                    {"Driver's &License:", 25}, {"&State:", 10}, {"&Birth date (ddmmyy):", 6}};
    Label1[0].Caption("Tender:");
    Label1[0].Move(120, 120, 1695, 255);
    lblTender.Move(1920, 120, 2655, 255);
    Label1[1].Caption("Amount:");
    Label1[1].Move(120, 420, 1695, 255);
    lblAmount.Move(1920, 420, 2655, 255);
    for (int i = 0; i < 6; ++i) {
        // Rows are 390 apart: the last box starts at 2730 and ends at 3045, just above the buttons
        // at 3180.
        const int top = 780 + i * 390;
        Label1[i + 2].Caption(fields[i].caption);
        Label1[i + 2].Move(120, top + 60, 1695, 255);
        txtChkDetails[i].Text("");
        txtChkDetails[i].MaxLength(fields[i].maxLength);
        txtChkDetails[i].Move(1920, top, 2655, 315);
    }
    // The birth date is asked for on newer hosts only (Form_Load).
    Label1[7].Visible(false);
    txtChkDetails[kBirthDate].Visible(false);
    DTPicker1.Visible(false);
    cmdOK.Caption("&OK");
    cmdOK.Move(2220, 3180, 1095, 375);
    cmdCancel.Caption("&Cancel");
    cmdCancel.Move(3480, 3180, 1095, 375);
    // Cancel can be pressed while a box refuses to be left.
    cmdCancel.CausesValidation(false);

    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    // Only the birth date is checked when its box is left; the other boxes wait for OK.
    txtChkDetails[kBirthDate].Validate = [this](int Index, int& Cancel) { txtChkDetails_Validate(Index, Cancel); };
}

void frmCheckVerification::Form_Load() {
    if (NewerHost()) {
        Label1[7].Visible(true);
        txtChkDetails[kBirthDate].Visible(true);
    }
}

void frmCheckVerification::SetData(std::int16_t& intMode, std::string& strTender, vb::Currency& curAmount) {
    // Kept for cmdOK_Click, which chooses by it whether the host is asked at all.
    mintMode = intMode;
    lblTender.Caption(strTender);
    lblAmount.Caption(vb::FormatCurrency(vb::Variant(curAmount)));
}

void frmCheckVerification::cmdOK_Click() {
    try {
        // Only the account number must be a number; the other fields take
        // any characters.
        const std::string account = txtChkDetails[kAccount].Text();
        // The account box is tested first and on its own, so it gets the focus even when boxes
        // above it are empty too.
        if (account.empty() || !vb::IsNumeric(vb::Variant(account))) {
            msgResponse(kInvalidNumber, 0);
            txtChkDetails[kAccount].SetFocus();
            return;
        }
        // The birth date is left out because it is optional and hidden on older hosts. The first
        // empty box gets the focus and the dialog stays open with nothing written to the tender.
        for (int box : {kTransit, kCheckNumber, kLicence, kState}) {
            if (txtChkDetails[box].Text().empty()) {
                msgResponse(kInvalidNumber, 0);
                txtChkDetails[box].SetFocus();
                return;
            }
        }
        // Starts as refused, so a kind other than 0, 1 or 2 falls through to Refuse without a host
        // call.
        bool accepted = false;
        if (mintMode == 0) {
            accepted = true;
        } else if (mintMode == 1 || mintMode == 2) {
            accepted = Validate();
        }
        if (accepted) {
            // The number reaches the tender only after the verdict, so a caller does not find a
            // fresh number for a cheque that was refused.
            com::Let(gobjTender, "AccountNumber", vb::Trim(account));
        } else {
            Refuse();
        }
        // Accepted and refused cheques both close the dialog; only a field error or a raised error
        // keeps it open.
        forms::Unload(*this);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmCheckVerification::cmdCancel_Click() {
    try {
        Refuse();
        forms::Unload(*this);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// Shared by Cancel and a failed verification, so both leave the same result for the tender screen.
// The tender is emptied first; if the host raises there, the boxes keep their text.
void frmCheckVerification::Refuse() {
    com::Let(gobjTender, "AccountNumber", std::string());
    for (int i = 0; i < 6; ++i) txtChkDetails[i].Text("");
}

bool frmCheckVerification::Validate() {
    try {
        auto box = [this](int i) { return vb::Variant(txtChkDetails[i].Text()); };
        if (!NewerHost()) {
            // The arguments are positional and do not follow the order of the boxes on screen:
            // account, licence, state, check number, transit.
            com::Call(gobjTender, "VerifyCheck", box(kAccount), box(kLicence), box(kState), box(kCheckNumber),
                      box(kTransit));
            // The older host leaves its verdict on the tender itself, so it is read back after the
            // call.
            return vb::CLng(com::Get(gobjTender, "ValidationState")) == 11;
        }
        // The same five values in the same order as for VerifyCheck, then an empty text and the
        // birth date.
        com::Call(gobjTender, "ValidateCheckInfo", box(kAccount), box(kLicence), box(kState), box(kCheckNumber),
                  box(kTransit), vb::Variant(std::string()), box(kBirthDate));
        com::Call(gobjTender, "ValidateCheckPositiveNegative");
        // Status is fetched after both host calls, so one test of OK covers their outcome.
        const vb::ObjectRef status = com::Get(gobjSession, "Status").GetObject();
        if (vb::CBool(com::Get(status, "OK"))) return true;
        const std::string reason = vb::CStr(com::Get(status, "Parameter1"));
        const std::string prefix = "Check Verification Failed With Status Code '";
        if (reason.empty()) {
            msgResponse("Check verification failed.", 0);
        } else if (reason == "1") {
            msgResponse(prefix + "Call Manager'", 0);
        } else if (reason == "2") {
            // Codes 1 and 2 are put into words and 3 to 7 are shown as they are: code 4 ends the
            // message with '4'. Another code gives no message but is still a refusal.
            msgResponse(prefix + "Do Not Accept'", 0);
        } else if (reason.size() == 1 && reason[0] >= '3' && reason[0] <= '7') {
            msgResponse(prefix + reason + "'", 0);
        }
        // The reason has been copied and shown by now, so clearing the status loses nothing the
        // cashier needs.
        com::Call(status, "Clear");
        return false;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        // An error here counts as a refusal: cmdOK_Click then empties the account number and
        // closes the dialog, whereas an error raised in cmdOK_Click itself leaves it open.
        return false;
    }
}

void frmCheckVerification::txtChkDetails_Validate(int Index, int& Cancel) {
    try {
        if (Index != kBirthDate || !NewerHost()) return;
        if (!BirthDateValid(txtChkDetails[kBirthDate].Text(), vb::Now())) {
            msgResponse("Please enter a valid Birth Date", 0);
            // Keeps the focus in the box. An empty box gets past this because BirthDateValid
            // allows it, and Cancel stays as it was when an error is caught.
            Cancel = 1;
        }
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

} // namespace vx::eft
