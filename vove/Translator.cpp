// Translator.cpp - the translator's start, end and transaction entry.
#include "vove/Translator.h"

#include "vove/CDatos.h"
#include "vove/Communications.h"
#include "vove/ResultCodes.h"
#include "vove/TranslatorPE.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <utility>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace vx::vove {

namespace {

// Keeps the data store and the host link from TradInit on and hands each transaction to a
// TranslatorPE made for that one call, so no message state passes from one transaction to the
// next. Both pointers are borrowed and are not freed here; Solve, TradReSolve, EndTraductor and
// the accounting calls refuse to work while either is null. Solve turns the type text into one of
// four paths and lets the matching TranslatorPE method write the answer into the record. The
// accounting calls go past TranslatorPE: they build, send and decode their own short request here.
template <std::size_t N>
std::string_view SV(const char (&field)[N]) {
    return std::string_view(field, ::strnlen(field, N));
}

std::string Tagged(const char* tag, std::string_view value) {
    return std::string(tag) + "=<" + std::string(value) + ">";
}

std::string MaskedCard(std::string_view card) {
    std::string out(card);
    // The sum on the left avoids the unsigned wrap that size() - 4 would give for a short text.
    // 1234567812345678 becomes ************5678.
    for (std::size_t i = 0; i + 4 < out.size(); ++i) out[i] = '*';
    return out;
}

} // namespace

Translator::Translator() = default;
Translator::~Translator() = default;

// Accepts one to six plain digits, so std::stoi can neither throw nor overflow. A sign, a blank or
// a decimal point gives the fallback, while "0" passes as zero seconds.
int Translator::ReadSeconds(const char* key, int fallback) {
    int code = 0;
    const std::string text = datos_->ReadSetting("Translator", key, code);
    if (code != kDatosOk || text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return fallback;
    }
    return std::stoi(text);
}

// The two times are read before the link is opened because the start-up voiding needs them for its
// TranslatorPE. When ComInit fails its code is returned and the voiding is skipped, but the
// pointers stay set.
int Translator::TradInit(bool cleanClose, CDatos* datos, Communications* com) {
    datos_ = datos;
    com_ = com;
    datos_->Trace(1, kTraceTradu, "/Inicio TradInit");
    timeOnLine_ = ReadSeconds("TimeOnLine", kDefaultTimeOnLine);
    timeOffLine_ = ReadSeconds("TimeOffLine", kDefaultTimeOffLine);
    datos_->Trace(1, kTraceTradu, "\tTiempos de configuracion leidos: ON=%d OFF=%d", timeOnLine_, timeOffLine_);
    int result = kTradOk;
    const int opened = com_->ComInit(datos_, cleanClose);
    if (opened != kComOk) {
        datos_->Trace(1, kTraceTradu, "\tError de ComInit=%d", opened);
        result = opened;
    } else if (!cleanClose) {
        // VoidInFlight sends nothing itself: it puts voids into the resend table, from which later
        // TradReSolve calls send them one by one.
        TranslatorPE call(*datos_, *com_, timeOnLine_, timeOffLine_);
        if (call.VoidInFlight() != kTradOk) result = kTradError;
    }
    datos_->Trace(1, kTraceTradu, "\\Fin de TradInit");
    return result;
}

// The pointers stay set afterwards, so a second call reaches ComEnd again instead of being
// refused.
int Translator::EndTraductor() {
    if (!datos_ || !com_) return kComOther;
    datos_->Trace(1, kTraceTradu, "/Inicio EndTraductor");
    int result = kTradOk;
    const int ended = com_->ComEnd();
    if (ended != kComOk) {
        datos_->Trace(1, kTraceTradu, "\tError de ComEnd=%d", ended);
        result = ended;
    }
    datos_->Trace(1, kTraceTradu, "\\Fin de EndTraductor");
    return result;
}

void Translator::TraceReceived(const SENDRECVMESSAGE& m, bool salePath) {
    const auto number = [](long long v) { return std::to_string(v); };
    // Stripes, expiry and PIN appear as question marks, which still show whether a field was
    // filled and how long it was. The card number goes through MaskedCard instead.
    const auto hidden = [](std::string_view v) { return std::string(v.size(), '?'); };
    std::string line = "\t--> Recibido: ";
    line += Tagged("EPS", SV(m.EPS)) + " " + Tagged("AMO", number(m.AMO)) + " " + Tagged("CUR", SV(m.CUR)) + " " +
            Tagged("INS", SV(m.INS)) + " " + Tagged("TRA", SV(m.TRA)) + " " + Tagged("LOC", number(m.LOC)) + " " +
            Tagged("TOT", number(m.TOT)) + " " + Tagged("REA", SV(m.REA));
    line += "\t\t" + Tagged("MG1", hidden(SV(m.MG1))) + " " + Tagged("MG2", hidden(SV(m.MG2))) + " " +
            Tagged("CNU", MaskedCard(SV(m.CNU))) + " " + Tagged("CEX", hidden(SV(m.CEX))) + " " +
            Tagged("TTY", SV(m.TTY)) + " " + Tagged("TVA", SV(m.TVA)) + " " + Tagged("APC", SV(m.APC)) + " " +
            Tagged("PIN", hidden(SV(m.PIN))) + " " + Tagged("EMP", SV(m.EMP));
    line += "\t\t" + Tagged("DAT", SV(m.DAT)) + " " + Tagged("TIM", SV(m.TIM)) + " " + Tagged("OPE", SV(m.OPE)) +
            " " + Tagged("POS", SV(m.POS)) + " " + Tagged("STO", SV(m.STO)) + " " + Tagged("TIC", SV(m.TIC)) + " " +
            Tagged("TIP", number(m.TIP)) + " " + Tagged("RAT", SV(m.RAT));
    if (salePath) line += " " + Tagged("CNC", SV(m.CNC));
    line += "\t\t- " + Tagged("OEPS", SV(m.OEPS)) + " " + Tagged("OPOS", SV(m.OPOS)) + " " +
            Tagged("OSTO", SV(m.OSTO)) + " " + Tagged("OAPP", SV(m.OAPP)) + " " + Tagged("ODAT", SV(m.ODAT));
    datos_->TraceText(line.c_str(), static_cast<int>(line.size()), 2, kTraceTradu);
}

int Translator::Solve(SENDRECVMESSAGE& m) {
    const std::string_view type = SV(m.TRA);
    enum class Path { Sale, Report, Void, Reject, None } path = Path::None;
    if (type == "TRANS_TYPE_PURCHASE" || type == "TRANS_TYPE_PREAUTH" || type == "TRANS_TYPE_REFUND") {
        path = Path::Sale;
    } else if (type == "TRANS_TYPE_REPORT_PURCHASE" || type == "TRANS_TYPE_REPORT_REFUND") {
        path = Path::Report;
    } else if (type == "TRANS_TYPE_VOID" || type == "TRANS_TYPE_VOID_PURCHASE" || type == "TRANS_TYPE_VOID_REFUND") {
        path = Path::Void;
    } else if (type == "TRANS_TYPE_REPORT_REJECT") {
        path = Path::Reject;
    }
    if (!datos_ || !com_) {
        // Not started: refused without a description to read.
        std::memcpy(m.CompletionCode, "501", 4);
        // The count of 5 takes in the terminating zero.
        std::memcpy(m.TTY, "CARD", 5);
        return kTradError;
    }
    TranslatorPE call(*datos_, *com_, timeOnLine_, timeOffLine_);
    // An unknown type is refused before TraceReceived, so its fields do not reach the trace.
    if (path == Path::None) {
        call.LocalRefusal(m, kTradError);
        datos_->Trace(2, kTraceTradu, "\\Fin de Solve");
        return kTradError;
    }
    datos_->Trace(2, kTraceTradu, "/Inicio Solve");
    TraceReceived(m, path == Path::Sale);
    int result = kTradError;
    switch (path) {
    case Path::Sale: result = call.SalePath(m); break;
    case Path::Report: result = call.ReportPath(m); break;
    case Path::Void: result = call.VoidPath(m); break;
    // The default stands for Reject, since None has already returned above.
    default: result = call.RejectPath(m); break;
    }
    datos_->Trace(2, kTraceTradu, "\\Fin de Solve");
    return result;
}

int Translator::TradReSolve() {
    if (!datos_ || !com_) return kTradError;
    // The object lives for one pending operation; the caller repeats the call to work through the
    // resend table.
    TranslatorPE call(*datos_, *com_, timeOnLine_, timeOffLine_);
    return call.ReSolve();
}

int Translator::OpenAccPeriod() { return AccountingPeriod(false, nullptr); }

int Translator::CloseAccPeriod(AccountingTotals& totals) { return AccountingPeriod(true, &totals); }

// Both directions share this code. `totals` is null when opening, and is filled with '0' before
// the first possible return, so a refused close still leaves readable figures.
int Translator::AccountingPeriod(bool close, AccountingTotals* totals) {
    const char* name = close ? "CloseAccPeriod" : "OpenAccPeriod";
    if (totals) std::memset(totals, '0', sizeof *totals);
    if (!datos_ || !com_ || !com_->IsOpen()) return kTradError;
    datos_->Trace(2, kTraceTradu, "### /Inicio %s ###", name);
    char enterprise[64];
    GetEnterpriseCode(enterprise);
    char store[66] = {};
    char pos[66] = {};
    // ReadConfig is told 64 of the 66 zeroed bytes, which leaves room for a terminator. The first
    // identifier that cannot be read ends the call before anything is sent.
    for (auto [key, value] : {std::pair<const char*, char*>{"Store_ID", store}, {"POS_ID", pos}}) {
        int length = 64;
        const int code = datos_->ReadConfig("Common", key, value, length);
        if (code != kDatosOk) {
            datos_->Trace(1, kTraceTradu, "Error de ReadConfig=%d", code);
            return kTradError;
        }
    }
    char request[26];
    // The widths add up to 2 + 2 + 5 + 8 + 4 + 4 = 25 characters, and the 26th byte is the
    // terminator. "%-4.4s" pads "12" to "12  " and cuts longer text. The precision also bounds the
    // read of the enterprise code, which has no terminator when it fills its 64 bytes.
    std::snprintf(request, sizeof request, "AD%s00171%-8.8s%-4.4s%-4.4s", close ? "13" : "12", enterprise, store,
                  pos);
    datos_->Trace(3, kTraceTradu, "\tEnviado a ComSolve=<%s>", request);
    COMMSMESSAGE message{nullptr, timeOnLine_, request, 0};
    com_->ComSolve(message);
    datos_->Trace(3, kTraceTradu, "\tCod. Resp ComSolve=%d", message.iResCode);
    // The reply is copied and its buffer freed before the result code is tested, so the failure
    // return needs no clean-up of its own. A null reply becomes an empty string.
    const std::string reply = message.sMsgIn ? std::string(message.sMsgIn) : std::string();
    std::free(message.sMsgIn);
    if (message.iResCode != kComOk) {
        datos_->Trace(2, kTraceTradu, "### \\Fin de %s ###", name);
        return kTradError;
    }
    datos_->Trace(3, kTraceTradu, "\tRespuesta de COMM: <%s>", reply.c_str());
    struct Outcome {
        const char* code;
        int result;
        const char* trace;
    };
    static constexpr Outcome kOpen[] = {{"300", 300, "Periodo Contable abierto OK"},
                                        {"314", 314, "INFO: Periodo Contable ya abierto"}};
    static constexpr Outcome kClose[] = {{"030", 30, "Periodo Contable cerrado OK"},
                                         {"315", 315, "INFO: Periodo Contable ya cerrado"},
                                         {"316", 316, "ERROR en el cierre de la sesion anterior"}};
    // 399 and its text stand for a reply whose code is in neither table row below, including one
    // too short to hold a code.
    int result = 399;
    const char* trace = "ERROR del subsistema Director en el servidor de Vivored";
    const std::string code = reply.size() >= 7 ? reply.substr(4, 3) : std::string();
    for (const Outcome& outcome : close ? std::span<const Outcome>(kClose) : std::span<const Outcome>(kOpen)) {
        if (code == outcome.code) {
            result = outcome.result;
            trace = outcome.trace;
            break;
        }
    }
    datos_->Trace(1, kTraceTradu, "%s", trace);
    if (close && result == 30 && reply.size() > 11) {
        // A short reply overwrites just the leading figures and the rest keep their '0'. With 23
        // bytes, for example, 12 are copied, which fills sales and refunds.
        const std::size_t n = std::min<std::size_t>(reply.size() - 11, sizeof *totals);
        std::memcpy(reinterpret_cast<char*>(totals), reply.data() + 11, n);
    }
    datos_->Trace(2, kTraceTradu, "### \\Fin de %s ###", name);
    return result;
}

// The first call settles the value, found or blank, and later calls copy it from memory. The 64
// bytes may be full, so `out` must not be treated as a terminated string.
void Translator::GetEnterpriseCode(char* out) {
    if (enterpriseUnread_) {
        std::string code(1024, '\0');
        int length = 1024;
        const int found = datos_ ? datos_->ReadConfig("Common", "EnterpriseCode", code.data(), length) : kDatosFile;
        std::memset(enterprise_, ' ', sizeof enterprise_);
        if (found == kDatosOk) {
            // Zeros replace the blanks when the setting was read, so a short code is followed by
            // zeros, while a failed read leaves 64 blanks.
            std::memset(enterprise_, 0, sizeof enterprise_);
            std::memcpy(enterprise_, code.data(), std::min<std::size_t>(static_cast<std::size_t>(length), 64));
        }
        enterpriseUnread_ = false;
    }
    std::memcpy(out, enterprise_, sizeof enterprise_);
}

} // namespace vx::vove
