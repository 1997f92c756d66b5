// StoreSetup.h - the add-in's part of a store, made in one step on a till
// whose host is installed: the administrator's Create, with the settings a
// freshly configured till has.
//
// Exports: StoreSetupOptions, SetupStore, StoreSetupFileStep,
// StoreSetupCreateStep, VX_STORE_SETUP_FILE, VX_STORE_SETUP_CREATE, and the
// module entry VxEftSetupStore through which a program that loads the
// add-in's module (the till program's seeding) runs the same step.
//
// Model. The step is the add-in's own: its connection values go into the
// add-in key through clsRegistry (the password coded by clsEncrypt), the
// add-in connects with them as its start-up does, and then the console's
// administrator "&Create" (registered by the console with
// VX_STORE_SETUP_CREATE, played by a scripted operator) makes the nine
// tables with the columns an older database lacks, and on the classic host
// schema the five hook entries in the host's list, the register's
// VxEFT_Configuration row and the settings row. Then the step writes what
// Create does not and a configured till has:
//   - the add-in key: the connection values and a matching "Initial
//     Catalog", "Add On Program", "ProgramActivate", the card time-out
//     "DeviceTimeOut" (60 seconds), and the providers' peers on loopback;
//   - the account-history index;
//   - on the classic host schema, in a register row and a settings row
//     Create made in this run: Printer1 ticked (and PCR on a UK till, so its
//     card window prints the card slips), and the tender screen switched on
//     (UseVeRovuda -1);
//   - the session-variable slots 1 to 4 in host variables 1 to 4;
//   - the files the add-in's areas leave in its folder (the signature pad
//     script "ORLSignatureCapture.BIN"), each area's step registered with
//     VX_STORE_SETUP_FILE.
// Running it again on a set-up store changes nothing. It leaves the
// add-in's module-wide values as a fresh process has them, as the console
// process that does this on a real till ends afterwards.
#pragma once

#include <string>

namespace vx::eft {

struct StoreSetupOptions {
    std::string dataSource = "(local)";
    // Empty: the catalogue the host itself names ("\Server\Database").
    std::string catalog;
    std::string user = "sa";
    // The login's password, in the clear; the add-in key keeps it coded.
    std::string password;
    // "ZIVA" (Dozez host) or "ZOV" (QuickSell host).
    std::string addOnProgram = "ZIVA";
    // The provider; empty is the embedded default (the UK terminal, mode 2).
    std::string programActivate;
    // Where the providers' peers listen.
    std::string peerAddress = "127.0.0.1";
};

// Makes the add-in's part of the store on the open root. Raises
// vb::VbError when a value cannot be written, the add-in cannot connect, or
// Create fails (5 with the text of the box it ended on, such as "Install
// Failure!!!" or "Please Configure Register to be used, from ZIVA/SMS -
// Administrator/Manager"); what was made before stays.
void SetupStore(const StoreSetupOptions& options);

// A step of the set-up that writes a file of an area of the add-in into the
// add-in's folder; every registered step runs once the tables are made.
struct StoreSetupFileStep {
    explicit StoreSetupFileStep(void (*step)());
};

// The administrator's Create as the set-up runs it (one per module, the
// console's); raises vb::VbError with the text of the box it failed on.
struct StoreSetupCreateStep {
    explicit StoreSetupCreateStep(void (*create)());
};

} // namespace vx::eft

#define VX_STORE_SETUP_CAT2(a, b) a##b
#define VX_STORE_SETUP_CAT(a, b) VX_STORE_SETUP_CAT2(a, b)
#define VX_STORE_SETUP_FILE(step) \
    static const ::vx::eft::StoreSetupFileStep VX_STORE_SETUP_CAT(vxStoreSetupFile_, __LINE__)(step)
#define VX_STORE_SETUP_CREATE(create) \
    static const ::vx::eft::StoreSetupCreateStep VX_STORE_SETUP_CAT(vxStoreSetupCreate_, __LINE__)(create)

extern "C" {
// The module entry of SetupStore. `options` holds "name=value" lines with
// the names "Data Source", "Initial Catalog", "User ID", "Password", "Add On
// Program" and "ProgramActivate" (others are refused; a missing one keeps
// its default). Answers 0, or the error's number with its description in
// `message` (cut to `messageSize` bytes, NUL-terminated).
using VxEftSetupStoreEntry = int (*)(const char* options, char* message, unsigned long messageSize);
__attribute__((visibility("default"))) int VxEftSetupStore(const char* options, char* message,
                                                           unsigned long messageSize);
}
