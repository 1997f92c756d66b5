// modSessionChecks.cpp - the sale checks and session-variable slots (see
// modSessionChecks.h).
#include "eft/session/modSessionChecks.h"

#include "eft/EftModule.h"
#include "eft/data/modSessionSettings.h"
#include "eft/session/clsTenderDetails.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/data/modSessionStartup.h"
#include "platform/com/Enumerator.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"

#include <functional>
#include <string>

namespace vx::eft {

std::array<std::int32_t, 5> gintSessionVariables{};
bool gflagTerminalOffline = false;
vb::Currency gcurrAmount;
vb::Currency gcurrCash;
std::int16_t gintAmountsWorkedOut = 0;
enmState m_State = PreConnect;

namespace {

using vb::Variant;

constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";
constexpr const char* kSessionVariablesKey = "SOFTWARE\\Zarezuzedu\\Session Variables";
constexpr const char* kDozezRoot = "SOFTWARE\\Microsoft\\Retail Management System\\Dozez Ezezezedud";
constexpr const char* kQuickSellRoot = "SOFTWARE\\Sales Management Systems\\QuickSell Commerce";
constexpr const char* kTenderHook = "EFT.clsShowTender";
constexpr const char* kSessionVariableMark = "Vx Zuvevo Vazodo";

clsRegistry& Registry() {
    if (!gobjRegistry) gobjRegistry = vb::MakeObject<clsRegistry>();
    return *gobjRegistry;
}

// A text value of HKEY_LOCAL_MACHINE; empty when it cannot be read.
std::string ReadValue(const std::string& key, const std::string& value) {
    std::string data;
    Registry().GetData(2, key, value, data);
    return data;
}

// A line of the shared log; Nothing raises 91 as a call on it would.
void Log(const std::string& line) {
    if (!gobjLog) vb::Raise(91);
    gobjLog->AppendNL(line);
}

vb::ObjectRef Transaction() { return com::Get(gobjSession, "Transaction").GetObject(); }

vb::ObjectRef Descriptor(const vb::ObjectRef& tender) { return com::Get(tender, "Descriptor").GetObject(); }

std::int32_t TenderType(const vb::ObjectRef& tender) {
    return vb::CLng(com::Get(Descriptor(tender), "TenderType"));
}

vb::Currency Amount(const vb::ObjectRef& tender, const char* member) {
    return vb::CCur(com::Get(tender, member));
}

// Runs `body` for each host tender in order until it answers false.
void ForEachTender(const std::function<bool(const vb::ObjectRef&)>& body) {
    const vb::ObjectRef tenders = com::Get(Transaction(), "Tenders").GetObject();
    com::ForEach(tenders, [&body](Variant& item) { return body(item.GetObject()); });
}

// The shortest text of an amount, as VB's concatenation writes it.
std::string Text(const Variant& value) { return vb::CStr(value); }

void ResetChecks() { ResetSaleChecks(); }

} // namespace

VX_EFT_STATE(ResetChecks);

bool CheckHooks() {
    Registry();
    for (int n = 0; n < 30; ++n) {
        const std::string entry = (n < 10 ? "00" : "0") + std::to_string(n);
        if (ReadValue(gstrHostRoot + "\\Hooks\\" + entry, "ObjectName") == kTenderHook) return true;
    }
    msgResponse("Please Run Vx Tender's Administrator To Create Hooks", 0);
    return false;
}

bool IsTerminalOffline() {
    Registry();
    const std::string addOn = ReadValue(kAddInKey, "Add On Program");
    if (addOn == "ZIVA") {
        gstrHostRoot = kDozezRoot;
    } else if (addOn == "ZOV") {
        gstrHostRoot = kQuickSellRoot;
    }
    gflagTerminalOffline = vb::UCase(ReadValue(gstrHostRoot + "\\POSUser", "TerminalOffline")) == "TRUE";
    return gflagTerminalOffline;
}

bool GetSessionVariables() {
    int step = 1;
    try {
        Registry();
        gintSessionVariables.fill(0);
        int found = 0;
        step = 2;
        for (int i = 1; i <= 10; ++i) {
            const std::string data = ReadValue(kSessionVariablesKey, std::to_string(i));
            if (data.rfind(kSessionVariableMark, 0) != 0) continue;
            step = 3;
            const vb::VbArray parts = vb::Split(data, " - ");
            const std::int16_t slot = vb::CInt(parts.At(1));
            if (slot < 0 || slot >= static_cast<std::int16_t>(gintSessionVariables.size())) vb::Raise(9);
            gintSessionVariables[static_cast<std::size_t>(slot)] = i;
            if (++found == 4) return true;
            step = 2;
        }
        return false;
    } catch (const vb::VbError& e) {
        msgError(e, "GetSessionVariables in ModSession", step);
        return false;
    }
}

bool CheckTenderAccount() {
    int step = 1;
    try {
        vb::ObjectRef account;
        ForEachTender([&account](const vb::ObjectRef& tender) {
            if (TenderType(tender) == 4 && Amount(tender, "AmountIn") > vb::Currency()) {
                account = tender;
                return false;
            }
            return true;
        });
        step = 2;
        if (account && vb::CLng(com::Get(com::Get(Transaction(), "Customer").GetObject(), "ID")) == 0) {
            msgResponse("An account tenders require that a customer be selected.", 0);
            return true;
        }
        return false;
    } catch (const vb::VbError& e) {
        msgError(e, "CheckTenderAccount in ModSession", step);
        return false;
    }
}

void HasCashTender() {
    try {
        ForEachTender([](const vb::ObjectRef& tender) {
            if (Amount(tender, "AmountIn") > vb::Currency() && TenderType(tender) == 1) gintAmountsWorkedOut = 1;
            return true;
        });
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

bool SetTransactionAmounts(vb::Currency cAmount, vb::Currency cCash) {
    const vb::Currency zero;
    gflagVxCCConfigLoaded = false;
    gcurrAmount = cAmount;
    gcurrCash = cCash;
    gintAmountsWorkedOut = 0;

    HasCashTender();
    if (gintAmountsWorkedOut == 1) return true;

    const vb::ObjectRef sale = Transaction();
    const std::int32_t entries = vb::CLng(com::Get(com::Get(sale, "Entries").GetObject(), "Count"));
    const double version = gdblRMSVersionValue;
    bool stopped = false;

    // Each tender with change takes part; when several have some, the last
    // one decides.
    auto withChange = [](const std::function<bool(const vb::ObjectRef&, vb::Currency)>& body) {
        ForEachTender([&body](const vb::ObjectRef& tender) {
            const vb::Currency out = Amount(tender, "AmountOut");
            return out == vb::Currency() ? true : body(tender, out);
        });
    };
    auto toCashBack = [&] {
        if (vb::CLng(com::Get(sale, "TransactionType")) != 15) {
            gcurrCash = cAmount + cCash;
            gcurrAmount = zero;
        }
    };

    if (cAmount > zero && cCash >= zero) {
        if (version >= 1.3) {
            if (cCash == zero && entries > 0) {
                withChange([&](const vb::ObjectRef& tender, vb::Currency out) {
                    if (TenderType(tender) != 1) {
                        stopped = true;
                        return false;
                    }
                    gcurrAmount = cAmount - out;
                    gcurrCash = out;
                    return true;
                });
            } else if (entries > 0) {
                withChange([&](const vb::ObjectRef&, vb::Currency out) {
                    gcurrAmount = cAmount - out;
                    gcurrCash = cCash + out;
                    return true;
                });
            } else {
                toCashBack();
            }
        } else if (version == 1.2) {
            if (cCash == zero && entries == 0) {
                gcurrCash = cAmount;
                gcurrAmount = zero;
            } else if (cCash > zero && entries > 0) {
                withChange([&](const vb::ObjectRef&, vb::Currency out) {
                    gcurrAmount = cAmount - out;
                    gcurrCash = cCash;
                    return true;
                });
            } else if (cCash > zero) {
                gcurrCash = cCash;
                gcurrAmount = zero;
            }
        }
    }
    if (!stopped) gintAmountsWorkedOut = static_cast<std::int16_t>(gintAmountsWorkedOut + 1);
    return true;
}

void SaveTenderHistory() {
    int step = 1;
    try {
        Log(std::string(" --------------- Inside SaveTenderHistory gflagPOS2009 = ") + (gflagPOS2009 ? "True" : "False"));
        if (gflagPOS2009) return;
        step = 2;
        clsTenderDetails& details = TenderDetails();
        if (details.Count() > 0 || !gobjSession) return;
        step = 3;
        ForEachTender([&details](const vb::ObjectRef& tender) {
            const vb::ObjectRef descriptor = Descriptor(tender);
            details.Add(Amount(tender, "AmountIn"), Amount(tender, "AmountInLocal"),
                        Amount(tender, "AmountInLocalRounding"), vb::CLng(com::Get(descriptor, "Key")),
                        Amount(tender, "AmountOut"), Amount(tender, "AmountOutLocal"),
                        Amount(tender, "AmountOutLocalRounding"), vb::CStr(com::Get(descriptor, "Description")));
            return true;
        });
    } catch (const vb::VbError& e) {
        msgError(e, "SaveTenderHistory in ModSession", step);
    }
}

bool GetTenderType_Amt() {
    try {
        if (gflagPOS2009 || !gobjSession) return true;
        ForEachTender([](const vb::ObjectRef& tender) {
            const std::string head = "---------------- In Get Tender Type_Amt m_State= " + std::to_string(static_cast<std::int32_t>(m_State)) +
                                     " Tender Description  = " +
                                     vb::CStr(com::Get(Descriptor(tender), "Description"));
            if (Amount(tender, "AmountIn") > vb::Currency()) {
                Log(head + "  Amount In = " + Text(com::Get(tender, "AmountIn")));
                Log(head + "  Amount InLocal = " + Text(com::Get(tender, "AmountInLocal")));
                Log(head + "  Amount InLocalRounding = " + Text(com::Get(tender, "AmountInLocalRounding")));
            }
            if (Amount(tender, "AmountOut") != vb::Currency()) {
                Log(head + "  Amount Out = " + Text(com::Get(tender, "AmountOut")));
                Log(head + "  Amount OutLocal = " + Text(com::Get(tender, "AmountOutLocal")));
                Log(head + "  Amount OutLocalRounding = " + Text(com::Get(tender, "AmountOutLocalRounding")));
            }
            return true;
        });
    } catch (const vb::VbError& e) {
        msgError(e, "GetTenderType_Amt in ModSession", 1);
    }
    return true;
}

void ResetSaleChecks() {
    gintSessionVariables.fill(0);
    gflagTerminalOffline = false;
    gcurrAmount = vb::Currency();
    gcurrCash = vb::Currency();
    gintAmountsWorkedOut = 0;
    m_State = PreConnect;
}

} // namespace vx::eft
