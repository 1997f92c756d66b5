// TillArguments.h - vxpos's command line, read by the program itself before
// anything of the till is loaded, and the entry of the till's run.
//
// Exports: TillArguments, NameTillOptions, TillArgumentsRefusal, StoreServer, ReadStoreServer,
// SaleScriptHelp, kTillUsage, kTillRunModule, kTillRunEntry, TillRun.
//
// vxpos is a thin program: it reads and checks its arguments (and shows
// --help) with nothing but the standard library and the argument reader,
// then loads the run module (libvx_till_run.so, beside the project's other
// libraries) and calls its entry, which opens the root and plays the
// sales. The checks that need the till's own code (a --clock value read as
// a date, the script read and parsed) are the run's, still before the root
// is opened.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/args/ArgumentReader.h"

namespace vx::host {

// What vxpos was asked for (see vxpos.cpp for the meaning of each option).
struct TillArguments {
    std::string root;
    std::string script;
    std::string clock;
    std::string seed;  // "", "classic" or "vur2009"
    bool hostOnly = false;
    std::string programActivate;
    std::vector<std::string> components;
    std::int32_t registerNumber = 0;  // 0: not given
    std::string store;                // absolute once checked
    std::string cardMode;             // "", "cardauth", "cav2" or "xml"
};

// vxpos's usage line.
extern const char* const kTillUsage;

// The script format, for --help.
const char* SaleScriptHelp();

// Names vxpos's options on `reader`, their values going to `into`.
void NameTillOptions(args::ArgumentReader& reader, TillArguments& into);

// Why options read into `arguments` do not go together, or "" when they do.
// Makes a --store folder absolute (from the folder the program was started
// in).
std::string TillArgumentsRefusal(TillArguments& arguments);

// A --store value naming a PostgreSQL server: "pg:HOST:PORT", HOST a name,
// an address or the folder of the server's local socket, ":PORT" left out
// for 5432.
struct StoreServer {
    std::string host;
    int port = 5432;
};

// Whether `value` names a server (starts with "pg:"), read into `server`;
// `why` is then "" or says what is wrong with it.
bool ReadStoreServer(const std::string& value, StoreServer& server, std::string& why);

// The run module and its entry, exported unmangled so that it is found by name.
constexpr const char* kTillRunModule = "libvx_till_run.so";
constexpr const char* kTillRunEntry = "vx_till_run";
// The entry's type: runs the till on checked `arguments`; a usage failure
// found later is told through `reader`. Returns the program's exit status.
using TillRun = int (*)(const TillArguments& arguments, const args::ArgumentReader& reader);

} // namespace vx::host
