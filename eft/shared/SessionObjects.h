// SessionObjects.h - the add-in's module-wide service objects (the log, the
// translation table, the registry access, the locale readers) and the
// register, store and batch values every part of the add-in reads.
//
// Exports: gobjLog, gobjTranslate, gobjRegistry, gobjRegionalSettings,
// udtStore, gstrRegisterID, gStore, gintBatchNumber, and ResetSessionState
// for tests.
//
// Model. Every value is module-wide, lives as long as the add-in and is used
// on the host's GUI thread only, without locks.
#pragma once

#include "eft/shared/clsLog.h"
#include "eft/shared/clsRegionalSettings.h"
#include "eft/shared/clsRegistry.h"
#include "eft/shared/clsTranslate.h"

#include "platform/vb/Object.h"

#include <cstdint>
#include <string>

namespace vx::eft {

// --- Shared service objects --------------------------------------------------
// Created by the add-in's start-up and kept until the add-in unloads; each is
// Nothing until then.

// The trace log every part writes to.
extern vb::Ref<clsLog> gobjLog;
// The translation table of every box and form.
extern vb::Ref<clsTranslate> gobjTranslate;
// The registry access; the start-of-POS and settlement hooks replace it when
// they are created and release it when they end, and every user creates it
// first when it is Nothing.
extern vb::Ref<clsRegistry> gobjRegistry;
// The locale readers and the host's version.
extern vb::Ref<clsRegionalSettings> gobjRegionalSettings;

// --- Register, store and batch ----------------------------------------------
// Values the start-up, the back-office start-up, the XML bridge and the UK
// changed-tenders command fill and the SQL catalogue reads.

// The host store record (public record of the type library). Only the
// back-office start-up fills it; on a till its texts stay empty and its
// numbers 0.
struct udtStore {
    std::int32_t StoreID = 0;
    std::string StoreName;
    std::string StoreAddress1;
    std::string StoreAddress2;
    std::string StoreCity;
    std::string StoreState;
    std::string StoreZip;
    std::string StoreCountry;
    std::string StorePhone;
    std::string StoreFax;
    std::string StoreLogo;  // registry value "Logo"
    double Options = 0;
    double Options2 = 0;
};

// The host register's database ID (Register.ID) as text; empty until the
// start-up, a bridge request ("RegisterID" of clsTransInfo) or the printer
// set-up sets it. It can come from outside, so every user converts it to a
// whole number before it reaches SQL.
extern std::string gstrRegisterID;
// The host's store row.
extern udtStore gStore;
// The batch whose changed tenders the UK changed-tenders window lists.
extern std::int16_t gintBatchNumber;

// --- Test support --------------------------------------------------------------

// Releases every shared object and clears every value of this file, as in a
// freshly loaded add-in.
void ResetSessionState();

} // namespace vx::eft
