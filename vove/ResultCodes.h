// ResultCodes.h - the data layer's result codes, trace files and event
// sources, shared by the control's layers.
//
// Exports: the 2xx result codes (kDatos*), the four trace base names
// (kTrace*), the event-log sources (kSource*) and the event kinds.
//
// The codes are the plain integers the control's layers pass back to their
// callers; each caller turns them into its own result text.
#pragma once

namespace vx::vove {

inline constexpr int kDatosOk = 200;
inline constexpr int kDatosNoSection = 201;      // configuration section missing
inline constexpr int kDatosNoField = 202;        // configuration key missing
inline constexpr int kDatosNotFound = 203;
inline constexpr int kDatosExists = 204;
inline constexpr int kDatosFieldWrite = 205;     // a log field could not be written
inline constexpr int kDatosUnreadable = 206;     // a setting cannot be read, or the message file closed badly
inline constexpr int kDatosWrite = 207;          // write failed or out of memory
inline constexpr int kDatosRead = 208;
inline constexpr int kDatosFile = 211;           // open, seek, close, rename or memory failure
inline constexpr int kDatosCleanUp = 212;        // REENVIOS.DAT cannot be cleaned at the end of Init
inline constexpr int kDatosBadField = 213;
inline constexpr int kDatosEnd = 215;            // End cannot record the clean close
inline constexpr int kDatosInit = 216;
inline constexpr int kDatosTrace = 217;
inline constexpr int kDatosLoad = 218;           // log load or REENVIOS.DAT recovery failed
inline constexpr int kDatosAgeOut = 219;         // resend age-out failed or the Init date is unreadable
inline constexpr int kDatosDate = 220;           // a date in a record cannot be read
inline constexpr int kDatosShortWrite = 222;

// Trace files, one per layer of the control.
inline constexpr const char* kTraceTradu = "traduPE.tra";
inline constexpr const char* kTraceComun = "comunPE.tra";
inline constexpr const char* kTraceInter = "interPE.tra";
inline constexpr const char* kTraceDatos = "datosPE.tra";

// Event-log sources, one per layer.
inline constexpr const char* kSourceTradu = "Plugin (Traductor)";
inline constexpr const char* kSourceComun = "Plugin (Comunicaciones)";
inline constexpr const char* kSourceInter = "Plugin (Interprete)";
inline constexpr const char* kSourceDatos = "Plugin (Datos)";

// Kinds of an event report.
inline constexpr int kEventError = 0;
inline constexpr int kEventWarning = 1;
inline constexpr int kEventInformation = 2;

// The user key of a till without a per-user set of settings.
inline constexpr const char* kAllUsers = "All Users";

} // namespace vx::vove
