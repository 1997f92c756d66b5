// PosHost.h - the POS host stand-in: it opens the store's database, builds
// the session, and calls the add-in at the host's moments.
//
// Exports: CardMode, HostOptions, TenderRequest, PosHost.
//
// Moments: Start runs the type-7 hooks once per run; TenderStep the type-2
// hooks (the first False means the add-in took or refused the tender);
// inside Transaction.Post, after the rows are stored, the type-0 hooks,
// then the type-1 hooks only when every type 0 answered True, then the host
// receipt on printer 1 (not printed after a type-0 False); EndService the
// type-8 hooks. HostTender is the host's own tender path, with card lines
// going by the card mode: "EFT.CardAuth" Automatic (cardauth), the
// "EFT.CAV2Bridge" hook before Post (cav2), or the "EFT.CABridge" XML
// documents (xml). Everything the host does is added to the UI transcript.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/HookRunner.h"
#include "host/HostContext.h"
#include "host/HostDatabase.h"
#include "host/Session.h"

namespace vx::host {

enum class CardMode { CardAuth, Cav2, Xml };

struct HostOptions {
    Product product = Product::Dozez;
    CardMode cardMode = CardMode::CardAuth;
    std::string dbPassword;  // empty: the store password setting (HostDatabase.h)
};

// One tender of the host's own path: the line is found by its key or its
// tender's description (ignoring case).
struct TenderRequest {
    std::string tender;
    vb::Currency amount;
    vb::Currency cashBack;
};

class PosHost {
public:
    // Opens the store of the open root (registry keys and host.db, as a host
    // installation leaves them; the store's catalogue may be mapped to a
    // database that other registers' roots share) and the register's open
    // batch, opening one when it has none. The value "Command Timeout" of
    // the host's "\Server\Database" key (seconds, 0 for no bound) sets how
    // long a write waits while another register holds the store; 30 without
    // it. Raises vb::VbError when the database cannot be opened or the
    // register of the registry's number is not in it.
    explicit PosHost(HostOptions options = {});
    ~PosHost();
    PosHost(const PosHost&) = delete;
    PosHost& operator=(const PosHost&) = delete;

    const vb::Ref<Session>& GetSession() const { return session_; }
    HostContext& Context() { return *context_; }
    HookRunner& Hooks() { return hooks_; }
    const HostOptions& Options() const { return options_; }
    // The Windows folder of the installed receipt templates.
    const std::string& ReceiptsFolder() const { return receiptsFolder_; }

    // Type 7, once per run (later calls do nothing).
    void Start();
    // Type 2. True when every entry answered True (the host tenders).
    bool TenderStep();
    // Applies `tenders` to the sale in hand, runs its card lines by the card
    // mode, balances and posts. True when the sale was posted. A tender that
    // names no line raises 5.
    bool HostTender(const std::vector<TenderRequest>& tenders);
    // Presses custom button `number`: Style 7 runs its Command as a ProgID
    // through Process(session). False for a missing button or another style
    // (reported as unsupported).
    bool PressButton(std::int32_t number);
    // Type 8, at the end of service (and the XML bridge's settlement).
    void EndService();

    // Transaction numbers posted in this run, in order.
    const std::vector<std::int32_t>& Posted() const { return posted_; }
    // Spool files printers wrote in this run (Windows-independent paths).
    const std::vector<std::string>& PrinterFiles() const { return printerFiles_; }

private:
    void AfterPost(Transaction& sale);
    void PrintHostReceipt(Transaction& sale);
    bool CardAuthLine(Transaction& sale, Tender& line);
    bool XmlLine(Transaction& sale, Tender& line);
    void Note(const std::string& text);

    HostOptions options_;
    std::shared_ptr<HostContext> context_;
    HookRunner hooks_;
    vb::Ref<Session> session_;
    std::string receiptsFolder_;
    bool started_ = false;
    bool xmlUsed_ = false;
    std::int32_t lastXmlTransaction_ = 0;
    std::vector<std::int32_t> posted_;
    std::vector<std::string> printerFiles_;
};

} // namespace vx::host
