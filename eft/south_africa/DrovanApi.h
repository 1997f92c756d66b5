// DrovanApi.h - the binding of the agent proxy "ftbroker" for the
// South-African exchange: each proxy function the exchange calls, bound by
// name at its first call.
//
// Exports: namespace DrovanApi (the calls, SetLibraryName, LookupCount,
// ResetDrovanApi), lngDrvTransHandle.
//
// Model. The first call of any function loads "ftbroker.dll" through the
// kernel's module search (the shared library libftbroker.so of the module
// directories) and attaches it as a loader does: the runtime support
// library and the TCP driver that it stands on are initialised on the
// process's "system.dna", then its entry ftbroker_dll_entry runs the process
// attach. Each function's address is looked up on its own first call; the
// handle and the addresses stay for the life of the process. The amount
// setters are known by their decorated names ("_ft_set_payment_amount@8"),
// which the binding maps to the plain names the library exports.
//
// Arguments: whole numbers by value as 32-bit integers, outputs by reference,
// texts as zero-terminated 8-bit strings. A text output of N characters is a
// buffer pre-filled with N blanks and read back after the call (the proxy
// writes at most N characters and a terminator).
//
// Failures: a library that cannot be loaded or attached raises 53 (file not
// found) at the call, an entry the library does not export raises 453; both
// again at every later call until one succeeds.
#pragma once

#include <cstdint>
#include <string>

namespace vx::eft {

// The agent's transaction handle: the hooks' glngDrovanTransNo under the
// exchange's name (one storage; the tender hook aborts and reprints it).
extern std::int32_t& lngDrvTransHandle;

// The agent's date record: day, month and year, 16 bits each, in that order
// (a two-digit year stays as keyed: 25 for 2025).
struct DrvDate {
    std::int16_t Day = 0;
    std::int16_t Month = 0;
    std::int16_t Year = 0;
};
static_assert(sizeof(DrvDate) == 6);

// The card's expiry as the keyed-card copy or the agent's expiry step left
// it; sent with keyed token details.
extern DrvDate udtDrvExpiry;
// A balance run asks for the balance once more (an override was granted
// while reading it).
extern bool gblnBalanceAgain;

namespace DrovanApi {

std::int32_t gf_initialise(const std::string& text);
std::int32_t ft2_open_transaction(std::int32_t first, std::int32_t& handle, std::int32_t timeoutMs);
std::int32_t gf_set_subtenant(std::int32_t handle, const std::string& text);
std::int32_t gf_set_line_of_business(std::int32_t handle, const std::string& text);
std::int32_t gf_set_workstation(std::int32_t handle, const std::string& text);
std::int32_t gf_set_department(std::int32_t handle, std::int32_t department);
std::int32_t gf_set_till(std::int32_t handle, std::int32_t till);
std::int32_t gf_set_cashier(std::int32_t handle, const std::string& text);
std::int32_t gf2_set_reference(std::int32_t handle, const std::string& text);
std::int32_t ft_set_purchase_amount(std::int32_t handle, std::int32_t cents);
std::int32_t ft2_set_refund_amount(std::int32_t handle, std::int32_t kind, std::int32_t cents);
std::int32_t ft_set_payment_amount(std::int32_t handle, std::int32_t cents);
// `buffer` holds the print buffer: its size is the capacity sent.
std::int32_t gf_print(std::int32_t handle, std::int32_t columns, std::int32_t copy, std::int32_t size,
                      std::string& buffer, std::int32_t& out1, std::int32_t& out2, std::int32_t& out3);
std::int32_t ft_set_gratuity_amount(std::int32_t handle, std::int32_t cents);
std::int32_t gf_get_token_details(std::int32_t handle, std::string& card, std::string& holder, std::int32_t& tokenType,
                                  std::int32_t& tenderType, std::int32_t& accountType);
std::int32_t ft_set_skim_validation(std::int32_t handle, const std::string& digits);
// `bytes` receives at most `size` bytes; `size` is sent as the capacity.
std::int32_t gf_auxiliary_details(std::int32_t handle, std::int32_t kind, const std::string& track2, std::int32_t length,
                                  unsigned char* bytes, std::int32_t size, std::int32_t& count);
std::int32_t gf4_manual_token_details(std::int32_t handle, std::int32_t kind, const std::string& holder,
                                      const std::string& card, const DrvDate& expiry, const std::string& cvv);
std::int32_t gf_get_token_expiry_date(std::int32_t handle, DrvDate& expiry);
std::int32_t ft_get_budget_period(std::int32_t handle, std::int16_t& period);
std::int32_t ft_set_budget_period(std::int32_t handle, std::int16_t period);
std::int32_t gf_set_account_type(std::int32_t handle, std::int32_t type);
std::int32_t ft_set_preauthorisation_code(std::int32_t handle, const std::string& code);
// The text outputs are blank-filled fields: their sizes are the capacities.
std::int32_t ft4_commit_transaction(std::int32_t handle, std::int32_t option, std::int32_t& number, std::string& a,
                                    std::string& key, std::string& s, std::string& t4, std::string& t5,
                                    std::string& t6, std::string& t7, std::string& t8, std::string& t9);
std::int32_t ft3_commit_transaction(std::int32_t handle, std::int32_t option, std::int32_t& number, std::string& a,
                                    std::string& key, std::string& s);
std::int32_t gf2_get_balance(std::int32_t handle, std::int32_t& first, std::int32_t& second);
std::int32_t gf_get_override_reason(std::int32_t handle, std::int32_t& reason, std::int32_t& second);
std::int32_t gf_override_granted(std::int32_t handle, const std::string& reason);
std::int32_t gf_confirm(std::int32_t handle);
std::int32_t ft_get_status_by_key(std::string& key, std::string& text, std::uint32_t& time, std::int32_t& status);
std::int32_t ft_abort_transaction(std::int32_t handle);
std::int32_t ft_reconcile(const std::string& filter, const std::string& user, std::int32_t (&outputs)[9]);
std::int32_t gf_get_balance(std::int32_t handle, std::int32_t& balance);
// The brief text of `code` in `buffer` (its size in characters).
void gf_translate_rc(std::int32_t code, std::string& buffer);

// The Windows module name the binding loads ("ftbroker.dll"); tests point
// it at a module no folder holds. Takes effect at the next load.
void SetLibraryName(const std::string& name);
// How many times `entry` (as bound, decorated or plain) was looked up.
std::int32_t LookupCount(const std::string& entry);

} // namespace DrovanApi

// Detaches the library and forgets its handle and every address, so that
// the next call loads and attaches it afresh (a fresh process's state). The
// module stays mapped: threads that called it keep exit hooks into it.
void ResetDrovanApi();

} // namespace vx::eft
