// HostRegistry.h - the host's registry keys under HKEY_LOCAL_MACHINE and its
// hook list.
//
// Exports: HookEntry, HookType values, ReadHostValue, WriteHostValue,
// ReadHooks, RegisterNumberFromRegistry, kHookSlots.
//
// Keys, under the host root (HostRoot): "\POSUser\Register" Number (always
// read under the Dozez root), "\POSUser" TerminalOffline, "\POSUser\EDC"
// Software and DataPath (always the Dozez root), "\Manager\Path" AddIns and
// Receipts, "\Server\Database" with the store's connection values, and
// "\Hooks" with Count and the numbered entry subkeys "000".."029".
//
// The hook list: only the first Count subkeys, in the registry's
// enumeration order (ascending names), are entries, and of those only the
// ones with a non-empty ObjectName run.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/HostContext.h"

namespace vx::host {

// Hook types the host runs, by moment.
enum HookType : int {
    kHookAfterPost = 0,
    kHookReceipt = 1,
    kHookTender = 2,
    kHookStart = 7,
    kHookEndOfService = 8,
};

inline constexpr int kHookSlots = 30;

struct HookEntry {
    std::string subkey;
    std::string objectName;
    std::string description;
    std::string parameter;
    int hookType = -1;  // -1 when the text is no number
    std::string caption;
};

// A REG_SZ value of an HKLM key; nothing when the key or value is missing.
std::optional<std::string> ReadHostValue(const std::string& key, const std::string& name);
// Writes a REG_SZ value (the final NUL counted; an empty text with length
// 0), creating the key. Throws vb::VbError 5 when the registry refuses.
void WriteHostValue(const std::string& key, const std::string& name, const std::string& value);

// The entries that run, in list order; read again only after the registry
// changed (in any process).
std::vector<HookEntry> ReadHooks(Product product);
// The same list as it was read, shared with every other caller until the
// registry changes: what a run of hooks walks without copying it.
std::shared_ptr<const std::vector<HookEntry>> KeptHooks(Product product);

// "\POSUser\Register" Number under the Dozez root, as a number (0 when
// missing or not a number).
std::int32_t RegisterNumberFromRegistry();

} // namespace vx::host
