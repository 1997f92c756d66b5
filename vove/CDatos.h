// CDatos.h - the control's data store: the till's user key, its data folder,
// the one-open-control-per-key guard, the named file locks, the traces, the
// settings, the operation log and the resend table. Every layer of the
// control reaches files, settings, locks and traces through it.
//
// Exports: CDatos, TheDatos, IsSafeUserName.
//
// The store is one object for the whole process (TheDatos); the control's
// Open calls Init and its Close calls End. Init (21 steps) settles the user
// key ("<CLIENTNAME>$<USERNAME>", or "All Users"), refuses a second open
// control of the key in any process of the root (the shared block
// "Global\Vivored-PE-<key>"), reads the settings, prepares the traces, loads
// the operation log and ages out the resend data, then records the open
// state (Common/State "1"); End compacts the resend data and records the
// clean close ("0"). Result codes are the kDatos* numbers (ResultCodes.h).
// Files and folders are created owner-only (platform/files).
//
// The environment's CLIENTNAME and USERNAME reach paths and object names, so
// each is used only when it holds letters (accented letters included),
// digits, blanks, '-', '_' and '.', and the joined key is at most 64
// characters; otherwise the key is "All Users" and a warning event names the
// variable, its refused characters shown as '?'.
#pragma once

#include "vove/ConfigStore.h"
#include "vove/NamedLock.h"
#include "vove/OperationLogPE.h"
#include "vove/ResendTablePE.h"
#include "vove/SharedBlock.h"
#include "vove/TraceWriter.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace vx::vove {

// True when `name` (Windows-1252) holds only the characters a user key may.
bool IsSafeUserName(std::string_view name);

class CDatos {
public:
    static constexpr std::size_t kMaxUserKey = 64;

    CDatos();
    virtual ~CDatos();
    CDatos(const CDatos&) = delete;
    CDatos& operator=(const CDatos&) = delete;

    // Opens the store; `cleanClose` tells whether the key's last use ended
    // with End. 200, or the failing step's code.
    int Init(bool& cleanClose);
    // Closes it: 200, or 215 when the clean close cannot be recorded.
    int End();
    // Closes a store whose opener failed after Init: as End, but Common/State
    // stays as Init left it, so that the unclean close of the last session
    // is still seen by the next Init. 200.
    int EndKeepingState();

    // The family code ("PE"): set answers its length plus one.
    int SetFamily(std::string_view code);
    const std::string& Family() const { return family_; }

    // Settings (ConfigStore).
    int ReadConfig(const char* section, const char* key, char* buffer, int& length);
    int UpdateConfig(const char* section, const char* key, const char* value, int& length);
    // The value of a setting as text, or the failure code in `code`.
    std::string ReadSetting(const char* section, const char* key, int& code, int room = 255);

    // Traces: nothing unless tracing is on and the writer exists. The
    // formatted one answers the write's result (0 when nothing was done),
    // the plain one always 200.
    int Trace(int level, const char* baseName, const char* format, ...) __attribute__((format(printf, 4, 5)));
    int TraceText(const char* text, int length, int level, const char* baseName);

    // The operation log (OperationLogPE).
    int InsertLogOperation(const char* number);
    int FillLogOperation(const char* number, const char* record);
    int UpdateLogOperationPE(const char* number, const char* field, const char* value, int length);
    int ReadLogOperation(const char* number, char* record);
    int PendingCount(int& count);
    int GetIdOperacion(char* record, int length);

    // The resend table (ResendTablePE).
    int ResendInsert(const char* record);
    int ResendUpdate(const char* record, char state);
    int ResendRead(char* record, int& length);
    int ResendFindVoid(const char* original, std::string& record);

    // Appends the mismatch line of a 274-byte log record to
    // "DUDOSASPE-<POS>-<DDMM>.dat". 200; 211 open or close failure; 222
    // short write.
    int WriteDesc(const char* record);
    // The last day of an operation of `date` (DDMMYYYY): its date plus the
    // lifetime less one day. 200, or 220 when a part is zero or not a number.
    int OldMaxDay(const char* date, int& day, int& month, int& year);
    // Whether an operation of `date` has expired by the Init date. 200 or 220.
    int IsExpired(const char* date, bool& expired);
    // The Init date's parts; 219 when one is not a number.
    int InitDateParts(int& day, int& month, int& year);

    // REENVIOS.DAT, the resend file of the host interfaces other than "01".
    int OldOperationTable();
    int DeleteOperation();
    int Recover();

    // What the layers read of the store.
    int TraceLevel() const { return traceLevel_; }
    std::string DataFolder() const;
    std::string InitDate() const;
    bool ServerMode() const { return serverMode_; }
    std::string UserKey() const;
    std::string PosId() const;
    std::string InstallFolder() const;
    int Lifetime() const { return lifetime_; }
    bool Interface01() const { return interface01_; }
    bool HotList() const { return hotList_; }
    std::string BlackListPath() const;
    int PurchasesTMode() const { return purchasesTMode_; }
    int RefundsTMode() const { return refundsTMode_; }
    int VoidsTMode() const { return voidsTMode_; }
    bool TraceEnabled() const { return traceEnabled_; }
    bool IsOpen() const { return block_ != nullptr; }
    // The named file lock "NUMFICH<n>" (0 to 9) and the EPS lock; none
    // outside Init to End.
    NamedLock* FileLock(int n) const;
    NamedLock* EpsLock() const { return epsLock_.get(); }
    TraceWriter* Writer() const { return writer_.get(); }
    OperationLogPE* Log() const { return log_.get(); }
    ResendTablePE* Resend() const { return resend_.get(); }

    // A per-user value found only under "All Users" makes the store use
    // "All Users" for the rest of the process.
    void SwitchToAllUsers();

    // Configuration getters run by Init.
    void ReadRunningMode();
    void ReadTreatmentModes();
    void ReadInterfaceId();

private:
    int InitSteps(bool& cleanClose);
    // Ends a failed Init: as End, but keeps Common/State as Init found it,
    // so an unclean close is still seen by the next Init.
    int Unwind(int code);
    void CloseBlock();
    void SettleUserKey();
    int WriteState(const char* value);
    int MakeDataFolder();
    int RewriteReenvios(bool recover);

    // Members in the order of the original's layout.
    bool hotList_ = false;
    std::string blackListPath_;
    std::string family_ = "PE";
    bool traceEnabled_ = true;
    std::unique_ptr<SharedBlock> block_;
    std::unique_ptr<TraceWriter> writer_;
    std::unique_ptr<ConfigStore> config_;
    std::unique_ptr<OperationLogPE> log_;
    std::unique_ptr<ResendTablePE> resend_;
    int lifetime_ = -1;
    std::unique_ptr<NamedLock> fileLocks_[10];
    std::string dataFolder_;
    std::string initDate_;
    // Not reset by Init: it keeps its value from one Init to the next in a process.
    bool interface01_ = false;
    bool serverMode_ = false;
    int purchasesTMode_ = 0;
    int refundsTMode_ = 0;
    int voidsTMode_ = 0;
    std::string userKey_;
    std::string installFolder_;
    std::string posId_;
    int traceLevel_ = 0;
    std::unique_ptr<NamedLock> epsLock_;

    mutable std::mutex keyMutex_;
};

// The process's one data store.
CDatos& TheDatos();

} // namespace vx::vove
