// RecordingNeighbours.cpp - the recording popups and provider classes.
#include "eft/data/tests/RecordingNeighbours.h"

#include <cstdio>
#include <map>
#include <span>

#include "eft/EftModule.h"
#include "eft/data/modSessionStartup.h"
#include "eft/shared/OutRecord.h"
#include "eft/shared/ProviderPopup.h"
#include "eft/data/clsAccountHistories.h"
#include "eft/shared/clsTransInfo.h"
#include "platform/vb/Clock.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/LateBinding.h"
#include "platform/com/ClassesRoot.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Form.h"
#include "platform/forms/MessageQueue.h"
#include "platform/net/Winsock.h"
#include "platform/vb/Strings.h"
#include "platform/serial/MSCommControl.h"

namespace vx::eft::testing {
namespace {

using com::ArgType;
using com::ByRef;

// The classes the add-in creates by name. A name's place in the list becomes part of its class id,
// so inserting one in the middle shifts the ids after it. Names that Create does not know fall
// through to CreatorOf.
const char* const kNames[] = {
    "frmAUSPopup",    "frmUKPopup",       "frmSpainPopup",     "frmUSPCChargePopup", "frmUSICVPopup",
    "frmCorvanePopUp", "frmSADrovanPopUP", "frmMPSBPopUp",     "clsVxCCConfig",      "clsPellamExch",
    "clsTrackData",   "clsPCChargeExch",  "clsPCChargeConfig", "clsICVerifyConfig",  "clsICVerifyExch",
    "clsCorvaneExch", "clsCorvaneConfig", "clsSADrovanExch",   "clsSADrovanConfig",  "clsMPSBExch",
    "frmTender",      "frmSettlementAustralia", "frmPellam_PEDCheck", "frmPostTender",
    "frmQuorvelUKPopup",
    "clsReceipt",     "frmMain",          "frmConnection",     "frmLogin",           "frmSplash",
    "clsTenderSettle", "clsMPSBSettlement", "clsModifyReceipt",
    "frmAdministrator", "frmConfigurationLocal", "frmConfigurationGlobal", "frmPCChargeConfiguration",
    "frmICVerifyConfiguration", "frmMerchantDirectories", "frmCorvaneAdmin", "frmSADrovanConfiguration",
    "frmCorvaneConfiguration", "frmPellamConfiguration",
};

// The property names of the card record; TrackData builds one getter and one setter from each.
const char* const kTrackDataFields[] = {"Card", "ExpiryDate", "PIN", "Address", "CVV", "StDate", "IssueNo"};

// The console's windows made in this test, kept alive while registered.
std::vector<std::shared_ptr<forms::Form>>& Windows() {
    static std::vector<std::shared_ptr<forms::Form>> windows;
    return windows;
}

// Objects made so far per class name. The RecordingNeighbours constructor clears it, so numbering
// starts again at 1 for each instance.
std::map<std::string, int>& Counts() {
    static std::map<std::string, int> counts;
    return counts;
}

// Numbers an object and records its birth: the first frmTender gets "frmTender#1" and the event
// "New frmTender#1". A name seen for the first time starts from the map's default of 0.
std::string NextId(const std::string& name) {
    const std::string id = name + "#" + std::to_string(++Counts()[name]);
    RecordingNeighbours::Events().push_back("New " + id);
    return id;
}

class Neighbour : public com::Dispatchable<Neighbour> {
public:
    explicit Neighbour(const std::string& name) : id_(NextId(name)) {}

    // The member table is built on the first call and shared by all objects of the class, so its
    // handlers receive the object as an argument and capture none.
    static const com::MemberTable& Members() {
        static const com::MemberTable table =
            com::MemberTableBuilder<Neighbour>("Neighbour")
                .Method("Load", {},
                        [](Neighbour& n, auto) {
                            RecordingNeighbours::Events().push_back("Load " + n.id_);
                            return vb::Variant(true);
                        })
                .Sub("Print_Rct", {com::ByRef(ArgType::String, "strRct")},
                     [](Neighbour& n, auto a) {
                         RecordingNeighbours::Events().push_back("Print_Rct " + n.id_ + " " + vb::CStr(a[0]));
                     })
                .Build();
        return table;
    }

private:
    std::string id_;
};

// Records its creation and its two command builders.
class ReceiptRenderer : public com::Dispatchable<ReceiptRenderer> {
public:
    // Counts and records in the same form as NextId, so its events can be compared with those of
    // the other doubles.
    ReceiptRenderer() : id_("clsReceipt#" + std::to_string(++Counts()["clsReceipt"])) {
        RecordingNeighbours::Events().push_back("New " + id_);
    }
    static const com::MemberTable& Members() {
        static const com::MemberTable table =
            com::MemberTableBuilder<ReceiptRenderer>("clsReceipt")
                .Method("PrepareReceiptCommands", {},
                        [](ReceiptRenderer& r, auto) {
                            RecordingNeighbours::Events().push_back("PrepareReceiptCommands " + r.id_);
                            return vb::Variant(true);
                        })
                .Method("PrepareReceiptCommandsPOS2009", {},
                        [](ReceiptRenderer& r, auto) {
                            RecordingNeighbours::Events().push_back("PrepareReceiptCommandsPOS2009 " + r.id_);
                            return vb::Variant(true);
                        })
                .Build();
        return table;
    }

private:
    std::string id_;
};

// The card record: text properties only.
class TrackData : public com::Dispatchable<TrackData> {
public:
    // The number appears in the event but is not kept, because no later event of this class needs
    // it.
    TrackData() {
        RecordingNeighbours::Events().push_back("New clsTrackData#" + std::to_string(++Counts()["clsTrackData"]));
    }
    // Public so that TrackDataOf can copy it out for a test.
    std::map<std::string, std::string> values;
    static const com::MemberTable& Members() {
        // Built in a lambda because the members come from a loop over kTrackDataFields instead of
        // one chained expression.
        static const com::MemberTable table = [] {
            com::MemberTableBuilder<TrackData> b("clsTrackData");
            for (const char* field : kTrackDataFields) {
                // A copy per pass, captured by value: the handlers live as long as the static
                // table, long after the loop has ended.
                const std::string name = field;
                // Reading a property that was never set gives an empty string and, through
                // operator[], also leaves an empty entry in values, which TrackDataOf then
                // returns.
                b.Get(name, {}, [name](TrackData& t, auto) { return vb::Variant(t.values[name]); });
                b.Let(name, {com::ByVal(ArgType::String, field)},
                      [name](TrackData& t, auto a) { t.values[name] = vb::CStr(a[0]); });
            }
            return b.Build();
        }();
        return table;
    }
};

// The ICVerify configuration and exchange: the request folder and the two
// switches they share, and Load (recorded).
class ICVerifySettings : public com::Dispatchable<ICVerifySettings> {
public:
    // Serves clsICVerifyConfig and clsICVerifyExch alike; the name passed in keeps their numbering
    // apart. Each object holds its own values, so setting Path on one does not change the other.
    explicit ICVerifySettings(const std::string& name) : id_(NextId(name)) {}
    std::string Path;
    bool IndividualDirectory = false;
    bool ORLScriptInstalled = false;
    static const com::MemberTable& Members() {
        static const com::MemberTable table =
            com::MemberTableBuilder<ICVerifySettings>("ICVerifySettings")
                .Method("Load", {},
                        [](ICVerifySettings& c, auto) {
                            RecordingNeighbours::Events().push_back("Load " + c.id_);
                            return vb::Variant(true);
                        })
                .Property("Path", &ICVerifySettings::Path)
                .Property("IndividualDirectory", &ICVerifySettings::IndividualDirectory)
                .Property("ORLScriptInstalled", &ICVerifySettings::ORLScriptInstalled)
                .Build();
        return table;
    }

private:
    std::string id_;
};

// The UK card configuration: its three fields and Load.
class VxCCConfig : public com::Dispatchable<VxCCConfig> {
public:
    VxCCConfig() : id_("clsVxCCConfig#" + std::to_string(++Counts()["clsVxCCConfig"])) {
        RecordingNeighbours::Events().push_back("New " + id_);
    }
    // The widths follow VB: 16 bits for an Integer, 32 for a Long.
    std::int16_t VxCC = 0;
    std::int16_t IgnoreAddress = 0;
    std::int32_t PostalCodeCaptionIndex = 0;
    static const com::MemberTable& Members() {
        static const com::MemberTable table =
            com::MemberTableBuilder<VxCCConfig>("clsVxCCConfig")
                .Method("Load", {},
                        [](VxCCConfig& c, auto) {
                            RecordingNeighbours::Events().push_back("Load " + c.id_);
                            return vb::Variant(true);
                        })
                .Property("VxCC", &VxCCConfig::VxCC)
                .Property("IgnoreAddress", &VxCCConfig::IgnoreAddress)
                .Property("PostalCodeCaptionIndex", &VxCCConfig::PostalCodeCaptionIndex)
                .Build();
        return table;
    }

private:
    std::string id_;
};

// A console window: a plain form that records its moments.
class ConsoleWindow : public forms::Form {
public:
    // Unlike the numbered doubles it records no "New" event, and its other events carry the plain
    // form name, as in "Load frmMain".
    explicit ConsoleWindow(std::string name) : forms::Form(std::move(name)) {}

protected:
    void Form_Load() override { RecordingNeighbours::Events().push_back("Load " + Name()); }
    // Activation is written down as "Show", the moment a test is interested in.
    void Form_Activate() override {
        RecordingNeighbours::Events().push_back("Show " + Name());
    }
    void Form_Unload(int&) override { RecordingNeighbours::Events().push_back("Unload " + Name()); }
};

// Chooses by name, the first match winning: the exact names, then names starting with "frm" that
// do not contain "Pop", which become console windows, and a Neighbour for the rest. The popups in
// kNames do not get here, since Create takes them first.
std::function<vb::ObjectRef()> CreatorOf(const std::string& name) {
    if (name == "clsReceipt") return [] { return vb::ObjectRef(new ReceiptRenderer()); };
    if (name == "clsTrackData") return [] { return vb::ObjectRef(new TrackData()); };
    if (name == "clsVxCCConfig") return [] { return vb::ObjectRef(new VxCCConfig()); };
    if (name == "clsICVerifyConfig" || name == "clsICVerifyExch") {
        return [name] { return vb::ObjectRef(new ICVerifySettings(name)); };
    }
    // rfind with position 0 can match at the start alone, so this is a prefix test. The search for
    // "Pop" is case-sensitive and covers both the Popup and the PopUp spelling.
    if (name.rfind("frm", 0) == 0 && name.find("Pop") == std::string::npos) {
        return [name] {
            auto window = std::make_shared<ConsoleWindow>(name);
            window->Initialize();
            // The list holds the owning pointer. The caller gets just the dispatch object, so
            // without this entry the window would be destroyed when the lambda returns.
            Windows().push_back(window);
            return forms::DispatchOf(*window);
        };
    }
    return [name] { return vb::ObjectRef(new Neighbour(name)); };
}


void Record(const std::string& event) { RecordingNeighbours::Events().push_back(event); }

// A screen shown modally by the add-in: records the show and closes itself
// from its own loop, as a cashier finishing the screen would.
class RecordingScreen : public forms::Form {
public:
    // Numbered, unlike ConsoleWindow, so that two showings of one form through separate objects
    // can be told apart.
    explicit RecordingScreen(const std::string& name) : forms::Form(name), id_(NextId(name)) {}

protected:
    void Form_Activate() override {
        // Served once the show's own loop runs, where a modal show is seen.
        Queue().Post([this] {
            // Gives events such as "Show frmTender#1 modal". Hide then ends the modal loop and
            // lets the add-in's call return; without it a modal show would wait for a user.
            Record("Show " + id_ + (IsModal() ? " modal" : " modeless"));
            Hide();
        });
    }
    // Hide leaves the form loaded, so this comes later, when the add-in unloads the form or the
    // RecordingNeighbours destructor does.
    void Form_Unload(int&) override { Record("Unload " + id_); }

private:
    std::string id_;
};

// Keeps the screens alive: the handler posted by Form_Activate holds a bare pointer to its screen.
std::vector<std::shared_ptr<forms::Form>>& Screens() {
    static std::vector<std::shared_ptr<forms::Form>> screens;
    return screens;
}

// Initialises the screen and stores it in Screens before giving out its dispatch object, which is
// what the add-in works with.
vb::ObjectRef NewScreen(const std::string& name) {
    auto screen = std::make_shared<RecordingScreen>(name);
    screen->Initialize();
    Screens().push_back(screen);
    return forms::DispatchOf(*screen);
}

// The PIN-entry-device check form: one request over a real TCP client.
class PedCheck : public com::Dispatchable<PedCheck>, public net::WinsockEvents {
public:
    PedCheck() : id_(NextId("frmPellam_PEDCheck")) {}
    // The events are detached before the close, so that the socket cannot call back into an object
    // that is being destroyed.
    ~PedCheck() override {
        if (sock_) {
            sock_->SetEvents(nullptr);
            sock_->Close();
        }
    }

    static const com::MemberTable& Members() {
        static const com::MemberTable table = com::MemberTableBuilder<PedCheck>("frmPellam_PEDCheck")
                                                  .Sub("SendPEDRq", {}, [](PedCheck& f, auto) { f.SendPEDRq(); })
                                                  .Build();
        return table;
    }

    // Connects to the address in the local settings and sends one request. It returns without
    // waiting for the reply, which DataArrival takes up when the message queue is next served.
    void SendPEDRq() {
        const std::string host = gLocalSettings.gstrPellamForPCIPAddress;
        const std::int32_t port = vb::CLng(vb::Variant(gLocalSettings.gstrPellamForPCPortNo));
        Record("SendPEDRq " + id_ + " " + host + ":" + std::to_string(port));
        sock_ = vb::MakeObject<net::Winsock>();
        // Set before Connect, so that a failed connection is reported to Error.
        sock_->SetEvents(this);
        sock_->Connect(host, port);
        // Serves the queue while it waits, as the socket's events arrive through it. The wait ends
        // when the connection stands or when Error has set failed_.
        forms::ThreadQueue::Current().PumpUntil(
            [this] { return failed_ || sock_->State() == net::sckConnected; }, "frmPellam_PEDCheck connect");
        // The error has already been recorded, and there is no connection to send on.
        if (failed_) return;
        sock_->SendData("REQINFO,5\r\n");
    }

    void DataArrival(std::int32_t) override {
        const std::string answer = sock_->GetData();
        Record("Answer " + id_ + " " + answer);
        // An answer of up to 5 characters after trimming is recorded and the socket stays open for
        // more. A longer one is taken as the reply: it goes untrimmed into gstrPEDResponse and the
        // connection is closed.
        if (vb::Trim(answer).size() > 5) {
            gstrPEDResponse = answer;
            sock_->Close();
        }
    }
    // Besides recording the number it sets the flag that releases the wait in SendPEDRq.
    void Error(std::int32_t number, const std::string&) override {
        Record("Error " + id_ + " " + std::to_string(number));
        failed_ = true;
    }

private:
    std::string id_;
    vb::Ref<net::Winsock> sock_;
    bool failed_ = false;
};

// The South-African exchange: Status, intRctNo and the scripted abort and
// print answers.
class DrovanExch : public com::Dispatchable<DrovanExch> {
public:
    // The object itself holds little: status and answers come from the shared Drovan script, so a
    // test can steer an exchange that the add-in creates for itself.
    DrovanExch() : id_(NextId("clsSADrovanExch")) {}
    static const com::MemberTable& Members() {
        static const com::MemberTable table =
            com::MemberTableBuilder<DrovanExch>("clsSADrovanExch")
                .Get("Status", {}, [](DrovanExch&, auto) { return vb::Variant(RecordingNeighbours::Drovan().status); })
                .Property("intRctNo", &DrovanExch::intRctNo)
                .Method("DrvAbortTransaction", {},
                        [](DrovanExch& x, auto) {
                            // The transaction number is read from the global at the moment of the
                            // call, so the event shows what the add-in had set by then.
                            Record("DrvAbortTransaction " + x.id_ + " " + std::to_string(glngDrovanTransNo));
                            return vb::Variant(Next(RecordingNeighbours::Drovan().aborts));
                        })
                .Method("DrvPrintData", {},
                        [](DrovanExch& x, auto) {
                            // Also records intRctNo, which lets a test check that the add-in set
                            // it before asking for the print.
                            Record("DrvPrintData " + x.id_ + " " + std::to_string(glngDrovanTransNo) + " " +
                                   std::to_string(x.intRctNo));
                            return vb::Variant(Next(RecordingNeighbours::Drovan().prints));
                        })
                .Build();
        return table;
    }
    std::int16_t intRctNo = 0;

private:
    // Plays the scripted answers in order and says false when they run out: with {true, false}
    // queued the calls give true, false, false and so on. A test that expects success must queue
    // an answer for it.
    static bool Next(std::deque<bool>& answers) {
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::string id_;
};

// The form a popup shows, with the serial controls of the card reader and
// the slip printer.
class RecordingPopupForm : public forms::Form {
public:
    RecordingPopupForm() : forms::Form("frmRecordingPopup") {}
    // Filled in by the owning popup after construction, so that the Unload event carries the
    // popup's number.
    std::string id;
    serial::MSCommControl comMSR{this, "comMSR"};
    serial::MSCommControl comPrinter{this, "comPrinter"};

protected:
    void Form_Unload(int&) override { RecordingNeighbours::Events().push_back("Unload " + id); }
};

// The popup kinds: which entries they offer and whether they carry the
// serial controls.
// The South-African popup also offers ProcessInformation, which plays the
// next scripted load.
enum Offers { kAutomatic = 1, kPreRecorded = 2, kControls = 4, kDrovan = 8 };

// The popup double. Its template argument is a sum of Offers bits: 1 + 2 + 4 = 7 gives Automatic,
// PreRecorded and the serial controls. An instantiation has a member table of its own, so an entry
// that is not offered is really absent from the object.
template <int kOffers>
class RecordingPopup : public com::Dispatchable<RecordingPopup<kOffers>>, public ProviderPopup {
public:
    // id_ is declared before form_ and so is set first; the "New" event is thereby recorded before
    // the form is made.
    explicit RecordingPopup(const std::string& name) : id_(NextId(name)), form_(forms::NewInstance<RecordingPopupForm>()) {
        form_->id = id_;
    }
    // Unloads a form that the add-in left loaded, so its Unload event is still recorded when the
    // last reference to the popup goes.
    ~RecordingPopup() override {
        if (form_->IsLoaded()) forms::Unload(*form_);
    }

    forms::Form& PopupForm() override { return *form_; }

    static const com::MemberTable& Members() {
        static const com::MemberTable table = [] {
            com::MemberTableBuilder<RecordingPopup> b("RecordingPopup");
            // By reference, as the add-in declares them: Answer can put another record into a[1]
            // and the caller sees it. The amount is a[0] and the cash a[2].
            const std::vector<com::Param> params = {ByRef(ArgType::Currency, "cAmount"),
                                                    ByRef(ArgType::Object, "orData"),
                                                    ByRef(ArgType::Currency, "cCash")};
            if (kOffers & kAutomatic)
                b.Method("Automatic", params, [](RecordingPopup& p, auto a) { return p.Answer("Automatic", a); });
            if (kOffers & kPreRecorded)
                b.Method("PreRecorded", params, [](RecordingPopup& p, auto a) { return p.Answer("PreRecorded", a); });
            if (kOffers & kDrovan)
                b.Method("ProcessInformation", {ByRef(ArgType::Currency, "cAmount"), ByRef(ArgType::Currency, "cCash")},
                         [](RecordingPopup& p, auto a) {
                             Record("ProcessInformation " + p.id_ + " " + vb::CStr(a[0]) + " " + vb::CStr(a[1]));
                             auto& script = RecordingNeighbours::Drovan();
                             // With nothing scripted the call fails and the status stays as it
                             // was.
                             if (script.loads.empty()) return vb::Variant(false);
                             // Copied before the pop, which destroys the element. The load's
                             // status goes into the shared script, where DrovanExch reads it, so
                             // the popup and the exchange agree.
                             const auto load = script.loads.front();
                             script.loads.pop_front();
                             script.status = load.status;
                             return vb::Variant(load.answer);
                         });
            if (kOffers & kControls) {
                // The controls belong to the popup's form and are reached through the popup, so
                // form_ has to live as long as they are used.
                b.Get("comMSR", {}, [](RecordingPopup& p, auto) { return vb::Variant(forms::DispatchOf(p.form_->comMSR)); });
                b.Get("comPrinter", {},
                      [](RecordingPopup& p, auto) { return vb::Variant(forms::DispatchOf(p.form_->comPrinter)); });
            }
            return b.Build();
        }();
        return table;
    }

private:
    // Plays one payment. It records the call, settles the answer, adds an account-history row if
    // one is wanted, and then fills the record that the add-in reads afterwards. Automatic and
    // PreRecorded differ here just in the name recorded.
    vb::Variant Answer(const char* entry, std::span<vb::Variant> a) {
        PopupScript& script = RecordingNeighbours::Popup();
        // Loaded first, so there is a form for the add-in or the destructor to unload, as there
        // would be after a real payment.
        form_->Load();
        RecordingNeighbours::Events().push_back(std::string(entry) + " " + id_ + " " + vb::CStr(a[0]) + " " +
                                                vb::CStr(a[2]));
        // Notes the global at the time of the call, which shows the tender the add-in had made
        // current when it opened the popup.
        RecordingNeighbours::PopupTenderIds().push_back(gintCurrentTenderID);
        bool answer = script.answer;
        // Queued answers come first. Once they are used up, script.answer applies again: with
        // answers {false} and answer true, the first call fails and the next succeeds.
        if (!script.answers.empty()) {
            answer = script.answers.front();
            script.answers.pop_front();
        }
        // A refused payment leaves no row, whatever the script says about recording.
        if (answer && script.recordPayment) {
            // The amount comes from a[0] and the cash from a[2]; the empty Currency between them
            // is zero.
            AccountHistories()->Add(0, 0, 0, 0, vb::Now(), script.pan, script.expiry, vb::CCur(a[0]), vb::Currency(),
                                    vb::CCur(a[2]), "", "", "", "", "", "", "", "", "", "", 0, 0, 0, 0, 0, 0, "");
        }
        // Must come before the record is read below, so that the card data goes into the new
        // record. It shows whether the add-in keeps using its old reference after the call.
        if (script.replaceRecord) a[1] = vb::Variant(vb::ObjectRef(vb::MakeObject<OutRecord>()));
        const vb::ObjectRef record = a[1].GetObject();
        // An empty script value leaves the record's field as it stands, so a test can tell "not
        // supplied" from a value written by the popup.
        if (!script.pan.empty()) com::Let(record, "Pan", script.pan);
        if (!script.expiry.empty()) com::Let(record, "Expiry", script.expiry);
        if (!script.authorisationCode.empty()) com::Let(record, "AuthorisationCode", script.authorisationCode);
        // Raises the flag and does not lower it, so resetting it is left to others.
        if (script.setUKPopupUsed) gflagUKPopupUsed = true;
        return vb::Variant(answer);
    }

    std::string id_;
    std::shared_ptr<RecordingPopupForm> form_;
};

// clsTenderSettle and clsMPSBSettlement: the printer properties recorded as
// "Let <id> <name>=<value>", the settlement runs as "<member> <id>".
class RecordingSettlement : public com::Dispatchable<RecordingSettlement> {
public:
    // Serves both settlement names and is also made directly by NewSettlement.
    explicit RecordingSettlement(const std::string& name) : id_(NextId(name)) {}

    static const com::MemberTable& Members() {
        static const com::MemberTable table = [] {
            com::MemberTableBuilder<RecordingSettlement> b("RecordingSettlement");
            // These are offered as setters alone: an assignment is recorded and the value is not
            // kept. The type given makes the binding convert the value before it is written into
            // the event.
            const std::pair<const char*, ArgType> properties[] = {
                {"Printer1Name", ArgType::String},  {"Printer1Type", ArgType::Long},
                {"Printer1Enabled", ArgType::Boolean}, {"Printer2Name", ArgType::String},
                {"Printer2Type", ArgType::Long},    {"Printer2Enabled", ArgType::Boolean},
                {"ParentHandle", ArgType::Long},
            };
            for (const auto& [name, type] : properties) {
                // Copied into the handler because the static table outlives the loop variables.
                const std::string property = name;
                b.Let(name, {com::ByVal(type)}, [property](RecordingSettlement& s, auto a) {
                    Record("Let " + s.id_ + " " + property + "=" + vb::CStr(a[0]));
                });
            }
            // The answer is looked up when the method runs, so a test may change it between two
            // calls.
            b.Method("ProcessBackofficeSettlement", {}, [](RecordingSettlement& s, auto) {
                Record("ProcessBackofficeSettlement " + s.id_);
                return vb::Variant(RecordingNeighbours::Answers().backofficeSettlement);
            });
            b.Method("ProcessBO", {}, [](RecordingSettlement& s, auto) {
                Record("ProcessBO " + s.id_);
                return vb::Variant(RecordingNeighbours::Answers().processBO);
            });
            return b.Build();
        }();
        return table;
    }

private:
    std::string id_;
};

// clsModifyReceipt: ProcessWihoutSession records the bridge record's
// transaction number and time and whether it got a record, as
// "ProcessWihoutSession <id> <number> <time> <record|Nothing>".
class RecordingModifyReceipt : public com::Dispatchable<RecordingModifyReceipt> {
public:
    // The member name ProcessWihoutSession is spelled as the add-in calls it and must stay so,
    // because late binding finds members by their text.
    RecordingModifyReceipt() : id_(NextId("clsModifyReceipt")) {}

    static const com::MemberTable& Members() {
        static const com::MemberTable table =
            com::MemberTableBuilder<RecordingModifyReceipt>("clsModifyReceipt")
                .Method("ProcessWihoutSession", {ByRef(ArgType::Object, "gobjAccountHistory")},
                        [](RecordingModifyReceipt& r, auto a) {
                            std::string info = "Nothing";
                            // Without a bridge record the number and time give way to a single
                            // "Nothing", so the event has one word fewer.
                            if (gobjTransInfo) {
                                info = std::to_string(gobjTransInfo->TransactionNumber) + " " + gobjTransInfo->Time;
                            }
                            // Both conditions are needed: the argument may hold no object at all,
                            // or an object reference that is Nothing.
                            const bool given = vb::IsObject(a[0]) && a[0].GetObject();
                            Record("ProcessWihoutSession " + r.id_ + " " + info + " " + (given ? "record" : "Nothing"));
                            const NeighbourScript& script = RecordingNeighbours::Answers();
                            // Done after the event is recorded, so the event describes the history
                            // that was passed in. The argument is by reference, so the caller
                            // receives the new one.
                            if (script.replaceHistory) a[0] = vb::Variant(vb::ObjectRef(vb::MakeObject<clsAccountHistory>()));
                            return vb::Variant(script.withoutSession);
                        })
                .Build();
        return table;
    }

private:
    std::string id_;
};

// The object a class name creates.
vb::ObjectRef Create(const std::string& name) {
    // Decides which double stands for a class name. The popups must be matched here, because
    // CreatorOf would give them a plain Neighbour without a form.
    if (name == "clsTenderSettle" || name == "clsMPSBSettlement") return vb::ObjectRef(new RecordingSettlement(name));
    if (name == "clsModifyReceipt") return vb::ObjectRef(new RecordingModifyReceipt());
    if (name == "frmAUSPopup" || name == "frmUKPopup" || name == "frmSpainPopup")
        return vb::ObjectRef(new RecordingPopup<kAutomatic | kPreRecorded | kControls>(name));
    // These two offer no PreRecorded entry and no serial controls, so an attempt to use either
    // fails.
    if (name == "frmUSPCChargePopup" || name == "frmUSICVPopup")
        return vb::ObjectRef(new RecordingPopup<kAutomatic>(name));
    if (name == "frmTender" || name == "frmSettlementAustralia" || name == "frmPostTender") return NewScreen(name);
    if (name == "frmPellam_PEDCheck") return vb::ObjectRef(new PedCheck());
    if (name == "clsSADrovanExch") return vb::ObjectRef(new DrovanExch());
    if (name == "frmSADrovanPopUP") return vb::ObjectRef(new RecordingPopup<kAutomatic | kPreRecorded | kDrovan>(name));
    if (name == "frmCorvanePopUp" || name == "frmMPSBPopUp")
        return vb::ObjectRef(new RecordingPopup<kAutomatic | kPreRecorded>(name));
    // No bits set: the popup has a form and a number but offers no members.
    if (name == "frmQuorvelUKPopup") return vb::ObjectRef(new RecordingPopup<0>(name));
    // The first call picks the creator and the second runs it.
    return CreatorOf(name)();
}

} // namespace

// Resets the shared state and registers a double for the names in kNames. Names in missing have
// their registration removed, and those in real keep the one they have; a name in both lists
// counts as missing. Scripts must be set after construction, since it overwrites them.
RecordingNeighbours::RecordingNeighbours(const std::vector<std::string>& missing,
                                         const std::vector<std::string>& real) {
    Events().clear();
    Counts().clear();
    Drovan() = DrovanScript{};
    Popup() = PopupScript{};
    PopupTenderIds().clear();
    Answers() = NeighbourScript{};
    // Advanced for skipped names too, so a class keeps its id whichever names a test leaves out.
    int n = 0;
    for (const char* name : kNames) {
        ++n;
        const auto listed = [name](const std::vector<std::string>& names) {
            return std::find(names.begin(), names.end(), name) != names.end();
        };
        if (listed(missing)) {
            com::ClassesRoot::DeleteTree(std::string("EFT.") + name);
            continue;
        }
        if (listed(real)) continue;
        char clsid[40];
        // The number is padded to the 12 digits of the id's last group: 7 becomes 000000000007.
        // The text has 38 characters and fits the buffer with its end mark.
        std::snprintf(clsid, sizeof clsid, "{6A1D3F52-8C0B-4E27-9B44-%012d}", n);
        com::ClassInfo info{EftRegistration((std::string("EFT.") + name).c_str(), clsid), {}, nullptr, {}};
        const std::string className = name;
        info.create = [className] { return Create(className); };
        // The registrations are held in classes_ and so are tied to the lifetime of this object,
        // which a test has to keep while the add-in creates its classes.
        classes_.push_back(std::make_unique<com::ScopedClass>(std::move(info), kEftModule));
    }
}

// Makes a settlement double without the class registry, for a caller that wants the object itself.
// It is numbered and recorded like the others.
vb::ObjectRef RecordingNeighbours::NewSettlement(const std::string& name) {
    return vb::ObjectRef(new RecordingSettlement(name));
}

// Unloads the forms still loaded before the owning pointers are dropped, so their unload handlers
// run on live objects. The Unload events land in the static list and can be read until the next
// instance clears it.
RecordingNeighbours::~RecordingNeighbours() {
    for (auto& screen : Screens())
        if (screen->IsLoaded()) screen->UnloadForm(forms::vbFormCode);
    Screens().clear();
    for (const auto& window : Windows())
        if (window->IsLoaded()) window->UnloadForm(forms::vbFormCode);
    Windows().clear();
}

// Static, because the doubles are created by class name and have no other way to reach the test's
// script. The same holds for Popup and Answers.
DrovanScript& RecordingNeighbours::Drovan() {
    static DrovanScript script;
    return script;
}

// Returns a copy of the card fields, or an empty map if the object is not a TrackData. Fields that
// were neither set nor read are absent from it.
std::map<std::string, std::string> RecordingNeighbours::TrackDataOf(const vb::ObjectRef& record) {
    std::map<std::string, std::string> out;
    if (auto track = vb::Ref<TrackData>::From(record)) out = track->values;
    return out;
}

// One list for all doubles, in the order things happened, so a test can check the sequence across
// objects.
std::vector<std::string>& RecordingNeighbours::Events() {
    static std::vector<std::string> events;
    return events;
}

// Keeps the order of the events. The prefix is plain text: "Show frmTender#1" also matches an
// event of "frmTender#10", so a trailing space is needed to pin the number.
std::vector<std::string> RecordingNeighbours::EventsStartingWith(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& e : Events())
        if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
}

PopupScript& RecordingNeighbours::Popup() {
    static PopupScript script;
    return script;
}

// One entry per Automatic or PreRecorded call, in call order; ProcessInformation adds none.
std::vector<std::int32_t>& RecordingNeighbours::PopupTenderIds() {
    static std::vector<std::int32_t> ids;
    return ids;
}

NeighbourScript& RecordingNeighbours::Answers() {
    static NeighbourScript script;
    return script;
}

} // namespace vx::eft::testing
