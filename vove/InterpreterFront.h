// InterpreterFront.h - the module-level core behind the control's methods:
// the control-wide values of the plug-in, its one current operation (the
// interpreter), the open and close of the plug-in (data store, translator,
// background resolution thread), and the hand-over of an operation's
// begin, perform and end to the interpreter of its family.
//
// Exports: PluginFront, ThePlugin, TheCommunications, TheTranslator,
// OpenPlugin, ClosePlugin, CreateXTN, DeleteXTN, BeginXTN, PerformXTN,
// EndXTN, ControlResult, FrontTrace, ResetPluginForTests.
//
// Every control instance of a process shares one plug-in: the values below
// are module-wide. The defaults, flags and events the interpreters read are
// TheInterpreterProcess() (InterpreterBase.h). The module's objects are made
// when the module is loaded, in this order: the communications facade, the
// data store, the translator, the background thread's wake-up and end
// events; they go in the reverse order when it is unloaded. Results are RQST_
// texts in the control result code; traces go to "interPE.tra".
//
// Vocabularies: states "STATE_CLOSED", "STATE_IDLE", "STATE_WORKING",
// "STATE_BUSY"; results "RQST_SUCCESS", "RQST_FAILURE", "RQST_ILLEGAL",
// "RQST_UNSUPPORTED"; the TRANS_TYPE_ and READ_TYPE_ names are checked by
// IsTransactionType and IsReadingType (InterpreterBase.h).
#pragma once

#include "vove/PaymentInterpreter.h"

#include <memory>

namespace vx::vove {

class Communications;
class Translator;

inline constexpr const char* kStateClosed = "STATE_CLOSED";
inline constexpr const char* kStateIdle = "STATE_IDLE";
inline constexpr const char* kStateWorking = "STATE_WORKING";
inline constexpr const char* kStateBusy = "STATE_BUSY";
inline constexpr const char* kRqstSuccess = "RQST_SUCCESS";
inline constexpr const char* kRqstFailure = "RQST_FAILURE";
inline constexpr const char* kRqstIllegal = "RQST_ILLEGAL";
inline constexpr const char* kRqstUnsupported = "RQST_UNSUPPORTED";

// The control-wide values, one set per process.
struct PluginFront {
    char family[3] = {};                 // "PE", set by the control's Open
    char state[64] = "STATE_CLOSED";     // moved only by Open and Close
    char resultCode[65] = {};            // the last call's RQST_ name while no interpreter is current
    std::unique_ptr<PaymentInterpreter> current;
    char objectDescription[257] = {};
    char objectVersion[257] = {};
    // Whether the background resolution thread of this session started; a
    // Close without one does not wait for its end.
    bool resolverStarted = false;
};

PluginFront& ThePlugin();
Communications& TheCommunications();
Translator& TheTranslator();

// The result code a call writes: the current interpreter's, else the
// control's.
char* ControlResult(PluginFront& front);

// A line of "interPE.tra" through the process's data store.
void FrontTrace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The open sequence (the family already set) and the close sequence; their
// outcome is in the control result code.
void OpenPlugin();
void ClosePlugin();

// A new interpreter of `family` ("PE") with copies of the control state,
// result code and defaults; null for another family or when it cannot be
// made.
std::unique_ptr<PaymentInterpreter> CreateXTN(const char* family);
// Traces and destroys one interpreter (null: nothing).
void DeleteXTN(std::unique_ptr<PaymentInterpreter> interpreter);
void BeginXTN(PaymentInterpreter& interpreter);
// Runs the operation; a report of a reject answered "000" or "500" then
// carries the receipts of its original operation.
void PerformXTN(PaymentInterpreter& interpreter);
void EndXTN(PaymentInterpreter& interpreter);

// Tests: closes an open plug-in, drops the current interpreter and puts the
// control-wide values back as at load.
void ResetPluginForTests();

} // namespace vx::vove
