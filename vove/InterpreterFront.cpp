// InterpreterFront.cpp - the plug-in's open, close and operation hand-over.
#include "vove/InterpreterFront.h"

#include "vove/CDatos.h"
#include "vove/Communications.h"
#include "vove/FieldCopy.h"
#include "vove/ResultCodes.h"
#include "vove/Runtime.h"
#include "vove/Translator.h"

#include <strings.h>

#include <algorithm>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace vx::vove {

namespace {

// The module's objects, in the order they are made.
struct ModuleObjects {
    Communications communications;
    CDatos& datos = TheDatos();
    Translator translator;
    ModuleObjects() {
        // Gives the process a trigger and an end event from load on, so neither pointer is null
        // before the first Open. OpenPlugin later replaces both and overwrites the default
        // enterprise code written here.
        InterpreterProcess& process = TheInterpreterProcess();
        process.MakeEvents();
        std::snprintf(process.defaultEnterpriseCode, sizeof process.defaultEnterpriseCode, "XXXXXXXX");
    }
    ~ModuleObjects() { TheInterpreterProcess().DropEvents(); }
};

ModuleObjects& Module() {
    static ModuleObjects objects;
    return objects;
}

// Made when the module is loaded, not at the first call.
[[maybe_unused]] const bool gModuleMade = (Module(), true);

// Takes whole words in any case, unlike CheckBoolean, which also accepts their beginnings: "Y" is
// not a yes here.
bool IsAnyOf(const char* value, std::initializer_list<const char*> words) {
    for (const char* word : words)
        if (strcasecmp(value, word) == 0) return true;
    return false;
}

// A setting into a 65-character buffer: 200 with the text, or the status.
int ReadValue(const char* section, const char* key, char (&out)[66]) {
    // OpenPlugin passes the same buffer for one setting after another, so it is cleared to keep an
    // earlier text from surviving a failed read.
    std::memset(out, 0, sizeof out);
    int length = 65;
    return TheDatos().ReadConfig(section, key, out, length);
}

// A value read into one of the 65-character defaults.
void CopyValue(char* field, const char (&value)[66]) {
    const std::size_t n = strnlen(value, 64);
    std::memcpy(field, value, n);
    field[n] = '\0';
}

void SetResult(const char* code) { PutText(ThePlugin().resultCode, code); }

bool IsType(const PaymentInterpreter& interpreter, const char* type) {
    return std::strcmp(interpreter.TransactionType, type) == 0;
}

// The background resolution thread: one interpreter of its own that only
// runs the resolution loop.
kernel::DWORD ResolutionThread(void*) {
    // This object shares the data store and the translator with the other interpreters but is
    // never made current, so the loop runs apart from the attributes of the current operation.
    PaymentInterpreter resolver(&TheDatos(), &TheTranslator(), kStateIdle, "", false, "", "", "", "");
    resolver.ReSolveTransaction();
    return 0;
}

// Ends a store that Init opened for an Open that then failed. After an
// unclean close the store is not marked closed cleanly: the next Open must
// still void what the killed session left in flight.
void UndoOpen(bool translatorStarted, bool cleanClose) {
    if (translatorStarted) TheTranslator().EndTraductor();
    if (cleanClose) {
        TheDatos().End();
    } else {
        TheDatos().EndKeepingState();
    }
}

} // namespace

PluginFront& ThePlugin() {
    static PluginFront front;
    return front;
}

Communications& TheCommunications() { return Module().communications; }
Translator& TheTranslator() { return Module().translator; }

// The pointer leads into the current interpreter when there is one, so it must not be kept beyond
// that interpreter's life.
char* ControlResult(PluginFront& front) {
    return front.current ? front.current->ResultCode : front.resultCode;
}

void FrontTrace(int level, const char* format, ...) {
    char line[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    TheDatos().Trace(level, kTraceInter, "%s", line);
}

// Opens the store, reads the settings, starts the translator and then the background thread. It
// works only from STATE_CLOSED, and state moves to STATE_IDLE once the translator has started, so
// a failed Open leaves it closed. A failure after Init has succeeded goes through UndoOpen.
void OpenPlugin() {
    PluginFront& front = ThePlugin();
    InterpreterProcess& process = TheInterpreterProcess();
    CDatos& datos = TheDatos();
    front.resultCode[0] = '\0';
    if (std::strcmp(front.state, kStateClosed) != 0) {
        SetResult(kRqstFailure);
        return;
    }
    datos.SetFamily(front.family);
    bool cleanClose = false;
    const int initialised = datos.Init(cleanClose);
    const std::string today = DateStamp();
    FrontTrace(1, "/Begin Open (%s)", front.family);
    FrontTrace(1, "%s %.*s/%.*s/%.*s", "\tDate:", 2, today.c_str(), 2, today.c_str() + 2, 4, today.c_str() + 4);
    if (initialised != kDatosOk) {
        FrontTrace(1, "\tInit Error (Datos)= %d", initialised);
        FrontTrace(1, "\\End   Open");
        SetResult(kRqstFailure);
        return;
    }

    // Emptied first so that nothing of an earlier session remains, as a server-mode Open reads
    // none of them. Interpreters then start with blank identities, and SolveTransaction reads
    // those still blank.
    process.defaultPosId[0] = process.defaultStoreId[0] = '\0';
    process.defaultOperatorId[0] = process.defaultEnterpriseCode[0] = '\0';
    process.autoCommit = false;
    char value[66];
    if (!datos.ServerMode()) {
        struct Default {
            const char* key;
            char* field;
        };
        const Default defaults[] = {{"POS_ID", process.defaultPosId},
                                    {"Store_ID", process.defaultStoreId},
                                    {"Operator_ID", process.defaultOperatorId}};
        for (const Default& wanted : defaults) {
            const int status = ReadValue("Common", wanted.key, value);
            if (status != kDatosOk) {
                FrontTrace(1, "\tReadConfig Error=%d", status);
                FrontTrace(1, "\\End   Open");
                UndoOpen(false, cleanClose);
                SetResult(kRqstFailure);
                return;
            }
            CopyValue(wanted.field, value);
        }
        const int enterprise = ReadValue("Common", "EnterpriseCode", value);
        if (enterprise == kDatosOk) {
            CopyValue(process.defaultEnterpriseCode, value);
        } else {
            FrontTrace(1, "\tEnterprise code not found %d", enterprise);
        }
        process.autoCommit = ReadValue("Interpreter", "AutoCommit", value) == kDatosOk &&
                             IsAnyOf(value, {"TRUE", "SI", "1", "YES"});
    }
    // A whole number of seconds; one beyond what the wait can count is held at its largest.
    process.resolvePeriod = ReadValue("Interpreter", "PendingTimeout", value) == kDatosOk
                                ? static_cast<int>(std::clamp(std::strtol(value, nullptr, 10), -1L, 2000000L))
                                : 60;
    // The check stays on when the setting is missing or holds another word; just FALSE, NO or 0
    // turns it off.
    process.checkLog =
        !(ReadValue("Interpreter", "CheckLog", value) == kDatosOk && IsAnyOf(value, {"FALSE", "NO", "0"}));
    // Off when the setting is missing, but once it is there, a text other than these three turns
    // it on, even "MAYBE".
    process.rejectEmv =
        ReadValue("Interpreter", "RechazarEMV", value) == kDatosOk && !IsAnyOf(value, {"FALSE", "NO", "0"});
    FrontTrace(2, "\tValues by default: POS=<%s> CEN=<%s> EMP=<%s> OPE=<%s> T.RE=%d AUTO=%d", process.defaultPosId,
               process.defaultStoreId, process.defaultEnterpriseCode, process.defaultOperatorId,
               process.resolvePeriod, process.autoCommit ? 1 : 0);

    const int started = TheTranslator().TradInit(cleanClose, &datos, &TheCommunications());
    if (started != kTradOk) {
        FrontTrace(1, "\tTradInit Error=%d", started);
        FrontTrace(1, "\\End   Open");
        // Open communications are taken as the sign that TradInit got far enough to need
        // EndTraductor.
        UndoOpen(TheCommunications().IsOpen(), cleanClose);
        SetResult(kRqstFailure);
        return;
    }
    process.inProgress = false;
    PutText(front.state, kStateIdle);
    PutText(front.objectDescription, "Plugin Control");
    PutText(front.objectVersion, "1.0");

    process.MakeEvents();
    // Raised before the thread starts, because ReSolveTransaction tests it first and would
    // otherwise leave at once.
    process.resolveRunning = true;
    // Signalled in advance so that the thread's first wait returns at once and pending operations
    // are resolved right after Open rather than one period later.
    process.trigger->Signal();
    // A thread that fails to start does not fail the Open; ClosePlugin then skips its wait for the
    // end event.
    front.resolverStarted = StartThread(datos, ResolutionThread, nullptr);
    FrontTrace(1, "\\End   Open");
    SetResult(kRqstSuccess);
}

// Runs only from STATE_IDLE and takes things down in the reverse of Open: thread, translator,
// store. If the translator or the store reports an error, state stays STATE_IDLE, so Close can be
// called again.
void ClosePlugin() {
    PluginFront& front = ThePlugin();
    InterpreterProcess& process = TheInterpreterProcess();
    if (std::strcmp(front.state, kStateIdle) != 0) {
        front.resultCode[0] = '\0';
        SetResult(kRqstFailure);
        return;
    }
    front.resultCode[0] = '\0';
    FrontTrace(1, "/Begin Close");
    // Lowered before the signal: otherwise the woken thread could still find the flag raised and
    // go back to waiting for a full period.
    process.resolveRunning = false;
    if (process.trigger) process.trigger->Signal();
    if (front.resolverStarted) {
        // The translator must not be ended while the thread may still be in TradReSolve. If the
        // wait itself fails, a second's sleep stands in for it.
        if (!process.ended || process.ended->Wait() < 0) {
            FrontTrace(1, "Trigger Error (Close)=%d", -1);
            SleepMs(1000);
        }
        // Cleared before the steps that can fail, so that a repeated Close does not wait for an
        // end signal already used up.
        front.resolverStarted = false;
    }
    const int ended = TheTranslator().EndTraductor();
    if (ended != kTradOk) {
        FrontTrace(1, "\tTradEnd Error=%d", ended);
        FrontTrace(1, "\\End   Close");
        SetResult(kRqstFailure);
        return;
    }
    FrontTrace(1, "\\End   Close");
    if (TheDatos().End() != kDatosOk) {
        SetResult(kRqstFailure);
        return;
    }
    PutText(front.state, kStateClosed);
    SetResult(kRqstSuccess);
}

// Hands the new interpreter to the caller and does not make it current. The family must match "PE"
// exactly, and nothrow turns a failed allocation into null rather than an exception.
std::unique_ptr<PaymentInterpreter> CreateXTN(const char* family) {
    if (!family || std::strcmp(family, "PE") != 0) return nullptr;
    PluginFront& front = ThePlugin();
    const InterpreterProcess& process = TheInterpreterProcess();
    return std::unique_ptr<PaymentInterpreter>(new (std::nothrow) PaymentInterpreter(
        &TheDatos(), &TheTranslator(), front.state, front.resultCode, false, process.defaultPosId,
        process.defaultStoreId, process.defaultEnterpriseCode, process.defaultOperatorId));
}

void DeleteXTN(std::unique_ptr<PaymentInterpreter> interpreter) {
    if (!interpreter) return;
    FrontTrace(2, "/Begin DeleteXTN");
    FrontTrace(1, "\t[%.*s]: XTN deleted", 6, interpreter->EPSReferenceNumber);
    interpreter.reset();
    FrontTrace(2, "\\End   DeleteXTN");
}

void BeginXTN(PaymentInterpreter& interpreter) { interpreter.BeginTransaction(); }

void PerformXTN(PaymentInterpreter& interpreter) {
    interpreter.PerformTransaction();
    if (!IsType(interpreter, "TRANS_TYPE_REPORT_REJECT")) return;
    if (std::strcmp(interpreter.CompletionCode, "500") != 0 && std::strcmp(interpreter.CompletionCode, "000") != 0)
        return;
    // A second interpreter loads the original, so the report's own attributes stay as they are
    // except for the two receipts copied below.
    std::unique_ptr<PaymentInterpreter> original = CreateXTN("PE");
    if (!original) return;
    char number[7] = {};
    std::memcpy(number, interpreter.OriginalEPSReferenceNumber, 6);
    if (original->SelectOperation(number) != 0) {
        FrontTrace(1, "\tUnable to recover original ticket without DCC");
    } else {
        std::memcpy(interpreter.Ticket, original->Ticket, sizeof interpreter.Ticket);
        std::memcpy(interpreter.Voucher, original->Voucher, sizeof interpreter.Voucher);
    }
    DeleteXTN(std::move(original));
}

void EndXTN(PaymentInterpreter& interpreter) {
    // Decided, and the three values copied, before EndTransaction, so they survive whatever it
    // does to the attributes. TRANS_TYPE_VOID, for example, is not in the list and keeps what
    // EndTransaction leaves.
    const bool keep = IsType(interpreter, "TRANS_TYPE_PURCHASE") || IsType(interpreter, "TRANS_TYPE_REFUND") ||
                      IsType(interpreter, "TRANS_TYPE_REPORT_PURCHASE") ||
                      IsType(interpreter, "TRANS_TYPE_REPORT_REFUND");
    char posId[64], storeId[64], eps[6];
    std::memcpy(posId, interpreter.PosID, sizeof posId);
    std::memcpy(storeId, interpreter.StoreID, sizeof storeId);
    std::memcpy(eps, interpreter.EPSReferenceNumber, sizeof eps);
    interpreter.EndTransaction();
    if (!keep) return;
    std::memcpy(interpreter.PosID, posId, sizeof posId);
    std::memcpy(interpreter.StoreID, storeId, sizeof storeId);
    std::memcpy(interpreter.EPSReferenceNumber, eps, sizeof eps);
}

void ResetPluginForTests() {
    PluginFront& front = ThePlugin();
    // Closed first, while state still says idle: ClosePlugin refuses other states, and the thread
    // should be gone before the values it reads are put back.
    if (std::strcmp(front.state, kStateIdle) == 0) ClosePlugin();
    front.current.reset();
    front = PluginFront{};
    InterpreterProcess& process = TheInterpreterProcess();
    process.inProgress = false;
    process.resolveRunning = false;
    process.autoCommit = false;
    process.checkLog = true;
    process.rejectEmv = false;
    process.resolvePeriod = 60;
    process.defaultPosId[0] = process.defaultStoreId[0] = '\0';
    process.defaultOperatorId[0] = '\0';
    std::snprintf(process.defaultEnterpriseCode, sizeof process.defaultEnterpriseCode, "XXXXXXXX");
}

} // namespace vx::vove
