// RecordingNeighbours.h - small stand-ins registered under the names of the
// add-in's popups, screens and provider classes ("EFT.frmUKPopup", ...),
// each recording its creation and its calls in one shared list of events, so
// tests see what the start-up, the hooks, the row readers and the card
// authorisation made and called, in order.
//
// The popups follow the provider popup protocol: Automatic and PreRecorded
// (the US popups have no PreRecorded, the Quorvel placeholder neither)
// answer as PopupScript says, with the record by reference; the
// Australian, UK and Spanish popups carry the serial controls "comMSR" and
// "comPrinter" on their form. A popup's form is loaded by its call and
// records its unloading. An approval adds a clsAccountHistory record with
// the amount and cash received to gobjAccountHistories, as the real popups'
// result saving does; each call notes gintCurrentTenderID.
//
// The settlement classes clsTenderSettle and clsMPSBSettlement and the
// print-receipt hook clsModifyReceipt record their property writes and
// calls and answer as NeighbourScript says.
//
// The screens frmTender, frmSettlementAustralia and frmPostTender are real forms: shown
// modally they record it and close themselves. The South-African popup's
// ProcessInformation and its exchange play the scripted DrovanScript. The
// PIN-entry-device check form does what the add-in expects of it over a real
// TCP client: it connects to "PellamForPCIPAddress":"PellamForPCPortNo",
// sends "REQINFO,5" CR LF and stores an answer whose trimmed text is longer
// than five characters in gstrPEDResponse.
// Also: the receipt renderer "EFT.clsReceipt" (records its two command
// builders), the card record "EFT.clsTrackData" (text properties Card,
// ExpiryDate, PIN, Address, CVV, ValidFrom, IssueNumber), the UK card
// configuration "EFT.clsVxCCConfig" (VxCC, IgnoreAddress,
// PostalCodeCaptionIndex, set by the test), the ICVerify configuration and
// exchange "EFT.clsICVerifyConfig" and "EFT.clsICVerifyExch" (Path,
// IndividualDirectory, ORLScriptInstalled, and Load), and the console's windows
// "EFT.frmMain", "EFT.frmConnection", "EFT.frmLogin" and "EFT.frmSplash",
// and the windows the console's menus open ("EFT.frmAdministrator",
// "EFT.frmConfigurationLocal", "EFT.frmConfigurationGlobal",
// "EFT.frmPCChargeConfiguration", "EFT.frmICVerifyConfiguration",
// "EFT.frmMerchantDirectories", "EFT.frmCorvaneAdmin",
// "EFT.frmSADrovanConfiguration", "EFT.frmCorvaneConfiguration",
// "EFT.frmPellamConfiguration"): plain forms of those names that record
// "Load <name>", "Show <name>" (at activation) and "Unload <name>"; a test
// plays the operator on them (a Call step setting gflagConnected or
// gflagLoggedIn, then a Close step).
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/ClassTable.h"
#include "platform/vb/ObjectRef.h"

#include <cstdint>

namespace vx::eft::testing {

// What the South-African stand-ins answer, in call order; an empty queue
// answers False (and leaves Status).
struct DrovanScript {
    struct Load {
        bool answer = true;        // ProcessInformation's success flag
        std::int16_t status = 3;   // the exchange's Status afterwards
    };
    std::deque<Load> loads;
    std::deque<bool> aborts;       // DrvAbortTransaction
    std::deque<bool> prints;       // DrvPrintData
    std::int16_t status = 0;       // Status of every exchange
};

// What every recording popup does when it is called.
struct PopupScript {
    bool answer = true;           // the popup's Boolean answer
    bool replaceRecord = false;   // hands back a new record instead of the caller's
    std::string pan;              // written into the record handed back (when not empty)
    std::string expiry;
    std::string authorisationCode;
    bool setUKPopupUsed = false;  // sets gflagUKPopupUsed before answering
    // Answers of the next calls, in order, before `answer` applies again.
    std::deque<bool> answers;
    bool recordPayment = true;    // an approval adds an account-history record
};

// What the settlement and receipt neighbours answer.
struct NeighbourScript {
    bool backofficeSettlement = true;  // clsTenderSettle.ProcessBackofficeSettlement
    bool processBO = true;             // clsMPSBSettlement.ProcessBO
    bool withoutSession = true;        // clsModifyReceipt.ProcessWihoutSession
    // ProcessWihoutSession leaves a new record in its argument.
    bool replaceHistory = false;
};

class RecordingNeighbours {
public:
    // Registers every neighbour for the life of the object. `missing` names
    // are not creatable at all (their ProgID is taken out of the registry,
    // as for a class the installation lacks); `real` names are left to the
    // add-in's own classes.
    explicit RecordingNeighbours(const std::vector<std::string>& missing = {},
                                 const std::vector<std::string>& real = {});
    ~RecordingNeighbours();

    // "New clsVxCCConfig#1", "Load clsVxCCConfig#1", "Print_Rct
    // clsCorvaneExch#1 <text>", "Automatic frmUKPopup#1 <amount> <cash>",
    // "PreRecorded ...", "Unload frmUKPopup#1", in call order; #n counts
    // the instances of a name.
    static std::vector<std::string>& Events();
    // The events whose text starts with `prefix`.
    static std::vector<std::string> EventsStartingWith(const std::string& prefix);
    // The South-African script (emptied when the neighbours are made).
    static DrovanScript& Drovan();
    // The popups' behaviour; reset by the constructor.
    static PopupScript& Popup();
    // gintCurrentTenderID at each popup call, in call order.
    static std::vector<std::int32_t>& PopupTenderIds();
    // The settlement and receipt neighbours' answers; reset by the
    // constructor.
    static NeighbourScript& Answers();

    // The values a recording card record holds, by property name.
    static std::map<std::string, std::string> TrackDataOf(const vb::ObjectRef& record);
    // A recording settlement object as clsTenderSettle's, its events named
    // after `name`, for a test that registers it under another class.
    static vb::ObjectRef NewSettlement(const std::string& name);

private:
    std::vector<std::unique_ptr<com::ScopedClass>> classes_;
};

} // namespace vx::eft::testing
