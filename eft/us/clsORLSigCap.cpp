// clsORLSigCap.cpp - the signature pad driver, its one-poll state machine
// and the add-in's pad script.
#include "eft/us/clsORLSigCap.h"

#include "eft/data/StoreSetup.h"

#include "eft/EftModule.h"
#include "eft/data/modSessionStartup.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsLog.h"
#include "eft/us/USExchangeShared.h"
#include "pad/PadBridge.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/files/File.h"
#include "platform/files/FileSystemObject.h"
#include "platform/files/VbFileStatements.h"
#include "platform/forms/MessageQueue.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

using com::ArgType;
using com::ByVal;
using vb::Variant;

com::ClassInfo Describe() {
    return com::DescribeClass<clsORLSigCap>(EftRegistration(kSigCapProgId, "{21786FE1-66FD-4479-BEE4-529C1115A343}"),
                                            {com::GuidOf("{5C0792B2-EB65-479E-84FD-D0DDC981A5E8}")});
}

// The events_ connection point is constructed with this identifier, so a host's event sink has to
// ask for exactly this one.
const com::Guid kSigCapEvents = com::GuidOf("{C8261C89-580D-451D-97C1-9FDF31897BB0}");

// OpenPort and LoadScript both pass this port and speed, so opening the link and downloading the
// script address the same device settings.
constexpr std::int16_t kPadPort = 1;
constexpr std::int32_t kPadBaud = 38400;
constexpr double kRefusedPin = 710;

// Case is ignored, so the script's "true" matches. Empty or other text counts as false, which
// makes an unset RESET or SAVED read as "not yet".
bool IsTrue(const std::string& text) { return vb::UCase(text) == "TRUE"; }

std::string CurrencyText(vb::Currency value) { return vb::FormatCurrency(Variant(value)); }

} // namespace

VX_EFT_CLASS(Describe);

// The script and the poll hand over through variables. padSignature sets SAVED to "false" before
// the pad reads a signature and to "true" only after SIGPOINTS is filled, so the poll takes
// neither an earlier nor a half-read one. After a swipe the script itself branches on
// SCREENAFTERSWIPE. In padPin and padAuthorising it then waits until the driver sends it to
// another label. A label or variable renamed here must be renamed in the driver's calls too.
std::string PadScriptText() {
    // A std::string is needed here: the literals before it are joined with +, which does not work
    // between two plain character pointers.
    const std::string name = kPadScriptName;
    return "; The add-in's signature pad script: the till reads and writes the\r\n"
           "; variables below and moves the script between the four labels.\r\n"
           "SCRIPT " + name + "\r\n"
           "TEXT OWNER = \"" + kPadScriptOwner + "\"\r\n"
           "TEXT RESET = \"false\"\r\n"
           "TEXT CASHBACK = \"\"\r\n"
           "TEXT AMOUNT = \"\"\r\n"
           "TEXT SCREENAFTERSWIPE = \"SHOWSIGNATURE\"\r\n"
           "TEXT ACCOUNT, EXPDATE, FIRSTNAME, LASTNAME, TRACK1, TRACK2, TRACK3 = \"\"\r\n"
           "TEXT PIN = \"\"\r\n"
           "TEXT SAVED = \"false\"\r\n"
           "TEXT SIGPOINTS = \"\"\r\n"
           "LABEL " + name + "\r\n"
           "  GOTO padStart\r\n"
           "LABEL padStart\r\n"
           "  CLEAR\r\n"
           "  SHOW 10, 20, \"Welcome\"\r\n"
           "  WAIT\r\n"
           "LABEL padSwipe\r\n"
           "  CLEAR\r\n"
           "  SHOW 10, 10, \"Amount \" + AMOUNT\r\n"
           "  SHOW 10, 30, \"Cash back \" + CASHBACK\r\n"
           "  SHOW 10, 50, \"Please swipe your card\"\r\n"
           "  READCARD ACCOUNT, EXPDATE, FIRSTNAME, LASTNAME, TRACK1, TRACK2, TRACK3\r\n"
           "  IF SCREENAFTERSWIPE = \"SHOWPINPAD\" GOTO padPin\r\n"
           "  GOTO padSignature\r\n"
           "LABEL padPin\r\n"
           "  CLEAR\r\n"
           "  SHOW 10, 20, \"Enter your PIN\"\r\n"
           "  READPIN PIN\r\n"
           "  WAIT\r\n"
           "LABEL padSignature\r\n"
           "  CLEAR\r\n"
           "  SAVED = \"false\"\r\n"
           "  SHOW 10, 10, \"Please sign below\"\r\n"
           "  READSIGNATURE SIGPOINTS\r\n"
           "  SAVED = \"true\"\r\n"
           "  WAIT\r\n"
           "LABEL padAuthorising\r\n"
           "  CLEAR\r\n"
           "  SHOW 10, 20, \"Authorising...\"\r\n"
           "  WAIT\r\n"
           "ON CANCEL\r\n"
           "  RESET = \"true\"\r\n"
           "  GOTO padStart\r\n";
}

void InstallPadScript() {
    const int file = files::FreeFile();
    files::Open(AppPathFile(kPadScriptFile), files::OpenMode::Output, file);
    files::Print(file, PadScriptText(), false);
    files::Close(file);
}

VX_STORE_SETUP_FILE(InstallPadScript);

// events_ gets the event table along with its identifier, because Raise fires events by name.
clsORLSigCap::clsORLSigCap()
    : pad_(com::CreateObject(com::GuidOf(pad::bridge::kClassId), com::GuidOf(pad::bridge::kInterfaceId))),
      events_(kSigCapEvents, &EventMembers()) {}

clsORLSigCap::~clsORLSigCap() = default;

// `in` is taken by value so that the by-reference answer can be appended without touching the
// caller's list. The answer starts as False, so a member that leaves it alone reads as a refusal.
bool clsORLSigCap::Pad(const char* name, std::vector<Variant> in) {
    Variant answer(false);
    in.push_back(Variant::ByRef(answer));
    com::InvokeByName(pad_, name, vb::InvokeKind::Method, in);
    return vb::CBool(answer);
}

// The pad's own True or False is dropped. The text starts empty, so a variable the pad does not
// fill comes back as "", which the callers treat as "nothing entered yet".
std::string clsORLSigCap::GetText(const char* variable) {
    Variant text{std::string()};
    Pad("GetTextVar", {Variant(variable), Variant::ByRef(text)});
    return vb::CStr(text);
}

void clsORLSigCap::SetText(const char* variable, const std::string& text) {
    Pad("SetTextVar", {Variant(variable), Variant(text)});
}

void clsORLSigCap::GotoLabel(const char* label) { Pad("GotoLabel", {Variant(label)}); }

// The name must be one of those in EventMembers.
void clsORLSigCap::Raise(const char* event) { events_.Fire(event, {}); }

// The status returns to 0 even when the port did not open, so the next poll begins a new
// transaction at the swipe screen.
bool clsORLSigCap::OpenPort() {
    const bool opened = Pad("OpenPort", {Variant(kPadPort), Variant(kPadBaud)});
    status_ = 0;
    return opened;
}

bool clsORLSigCap::VerifySript() { return vb::UCase(GetText("OWNER")) == vb::UCase(kPadScriptOwner); }

// Called directly rather than through Pad, because this member is given no trailing answer
// argument.
void clsORLSigCap::ClosePort() {
    std::vector<Variant> none;
    com::InvokeByName(pad_, "ClosePort", vb::InvokeKind::Method, none);
}

// The interface's member is spelt "PadIsConnect"; the longer name is only the driver's own.
bool clsORLSigCap::PadIsConnected() { return Pad("PadIsConnect", {}); }

// Takes at most one step per call. A debit card runs through status 0, 2, 3 and 5 and a credit
// card through 0, 2 and 4, where it stays until the host sets ORLStatus. True means only that the
// pad is present and not reset, also while the customer has done nothing. After False the status
// is left as it was.
bool clsORLSigCap::CheckVariableStatus() {
    // Handlers run by these messages may change this object, so the status is looked at only
    // afterwards.
    forms::DoEvents();
    if (!PadIsConnected()) {
        msgResponse("Could not connect to signature capture device.\r\nTransaction will be reset.", 0);
        Raise("Reset");
        return false;
    }
    if (IsTrue(GetText("RESET"))) {
        Raise("Reset");
        return false;
    }
    switch (status_) {
    case 0:
        // Clears the flag of the previous transaction before a new one starts.
        finished_ = false;
        currentScreen_ = "Swipe Card";
        status_ = 2;
        // Both amounts must be written before the jump, since padSwipe draws them once on entry
        // and then waits for the card.
        SetText("CASHBACK", CurrencyText(cashBack_));
        SetText("AMOUNT", CurrencyText(amount_));
        GotoLabel("padSwipe");
        break;
    case 2:
        if (ReadCardData()) {
            // The pad has already moved on by SCREENAFTERSWIPE. Both sides agree because
            // SetCardType sets cardType_ and that variable together.
            if (cardType_ != 0) {
                currentScreen_ = "Enter Pin";
                status_ = 3;
            } else {
                currentScreen_ = "Enter Signature";
                status_ = 4;
            }
            // Raised after status and screen are set, so a handler sees the new state and its own
            // change to ORLStatus is not overwritten.
            Raise("CardSwiped");
        }
        break;
    case 3:
        if (ReadPin()) {
            status_ = 5;
            currentScreen_ = "Processing Request";
            // The script is waiting at the end of padPin and leaves it only by this jump.
            GotoLabel("padAuthorising");
        }
        break;
    case 4:
        if (GetSignature()) {
            currentScreen_ = "Verifying Signature";
            // The status stays 4, so while SAVED is still true another poll captures and raises
            // again. The host moves on by setting ORLStatus.
            Raise("SignatureCaptured");
        }
        break;
    case 5:
        // A debit card was confirmed by its PIN and needs no signature. The status stays 5, so
        // Finished is raised again on each further poll until the host changes it.
        if (cardType_ != 0 || signatureOK_) {
            finished_ = true;
            Raise("Finished");
        }
        break;
    // With another status, such as 1, the poll still checks link and reset but takes no step.
    default:
        break;
    }
    return true;
}

// ACCOUNT decides whether there was a swipe. While it is empty, card_ becomes empty too but the
// other fields keep their earlier values.
bool clsORLSigCap::ReadCardData() {
    card_ = GetText("ACCOUNT");
    if (card_.empty()) return false;
    expiry_ = GetText("EXPDATE");
    firstName_ = GetText("FIRSTNAME");
    lastName_ = GetText("LASTNAME");
    track1_ = GetText("TRACK1");
    track2_ = GetText("TRACK2");
    track3_ = GetText("TRACK3");
    // Emptied once copied, so that a later poll in status 2 waits for a new swipe instead of
    // taking this one again.
    for (const char* variable : {"ACCOUNT", "EXPDATE", "FIRSTNAME", "LASTNAME", "TRACK1", "TRACK2", "TRACK3"}) {
        SetText(variable, "");
    }
    return true;
}

bool clsORLSigCap::ReadPin() {
    pin_ = GetText("PIN");
    if (pin_.empty()) return false;
    // Val compares by number, not by text: "0710" is refused like "710", while "7100" passes.
    if (vb::Val(pin_) == kRefusedPin) {
        msgResponse("Invalid Pin detected. Please check if the device has been configured correctly", 0);
        // Without this the next poll would find the same entry and show the message again. pin_
        // itself keeps the refused text until the next read.
        SetText("PIN", "");
        return false;
    }
    return true;
}

// The data is cleared and the file name set before SAVED is tested, so after False SignatureData
// is empty while Signature already names the path. True tells that the pad had stored a signature,
// not that the bitmap was written.
bool clsORLSigCap::GetSignature() {
    signatureData_.clear();
    signatureFile_ = AppPathFile(kSignatureFile);
    if (!IsTrue(GetText("SAVED"))) return false;
    signatureData_ = GetText("SIGPOINTS");
    bool force = false;
    std::string path = signatureFile_;
    // Without a session log object, a temporary one does the deletion.
    if (gobjLog) {
        // The old bitmap goes first, so that a failed save does not leave an earlier customer's
        // signature under this name.
        gobjLog->DeleteFile(path, force);
    } else {
        vb::MakeObject<clsLog>()->DeleteFile(path, force);
    }
    SaveSigAs(signatureData_, signatureFile_);
    const auto fso = vb::MakeObject<files::FileSystemObject>();
    if (fso->FileExists(signatureFile_)) {
        const auto file = fso->GetFile(signatureFile_);
        // Adds the hidden flag to the attributes the file already has; assigning Hidden alone
        // would drop the others.
        file->Attributes(file->Attributes() | files::Hidden);
    }
    return true;
}

// Moves only the script; the driver's status is unchanged.
void clsORLSigCap::GotoStart() { GotoLabel("padStart"); }

// Must be set before the card is swiped, because the script reads the variable right after the
// swipe. Any type other than 0 asks for a PIN.
void clsORLSigCap::SetCardType(std::int32_t type) {
    cardType_ = type;
    SetText("SCREENAFTERSWIPE", type != 0 ? "SHOWPINPAD" : "SHOWSIGNATURE");
}

// Does not touch the status. The flag counts only in a poll with status 5, which for a credit card
// the host has to set through ORLStatus.
void clsORLSigCap::SetSignatureOK(bool accepted) {
    signatureOK_ = accepted;
    GotoLabel("padStart");
}

// Asks for the signature again, not the card: the swipe data is kept, and padSignature resets
// SAVED. The poll made here can already raise events, and its result is not passed on.
bool clsORLSigCap::SwipeCardAgain() {
    status_ = 4;
    GotoLabel("padSignature");
    CheckVariableStatus();
    return false;
}

// Stored under the same name that RunScript starts, so loading has to come first.
bool clsORLSigCap::LoadScript(const std::string& fileName) {
    return Pad("LoadScript", {Variant(kPadPort), Variant(kPadScriptName), Variant(fileName), Variant(kPadBaud)});
}

bool clsORLSigCap::RunScript() { return Pad("RunScript", {Variant(kPadScriptName), Variant(kPadScriptName)}); }

bool clsORLSigCap::SaveSigAs(const std::string& points, const std::string& fileName) {
    return Pad("SaveSigAs", {Variant(points), Variant(fileName)});
}

// Two blanks separate the names. With no first name the last name stands alone; "ANN" with no last
// name gives "ANN" and two trailing blanks.
std::string clsORLSigCap::CustomerName() const {
    return firstName_.empty() ? lastName_ : firstName_ + "  " + lastName_;
}

const com::MemberTable& clsORLSigCap::Members() {
    using S = clsORLSigCap;
    // Turns a string getter into a table handler. The member pointer is captured by value, so the
    // handler stays valid after this function returns.
    const auto text = [](const std::string& (S::*get)() const) {
        return [get](S& s, auto) { return Variant((s.*get)()); };
    };
    // Built once, on the first call, and shared by all instances. Hosts call by these names, so
    // even the spelling "VerifySript" has to stay. Amount has a Let but no Get.
    static const com::MemberTable table =
        com::MemberTableBuilder<S>("clsORLSigCap")
            .Method("OpenPort", {}, [](S& s, auto) { return Variant(s.OpenPort()); })
            .Returns(ArgType::Boolean)
            .Method("VerifySript", {}, [](S& s, auto) { return Variant(s.VerifySript()); })
            .Returns(ArgType::Boolean)
            .Sub("ClosePort", {}, [](S& s, auto) { s.ClosePort(); })
            .Method("PadIsConnected", {}, [](S& s, auto) { return Variant(s.PadIsConnected()); })
            .Returns(ArgType::Boolean)
            .Method("CheckVariableStatus", {}, [](S& s, auto) { return Variant(s.CheckVariableStatus()); })
            .Returns(ArgType::Boolean)
            .Method("GetSignature", {}, [](S& s, auto) { return Variant(s.GetSignature()); })
            .Returns(ArgType::Boolean)
            .Sub("GotoStart", {}, [](S& s, auto) { s.GotoStart(); })
            .Get("CurrentScreen", {}, text(&S::CurrentScreen))
            .Returns(ArgType::String)
            .Get("CardType", {}, [](S& s, auto) { return Variant(s.CardType()); })
            .Returns(ArgType::Long)
            .Let("CashBack", {ByVal(ArgType::Currency)}, [](S& s, auto a) { s.SetCashBack(a[0].GetCurrency()); })
            .Get("CashBack", {}, [](S& s, auto) { return Variant(s.CashBack()); })
            .Returns(ArgType::Currency)
            .Let("CardType", {ByVal(ArgType::Long)}, [](S& s, auto a) { s.SetCardType(a[0].GetLong()); })
            .Let("Amount", {ByVal(ArgType::Currency)}, [](S& s, auto a) { s.SetAmount(a[0].GetCurrency()); })
            .Get("Card", {}, text(&S::Card))
            .Returns(ArgType::String)
            .Get("Track2Data", {}, text(&S::Track2Data))
            .Returns(ArgType::String)
            .Get("ExpiryDate", {}, text(&S::ExpiryDate))
            .Returns(ArgType::String)
            .Get("Signature", {}, text(&S::Signature))
            .Returns(ArgType::String)
            .Get("SignatureData", {}, text(&S::SignatureData))
            .Returns(ArgType::String)
            .Let("SignatureOK", {ByVal(ArgType::Boolean)}, [](S& s, auto a) { s.SetSignatureOK(vb::CBool(a[0])); })
            .Get("ORLStatus", {}, [](S& s, auto) { return Variant(s.ORLStatus()); })
            .Returns(ArgType::Long)
            .Let("ORLStatus", {ByVal(ArgType::Long)}, [](S& s, auto a) { s.SetORLStatus(a[0].GetLong()); })
            .Method("SwipeCardAgain", {}, [](S& s, auto) { return Variant(s.SwipeCardAgain()); })
            .Returns(ArgType::Boolean)
            .Method("LoadScript", {ByVal(ArgType::String)},
                    [](S& s, auto a) { return Variant(s.LoadScript(a[0].GetString())); })
            .Returns(ArgType::Boolean)
            .Method("RunScript", {}, [](S& s, auto) { return Variant(s.RunScript()); })
            .Returns(ArgType::Boolean)
            .Method("SaveSigAs", {ByVal(ArgType::String), ByVal(ArgType::String)},
                    [](S& s, auto a) { return Variant(s.SaveSigAs(a[0].GetString(), a[1].GetString())); })
            .Returns(ArgType::Boolean)
            .Get("PIN", {}, text(&S::PIN))
            .Returns(ArgType::String)
            .Get("Finished", {}, [](S& s, auto) { return Variant(s.Finished()); })
            .Returns(ArgType::Boolean)
            .Get("CustomerName", {}, [](S& s, auto) { return Variant(s.CustomerName()); })
            .Returns(ArgType::String)
            .Build();
    return table;
}

// The handlers are empty because the driver only fires these events. The ids 1 to 4 are fixed
// explicitly, since sinks tell events apart by number.
const com::MemberTable& clsORLSigCap::EventMembers() {
    static const com::MemberTable table = com::MemberTableBuilder<clsORLSigCap>("__clsORLSigCap")
                                              .Sub("Finished", {}, {})
                                              .Id(1)
                                              .Sub("Reset", {}, {})
                                              .Id(2)
                                              .Sub("CardSwiped", {}, {})
                                              .Id(3)
                                              .Sub("SignatureCaptured", {}, {})
                                              .Id(4)
                                              .Build();
    return table;
}

} // namespace vx::eft
