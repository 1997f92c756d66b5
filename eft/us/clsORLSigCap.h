// clsORLSigCap.h - the add-in's signature pad driver ("EFT.clsORLSigCap"):
// one pad interface object (the pad bridge's ScriptInterfaceUSB, created by
// class identifier with the driver) and the add-in's own pad script, which
// runs on the pad under the name ZAREZUZEDUSCRIPT.
//
// Exports: clsORLSigCap, kSigCapProgId, kPadScriptOwner, kPadScriptName,
// kSignatureFile, PadScriptText, InstallPadScript.
//
// Model. During a card transaction the window calls CheckVariableStatus
// once a tick; each call pumps the pending messages, checks that the pad
// answers and that the script was not reset, and then acts on the driver's
// status: 0 writes the amounts and sends the pad to its swipe screen (2),
// 2 reads the swipe (3 for a debit card, 4 for a credit card), 3 reads the
// PIN (5), 4 fetches a stored signature as a bitmap, 5 finishes a debit
// card or an accepted signature. The events Finished, Reset, CardSwiped and
// SignatureCaptured (in that declaration order, no arguments) are raised
// inside the poll. The script's variables are the contract with the pad:
// OWNER, RESET, CASHBACK, AMOUNT, SCREENAFTERSWIPE, ACCOUNT, EXPDATE,
// FIRSTNAME, LASTNAME, TRACK1-3, PIN, SAVED and SIGPOINTS; its labels
// padStart, padSwipe, padAuthorising and padSignature. A failing call into
// the pad interface raises in the caller; a False answer of GotoLabel or
// SetTextVar changes nothing. Used on the host's GUI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/com/ConnectionPoint.h"
#include "platform/com/MemberTable.h"
#include "platform/vb/Currency.h"
#include "platform/vb/ObjectRef.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

inline constexpr const char* kSigCapProgId = "EFT.clsORLSigCap";
// The word the add-in's pad script stores in OWNER, by which the driver
// knows its own script.
inline constexpr const char* kPadScriptOwner = "ZAREZUZEDU";
// The name the script is downloaded and run under, and its start label.
inline constexpr const char* kPadScriptName = "ZAREZUZEDUSCRIPT";

// The signature bitmap of the last capture, in the add-in's folder.
inline constexpr const char* kSignatureFile = "sigdata.bmp";

// The add-in's pad script file as it is installed.
std::string PadScriptText();
// Writes the pad script file (USExchangeShared.h kPadScriptFile) into the
// add-in's folder, replacing an older one; raises the file errors. The
// add-in's set-up runs it as one of its file steps.
void InstallPadScript();

class clsORLSigCap : public com::Dispatchable<clsORLSigCap>, public com::ConnectionPointContainer {
public:
    // Creates the pad interface object; nothing is opened.
    clsORLSigCap();
    ~clsORLSigCap() override;

    static const com::MemberTable& Members();
    static const com::MemberTable& EventMembers();
    std::vector<com::ConnectionPoint*> ConnectionPoints() override { return {&events_}; }

    // Opens the link on port 1 at 38400 baud, sets the status to 0 and
    // gives the link's answer.
    bool OpenPort();
    // True when OWNER, in capitals, is the owner word.
    bool VerifySript();
    void ClosePort();
    bool PadIsConnected();
    // One poll (see above); False when the pad is lost or was reset.
    bool CheckVariableStatus();
    // Fetches a stored signature into the bitmap "sigdata.bmp" of the
    // add-in's folder (hidden); False unless SAVED holds true.
    bool GetSignature();
    void GotoStart();
    // Status 4, the signature screen, one poll; False.
    bool SwipeCardAgain();
    bool LoadScript(const std::string& fileName);
    bool RunScript();
    bool SaveSigAs(const std::string& points, const std::string& fileName);

    const std::string& CurrentScreen() const { return currentScreen_; }
    std::int32_t CardType() const { return cardType_; }
    // Stores the type and writes SCREENAFTERSWIPE.
    void SetCardType(std::int32_t type);
    vb::Currency CashBack() const { return cashBack_; }
    void SetCashBack(vb::Currency value) { cashBack_ = value; }
    void SetAmount(vb::Currency value) { amount_ = value; }
    const std::string& Card() const { return card_; }
    const std::string& Track2Data() const { return track2_; }
    const std::string& ExpiryDate() const { return expiry_; }
    const std::string& Signature() const { return signatureFile_; }
    const std::string& SignatureData() const { return signatureData_; }
    // Stores the flag and sends the script to its start screen.
    void SetSignatureOK(bool accepted);
    std::int32_t ORLStatus() const { return status_; }
    void SetORLStatus(std::int32_t status) { status_ = status; }
    const std::string& PIN() const { return pin_; }
    bool Finished() const { return finished_; }
    std::string CustomerName() const;

private:
    // The pad interface's member `name` with `in` and its trailing answer.
    bool Pad(const char* name, std::vector<vb::Variant> in);
    std::string GetText(const char* variable);
    void SetText(const char* variable, const std::string& text);
    void GotoLabel(const char* label);
    bool ReadCardData();
    bool ReadPin();
    void Raise(const char* event);

    vb::ObjectRef pad_;
    std::string currentScreen_ = "Welcome";
    std::int32_t status_ = 0;
    std::int32_t cardType_ = 0;
    vb::Currency amount_;
    vb::Currency cashBack_;
    bool finished_ = false;
    bool signatureOK_ = false;
    std::string card_;
    std::string expiry_;
    std::string track2_;
    std::string track1_;
    std::string track3_;
    std::string firstName_;
    std::string lastName_;
    std::string pin_;
    std::string signatureFile_;
    std::string signatureData_;
    com::SinkList events_;
};

} // namespace vx::eft
