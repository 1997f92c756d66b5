// PosHost.cpp - the host's start-up, moments, own tender path and receipt.
#include "host/PosHost.h"

#include <cctype>
#include <vector>

#include "host/HostReceipt.h"
#include "host/HostRegistry.h"
#include "host/Status.h"
#include "platform/ado/Recordset.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Transcript.h"
#include "platform/opos/OposControls.h"
#include "platform/opos/Spool.h"
#include "platform/vb/Clock.h"
#include "platform/vb/VbError.h"
#include "platform/xml/DOMDocument.h"
#include "platform/xml/DOMNode.h"

namespace vx::host {

using vb::Currency;
using vb::Variant;

namespace {

// The cast to unsigned char matters: toupper is undefined for negative values, which characters
// above 127 have where char is signed.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

vb::Ref<ado::Recordset> Query(HostContext& c, const std::string& sql, const std::vector<ado::DbValue>& params = {}) {
    return c.db->Run(sql, params, nullptr, ado::adCmdText);
}

// A database Null becomes an empty text here and 0 in FieldLong, because converting Null with CStr
// or CLng is an error in VB terms.
std::string FieldText(vb::Ref<ado::Recordset>& rs, const char* name) {
    const Variant v = rs->Field(Variant(name));
    return vb::IsNull(v) ? std::string() : vb::CStr(v);
}

std::int32_t FieldLong(vb::Ref<ado::Recordset>& rs, const char* name) {
    const Variant v = rs->Field(Variant(name));
    return vb::IsNull(v) ? 0 : vb::CLng(v);
}

// Text for an XML element, escaped as the DOM escapes it.
std::string XmlText(const std::string& text) {
    // Quotes are left alone because the result is used as element content, not inside an
    // attribute.
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string Element(const std::string& name, const std::string& value) {
    return "<" + name + ">" + XmlText(value) + "</" + name + ">";
}

// The text of `section/element` below the response's document element.
std::string ResponseValue(const std::string& response, const std::string& section, const std::string& element) {
    // A response that does not parse, or lacks the element, reads as empty text. Callers compare
    // the status with "1", so such a response counts as a refusal.
    auto doc = xml::DOMDocument::Create();
    doc->async(false);
    if (!doc->loadXML(response) || !doc->documentElement()) return {};
    auto node = doc->documentElement()->selectSingleNode(section + "/" + element);
    return node ? node->text() : std::string();
}

} // namespace

// The steps build on each other: the connection comes before the schema, the schema before the
// batch and cashier queries, and the register row before the batch that needs its ID. The hook
// runner takes its product from the member options_, since the parameter has already been moved
// from.
PosHost::PosHost(HostOptions options) : options_(std::move(options)), context_(std::make_shared<HostContext>()),
                                        hooks_(options_.product) {
    HostContext& c = *context_;
    c.product = options_.product;
    c.status = vb::MakeObject<Status>();
    // The add-in creates its own printer controls by ProgID in this process.
    opos::RegisterOposClasses();

    const std::string root = HostRoot(options_.product);
    HostConnectionSettings settings;
    const std::string dbKey = root + "\\Server\\Database";
    // Each connection value missing from the registry keeps the default that
    // HostConnectionSettings starts with. The password does not come from the registry but from
    // the options.
    settings.dataSource = ReadHostValue(dbKey, "Data Source").value_or(settings.dataSource);
    settings.catalog = ReadHostValue(dbKey, "Initial Catalog").value_or(settings.catalog);
    settings.user = ReadHostValue(dbKey, "User ID").value_or(settings.user);
    settings.password = options_.dbPassword;
    c.db = OpenHostDatabase(settings);
    // How long a write waits while another register of the store holds it.
    if (const auto timeout = ReadHostValue(dbKey, "Command Timeout")) {
        char* end = nullptr;
        const long seconds = std::strtol(timeout->c_str(), &end, 10);
        // Accepts whole seconds from 0 to 86400, which is one day. "30" is applied, while "30s",
        // "-1" or an empty text leaves the connection's own timeout in place.
        if (!timeout->empty() && end && *end == '\0' && seconds >= 0 && seconds <= 86400) {
            c.db->SetCommandTimeout(static_cast<std::int32_t>(seconds));
        }
    }
    c.schema = DetectSchema(*c.db);
    CreateTransactionReservations(*c.db);
    const bool vur = c.schema == Schema::Vur2009;
    receiptsFolder_ = ReadHostValue(root + "\\Manager\\Path", "Receipts").value_or("");

    c.registerNumber = RegisterNumberFromRegistry();
    // The registry holds the register's number, while the batch and the card requests need the
    // row's ID. A Number that is missing or not numeric arrives as 0, so start-up then fails
    // unless the table has a register 0.
    auto reg = Query(c, "SELECT * FROM Register WHERE Number = ?", {ado::DbValue(std::int64_t{c.registerNumber})});
    if (reg->EOF()) vb::Raise(5, "vxpos", "register " + std::to_string(c.registerNumber) + " is not in the store's database");
    RegisterInfo info;
    info.id = FieldLong(reg, "ID");
    info.number = FieldLong(reg, "Number");
    info.description = FieldText(reg, "Description");
    info.currentBatchNumber = FieldLong(reg, "CurrentBatchNumber");
    info.pinPadEnabled = FieldLong(reg, "PINPadEnabled") != 0;
    info.printer1 = {FieldText(reg, "Printer1Name"), FieldLong(reg, "Printer1Type"), FieldLong(reg, "Printer1Options")};
    info.printer2 = {FieldText(reg, "Printer2Name"), FieldLong(reg, "Printer2Type"), FieldLong(reg, "Printer2Options")};
    c.registerId = info.id;

    c.batchNumber = OpenBatch(*c.db, c.schema, info.id);

    // The host signs on the cashier with the lowest ID, from the table that the detected schema
    // uses. An empty table leaves the CashierInfo defaults, and start-up goes on.
    CashierInfo cashier;
    if (vur) {
        auto rs = Query(c, "SELECT ID, EmployeeId, FirstName, LastName FROM PosUser ORDER BY ID");
        if (!rs->EOF()) {
            cashier.id = FieldLong(rs, "ID");
            cashier.number = FieldText(rs, "EmployeeId");
            cashier.name = FieldText(rs, "FirstName") + " " + FieldText(rs, "LastName");
        }
    } else {
        auto rs = Query(c, "SELECT ID, Number, Name FROM Cashier ORDER BY ID");
        if (!rs->EOF()) {
            cashier.id = FieldLong(rs, "ID");
            cashier.number = FieldText(rs, "Number");
            cashier.name = FieldText(rs, "Name");
        }
    }
    c.cashierId = cashier.id;
    auto config = Query(c, "SELECT StoreName FROM Configuration");
    const std::string storeName = config->EOF() ? std::string() : FieldText(config, "StoreName");

    auto registerObject = vb::MakeObject<Register>(context_, info, c.batchNumber);
    session_ = vb::MakeObject<Session>(context_, registerObject, vb::MakeObject<Cashier>(cashier), storeName);
    // The callback holds a bare pointer to this host, while the context is shared with the session
    // objects and can outlive it. That is why the destructor clears it first.
    c.afterPost = [this](Transaction& sale) { AfterPost(sale); };
}

PosHost::~PosHost() {
    // The add-in may still hold session objects; they must not call back.
    context_->afterPost = nullptr;
    // A number the last sale took and never posted goes back to the store.
    if (context_->reservedNumber != 0 && context_->db && context_->db->State() == ado::adStateOpen) {
        // An exception leaving a destructor would end the program, so a failed release is dropped
        // and the number is not cleared.
        try {
            ReleaseTransactionNumber(*context_->db, context_->reservedNumber);
            context_->reservedNumber = 0;
        } catch (const vb::VbError&) {
        }
    }
}

void PosHost::Note(const std::string& text) { forms::transcript::Add("host", text); }

// The flag is set before the hooks run, so a second call does nothing, even one made from within a
// start hook or after a hook raised an error.
void PosHost::Start() {
    if (started_) return;
    started_ = true;
    hooks_.Run(kHookStart, session_, false);
}

bool PosHost::TenderStep() { return hooks_.Run(kHookTender, session_, true); }

// Puts the requested amounts on the sale's tender lines, has the card lines authorised, then
// balances and posts. A refused card or a failed post gives False and a note; a tender the store
// does not have raises an error, with the amounts of earlier requests already on their lines.
bool PosHost::HostTender(const std::vector<TenderRequest>& tenders) {
    vb::Ref<Transaction> sale = session_->CurrentTransaction();
    Tenders& lines = sale->GetTenders();
    for (const TenderRequest& request : tenders) {
        vb::Ref<Tender> line;
        char* end = nullptr;
        const long key = std::strtol(request.tender.c_str(), &end, 10);
        // A request made up of digits is tried as a tender key first. If that finds no line, or
        // the request is not a number, the first line whose description matches without regard to
        // case is taken.
        if (!request.tender.empty() && end && *end == '\0') line = lines.ByKey(static_cast<std::int32_t>(key));
        for (const auto& candidate : lines.Lines()) {
            if (!line && Upper(candidate->GetDescriptor()->Kind().description) == Upper(request.tender)) line = candidate;
        }
        if (!line) vb::Raise(5, "vxpos", "no tender \"" + request.tender + "\" in this store");
        // Amounts are added to what the line holds, so two requests of 5.00 and 3.00 for the same
        // tender leave 8.00 on one line.
        line->SetAmountIn(line->AmountIn() + request.amount);
        line->cashBackAmount = line->cashBackAmount + request.cashBack;
    }

    bool cardsOk = true;
    if (options_.cardMode == CardMode::Cav2) {
        // In this mode a single call gets the whole session and answers for all cards together.
        // The other modes send each card line on its own.
        cardsOk = hooks_.CallProcess(kHookTender, "EFT.CAV2Bridge", session_);
    } else {
        for (const auto& line : lines.Lines()) {
            // Lines that need no card check and lines with a zero amount are skipped. A negative
            // amount is not skipped, because XmlLine turns it into a void.
            if (!line->GetDescriptor()->Kind().verifyViaEdc || line->AmountIn() == Currency()) continue;
            const bool ok = options_.cardMode == CardMode::Xml ? XmlLine(*sale, *line) : CardAuthLine(*sale, *line);
            if (!ok) {
                // The refused line is reset and the loop goes on, so later card lines are still
                // sent although the sale will not be posted in this call.
                line->Reset();
                cardsOk = false;
            }
        }
    }
    if (!cardsOk) {
        Note("sale " + std::to_string(sale->Number()) + " not posted: a card line was not authorised");
        return false;
    }
    sale->AutoBalance();
    // The error list may hold entries from earlier sales. Comparing its length before and after
    // Post shows whether this attempt added one: if it grows from 2 to 3, the last entry is the
    // reason, and if it stays at 2 the remaining balance is reported instead.
    const std::size_t refused = context_->postingErrors.size();
    if (!sale->Post()) {
        if (context_->postingErrors.size() > refused) {
            Note("not posted: " + context_->postingErrors.back());
        } else {
            Note("sale " + std::to_string(sale->Number()) + " not posted: balance " + MoneyText(sale->Balance()));
        }
        return false;
    }
    return true;
}

// Authorises one line through EFT.CardAuth, which takes its arguments by reference. The record
// object is passed along and read afterwards for the card details. An error raised anywhere in
// between counts as a refusal and is kept in the hook record, so it does not reach HostTender.
bool PosHost::CardAuthLine(Transaction& sale, Tender& line) {
    (void)sale;
    HookCall call;
    call.type = kHookTender;
    call.progId = "EFT.CardAuth";
    try {
        vb::ObjectRef auth = com::CreateObject("EFT.CardAuth");
        vb::ObjectRef record = com::CreateObject("EFT.OutRecord");
        Variant recordArg(record);
        Variant amount(line.AmountIn());
        Variant cash(line.cashBackAmount);
        Variant manual(false);
        call.answer = vb::CBool(com::Call(auth, "Automatic", Variant::ByRef(amount), Variant::ByRef(recordArg),
                                          Variant::ByRef(cash), Variant::ByRef(manual)));
        if (call.answer) {
            line.accountNumber = vb::CStr(com::Get(record, "Pan"));
            line.accountExpiration = vb::CStr(com::Get(record, "Expiry"));
            line.approvalCode = vb::CStr(com::Get(record, "AuthorisationCode"));
            // Set last, so that an error while reading the record leaves the line not marked as
            // processed.
            line.edcProcessed = true;
        }
    } catch (const vb::VbError& e) {
        call.answer = false;
        call.error = std::to_string(e.Number()) + " " + e.Description();
    }
    // The answer is copied out first because the record is moved away on the next line.
    const bool answer = call.answer;
    hooks_.Record(std::move(call));
    return answer;
}

// The sign of the amount picks the operation: -12.50 is sent to Void as 12.50, and 12.50 to
// Authorize. The section names run opposite to what one expects: the host sends a "...Response"
// section and reads the answer from a "...Request" section, so the two names must not be swapped.
bool PosHost::XmlLine(Transaction& sale, Tender& line) {
    HostContext& c = *context_;
    const Customer* who = sale.GetCustomer();
    const std::string name = who ? (who->Info().firstName + " " + who->Info().lastName) : std::string();
    const bool refund = line.AmountIn() < Currency();
    const std::string section = refund ? "VoidResponse" : "AuthorizeResponse";
    // The line's key goes out as ID, and a sale without a customer sends customer 0 and an empty
    // name.
    std::string request = "<TransInfo><" + section + ">" + Element("ID", std::to_string(line.Key())) +
                          Element("Amount", MoneyText(refund ? -line.AmountIn() : line.AmountIn())) +
                          Element("CashierID", std::to_string(c.cashierId)) +
                          Element("CustomerID", std::to_string(who ? who->Info().id : 0));
    if (!refund) request += Element("CashBack", MoneyText(line.cashBackAmount));
    request += Element("City", "") + Element("CountryOrRegion", "") + Element("Email", "") + Element("FaxNumber", "") +
               Element("LogoId", "0") + Element("Name", name) + Element("PhoneNumber", "") +
               Element("StateOrProvince", "") + Element("StreetAddress1", "") + Element("StreetAddress2", "") +
               Element("ZipOrPostalCode", "") + Element("RegisterID", std::to_string(c.registerId));
    // A void carries the sale's RecallId as its transaction number, where an authorisation carries
    // the cash back amount instead.
    if (refund) request += Element("TransactionNumber", std::to_string(sale.RecallId()));
    request += "</" + section + "></TransInfo>";

    HookCall call;
    call.type = kHookTender;
    call.progId = std::string("EFT.CABridge.") + (refund ? "Void" : "Authorize");
    try {
        vb::ObjectRef bridge = com::CreateObject("EFT.CABridge");
        Variant document(request);
        const std::string response =
            vb::CStr(com::Call(bridge, refund ? "Void" : "Authorize", Variant::ByRef(document)));
        const std::string answerSection = refund ? "VoidRequest" : "AuthorizeRequest";
        // Approval needs a status of exactly "1"; any other text, or none, is a refusal.
        call.answer = ResponseValue(response, answerSection, "Status") == "1";
        if (call.answer) {
            // A void leaves the line's approval code as it was.
            if (!refund) line.approvalCode = ResponseValue(response, answerSection, "SettlementData");
            line.edcProcessed = true;
            // Opens the way for two later steps: AfterPost calls the bridge's receipt hook and
            // EndService sends a settlement. Without one approved XML line both leave the bridge
            // alone.
            xmlUsed_ = true;
        }
    } catch (const vb::VbError& e) {
        call.answer = false;
        call.error = std::to_string(e.Number()) + " " + e.Description();
    }
    const bool answer = call.answer;
    hooks_.Record(std::move(call));
    return answer;
}

// Runs through the context's afterPost callback, once the sale has a number to note. The order is
// fixed: the after-post hooks, the receipt hooks, the bridge's own receipt hook, then the host's
// receipt.
void PosHost::AfterPost(Transaction& sale) {
    posted_.push_back(sale.Number());
    Note("posted transaction " + std::to_string(sale.Number()));
    // A False answer here stops everything that follows, including the receipt hooks, but the sale
    // stays posted. The answers of the later receipt hooks are not looked at.
    const bool afterPostOk = hooks_.Run(kHookAfterPost, session_, false);
    if (!afterPostOk) {
        Note("no host receipt: a type 0 hook answered False");
        return;
    }
    hooks_.Run(kHookReceipt, session_, false);
    if (options_.cardMode == CardMode::Xml && xmlUsed_) {
        // Kept for EndService, which names this transaction in its settlement request.
        lastXmlTransaction_ = sale.Number();
        HookCall call;
        call.type = kHookReceipt;
        call.progId = "EFT.CABridge.PrintReceiptHook";
        // The sale is already posted at this point, so a bridge error is only recorded and the
        // host's receipt is still printed.
        try {
            vb::ObjectRef bridge = com::CreateObject("EFT.CABridge");
            com::Let(bridge, "TransactionNumber", std::to_string(sale.Number()));
            com::Let(bridge, "TransactionTime", vb::CStr(Variant(sale.Time())));
            call.answer = vb::CBool(com::Call(bridge, "PrintReceiptHook"));
        } catch (const vb::VbError& e) {
            call.error = std::to_string(e.Number()) + " " + e.Description();
        }
        hooks_.Record(std::move(call));
    }
    PrintHostReceipt(sale);
}

// Switches the printer on if needed, prints the text, cuts the paper and puts the printer's state
// back. Each reason for not printing ends in a note instead of an error, as the sale itself is
// done.
void PosHost::PrintHostReceipt(Transaction& sale) {
    Printer& printer = *session_->GetRegister().Printer1();
    if (printer.Settings().name.empty() || !printer.PrintEnabled()) {
        Note("no host receipt: printer 1 is not set up to print");
        return;
    }
    // The printer is left as the receipt found it: off when it was off, and
    // free when it was on without the host's claim (the add-in's receipt
    // printing gives the claim up once its copy is out, and the posting
    // screen then claims the same device for the sales receipt).
    // What the receipt does to the device, from its open to its close, goes
    // to the spool in one write, with one check of the file.
    opos::SpoolBatch records;
    // Both states must be read before SetOn, which can change them and is what the code below the
    // printing undoes.
    const bool wasOn = printer.IsOn();
    const bool heldClaim = printer.HoldsClaim();
    if (!printer.SetOn(true)) {
        Note("no host receipt: printer 1 \"" + printer.Settings().name + "\" names no device");
        return;
    }
    const ReceiptFormat format = TillReceiptFormat(receiptsFolder_, TillProgramActivate());
    // A refused format does not stop the receipt; the note gives the reason and the text is built
    // without the format's lines.
    if (!format.refusal.empty()) Note(format.refusal);
    const std::string text = HostReceiptText(session_->GetConfiguration().StoreName(), sale, context_->variables,
                                             format);
    const std::int32_t code = printer.PrintNormal(opos::PTR_S_RECEIPT, text);
    // The paper is cut after a print that answered 0, so a failed one does not cut a partial
    // receipt.
    if (code == 0) printer.CutPaper(100);
    // The state is put back before the print result is examined, so a failed print restores the
    // printer too. A printer that was off is switched off; one that was on without a claim loses
    // the claim it gained here; one that was on and claimed is left alone.
    if (!wasOn) {
        printer.SetOn(false);
    } else if (!heldClaim && printer.HoldsClaim()) {
        printer.ReleaseClaim();
    }
    if (code != 0) {
        Note("no host receipt: printer 1 answered " + std::to_string(code));
        return;
    }
    const std::string file = opos::SpoolPath(printer.Settings().name).string();
    // Each spool file is listed once, however many receipts go to it.
    bool known = false;
    for (const auto& f : printerFiles_) known = known || f == file;
    if (!known) printerFiles_.push_back(file);
    Note("host receipt printed to printers/" + printer.Settings().name + ".spool");
}

// Looks the button up by number and runs its Command as a program, returning that program's
// answer. A missing button or a style other than 7 gives False with a note.
bool PosHost::PressButton(std::int32_t number) {
    auto rs = Query(*context_, "SELECT Style, Command, Caption FROM CustomButtons WHERE Number = ?",
                    {ado::DbValue(std::int64_t{number})});
    if (rs->EOF()) {
        Note("custom button " + std::to_string(number) + " does not exist");
        return false;
    }
    const std::int32_t style = FieldLong(rs, "Style");
    if (style != 7) {
        Note("custom button " + std::to_string(number) + " has style " + std::to_string(style) + ", which is not supported");
        return false;
    }
    // The type -1 belongs to none of the hook moments, which marks the call as coming from a
    // button.
    return hooks_.CallProcess(-1, FieldText(rs, "Command"), session_);
}

// Settles with the bridge first, if any XML line was approved, and then runs the end-of-service
// hooks.
void PosHost::EndService() {
    if (options_.cardMode == CardMode::Xml && xmlUsed_) {
        HostContext& c = *context_;
        const std::string request = "<TransInfo><SettlementRequest>" + Element("CashierID", std::to_string(c.cashierId)) +
                                    Element("CustomerID", "0") +
                                    Element("TransactionNumber", std::to_string(lastXmlTransaction_)) +
                                    Element("RegisterID", std::to_string(c.registerId)) +
                                    "</SettlementRequest></TransInfo>";
        HookCall call;
        call.type = kHookEndOfService;
        call.progId = "EFT.CABridge.Settle";
        // A failed settlement is kept in the hook record and does not keep the end-of-service
        // hooks from running. As with a card line, the answer is True when the status is "1".
        try {
            vb::ObjectRef bridge = com::CreateObject("EFT.CABridge");
            Variant document(request);
            const std::string response = vb::CStr(com::Call(bridge, "Settle", Variant::ByRef(document)));
            call.answer = ResponseValue(response, "SettlementResponse", "Status") == "1";
        } catch (const vb::VbError& e) {
            call.error = std::to_string(e.Number()) + " " + e.Description();
        }
        hooks_.Record(std::move(call));
    }
    hooks_.Run(kHookEndOfService, session_, false);
}

} // namespace vx::host
