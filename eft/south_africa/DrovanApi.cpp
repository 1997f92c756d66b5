// DrovanApi.cpp - the proxy's functions bound at first call.
#include "eft/south_africa/DrovanApi.h"

#include "eft/EftModule.h"
#include "eft/shared/ProviderPopup.h"
#include "platform/kernel/Modules.h"
#include "platform/vb/VbError.h"

#include <map>
#include <mutex>

namespace vx::eft {

// A second name for the same variable, not a copy: a write through either is seen through both.
std::int32_t& lngDrvTransHandle = glngDrovanTransNo;
DrvDate udtDrvExpiry;
bool gblnBalanceAgain = false;

namespace {

constexpr const char* kDefaultLibrary = "ftbroker.dll";

// What is known about the loaded proxy. module stays null until the attach has fully succeeded,
// addresses holds found entries under the spelling the wrappers use, and lookups counts the
// searches made for each spelling.
struct Binding {
    std::string library = kDefaultLibrary;
    kernel::HMODULE module = nullptr;
    std::map<std::string, kernel::FARPROC> addresses;
    std::map<std::string, std::int32_t> lookups;
};

Binding& State() {
    // Built at first use, so it is ready even when called during another file's static
    // initialisation.
    static Binding binding;
    return binding;
}

// "_name@8" is exported as "name"; other names as they stand.
std::string ExportedName(const std::string& entry) {
    const std::size_t at = entry.rfind('@');
    // For "_ft_set_payment_amount@8" the at sign is at index 22, so the 21 characters from index 1
    // remain: "ft_set_payment_amount". "_@8" would leave nothing and is kept as it stands, as is
    // "gf_confirm".
    if (entry.size() > 1 && entry.front() == '_' && at != std::string::npos && at > 1) {
        return entry.substr(1, at - 1);
    }
    return entry;
}

// An export of the loaded module that the attach itself needs, or null.
template <typename F>
F Own(kernel::HMODULE module, const char* name) {
    // F is taken on trust by the cast, so it must match the export's real signature. The caller
    // checks for null.
    return reinterpret_cast<F>(kernel::GetProcAddress(module, name));
}

[[noreturn]] void NotFound(const std::string& library) {
    vb::Raise(53, "DrovanApi", "File not found: " + library);
}

// Loads and attaches the library once: the runtime support and the TCP
// driver first, on the process's configuration, then the proxy's own entry.
kernel::HMODULE Module() {
    Binding& b = State();
    // Later calls leave here, so the initialisers run once per attach.
    if (b.module != nullptr) return b.module;
    kernel::HMODULE module = kernel::LoadLibrary(b.library.c_str());
    if (module == nullptr) NotFound(b.library);
    using Initialise = std::uint32_t (*)(const char*);
    using Entry = int (*)(std::uint32_t);
    const auto utility = Own<Initialise>(module, "utility_initialise");
    const auto sockets = Own<Initialise>(module, "sockets_initialise");
    const auto entry = Own<Entry>(module, "ftbroker_dll_entry");
    // Evaluation stops at the first failure, so the order is fixed: all three exports must exist
    // before one is called, then the runtime support, the TCP driver and the proxy's entry run in
    // turn. The two initialisers report success with 0, the entry with non-zero. Whichever step
    // fails, the caller gets error 53.
    if (utility == nullptr || sockets == nullptr || entry == nullptr || utility("") != 0 || sockets("") != 0 ||
        !entry(1)) {
        NotFound(b.library);
    }
    // Stored only now, so a failed attach is tried again at the next call.
    b.module = module;
    return module;
}

// Gives the address for a wrapper's entry name, attaching the library on the first need. Three
// calls of gf_confirm make one search; the second and third are served from the map.
kernel::FARPROC Bind(const std::string& entry) {
    Binding& b = State();
    const auto found = b.addresses.find(entry);
    if (found != b.addresses.end()) return found->second;
    kernel::HMODULE module = Module();
    // Counted once the library is attached and before the search, so a name that is not found
    // counts each time it is tried, while a failed load counts nothing.
    ++b.lookups[entry];
    const kernel::FARPROC address = kernel::GetProcAddress(module, ExportedName(entry).c_str());
    if (address == nullptr) vb::Raise(453, "DrovanApi", "Can't find DLL entry point " + entry + " in ftbroker");
    // Only found addresses are kept; a missing entry raises 453 at every call.
    b.addresses.emplace(entry, address);
    return address;
}

// The function type is deduced from the arguments as passed, so each wrapper must hand over
// exactly the types the library expects, such as a 32-bit integer or a pointer to one. A wrong
// type compiles without complaint and breaks the call.
template <typename R, typename... A>
R CallEntry(const char* entry, A... args) {
    return reinterpret_cast<R (*)(A...)>(Bind(entry))(args...);
}

// A fixed field of `text.size()` characters with room for a terminator: the
// proxy's characters up to the terminator it wrote, blank-filled to the
// field's size again.
struct TextBuffer {
    // The buffer keeps a reference to the caller's string, which must outlive it. The string's
    // length on entry is the room the proxy gets, so callers size the field beforehand.
    explicit TextBuffer(std::string& text) : text_(text), bytes_(text.begin(), text.end()) { bytes_.push_back('\0'); }
    // The copy back happens when the wrapper returns, after the call has finished. A field of
    // eight blanks in which the proxy wrote "OK" and a terminator becomes "OK" and six blanks. It
    // also runs when Bind raises.
    ~TextBuffer() {
        // Taken first, because the assignment below shortens the string.
        const std::size_t size = text_.size();
        // Guarantees an end for the assignment even if the proxy filled the field completely.
        bytes_.back() = '\0';
        text_.assign(bytes_.data());
        text_.resize(size, ' ');
    }
    char* data() { return bytes_.data(); }

private:
    std::string& text_;
    std::vector<char> bytes_;
};

// Detaches in the reverse order of the attach: the proxy's entry, then the TCP driver, then the
// runtime support. Each export is looked up again and passed over if absent. Nothing is called
// when no library was attached.
void Reset() {
    Binding& b = State();
    if (b.module != nullptr) {
        using Entry = int (*)(std::uint32_t);
        using Cleanup = void (*)(const char*);
        using General = std::uint32_t (*)(const char*);
        using ExitList = std::uint32_t (*)();
        if (const auto entry = Own<Entry>(b.module, "ftbroker_dll_entry")) entry(0);
        if (const auto specific = Own<Cleanup>(b.module, "specific_cleanup_all")) specific("sockets");
        if (const auto general = Own<General>(b.module, "general_cleanup_all")) {
            general("sockets");
            general("utility");
        }
        if (const auto exits = Own<ExitList>(b.module, "ExitListProc")) exits();
        // The module itself stays mapped: the threads that called it hold
        // exit hooks into its code.
    }
    // The default library name, the empty address map and the zero counts all return together, so
    // the next call attaches afresh.
    b = Binding();
}

} // namespace

namespace DrovanApi {

using I = std::int32_t;

I gf_initialise(const std::string& text) { return CallEntry<I>("gf_initialise", text.c_str()); }

// The proxy writes the new transaction's number straight into handle, which the other wrappers
// then pass as their first argument.
I ft2_open_transaction(I first, I& handle, I timeoutMs) {
    return CallEntry<I>("ft2_open_transaction", first, &handle, timeoutMs);
}

// The text pointer is valid only until the call returns, as in the other wrappers that pass
// c_str().
I gf_set_subtenant(I handle, const std::string& text) {
    return CallEntry<I>("gf_set_subtenant", handle, text.c_str());
}

I gf_set_line_of_business(I handle, const std::string& text) {
    return CallEntry<I>("gf_set_line_of_business", handle, text.c_str());
}

I gf_set_workstation(I handle, const std::string& text) {
    return CallEntry<I>("gf_set_workstation", handle, text.c_str());
}

I gf_set_department(I handle, I department) { return CallEntry<I>("gf_set_department", handle, department); }

I gf_set_till(I handle, I till) { return CallEntry<I>("gf_set_till", handle, till); }

I gf_set_cashier(I handle, const std::string& text) { return CallEntry<I>("gf_set_cashier", handle, text.c_str()); }

I gf2_set_reference(I handle, const std::string& text) {
    return CallEntry<I>("gf2_set_reference", handle, text.c_str());
}

I ft_set_purchase_amount(I handle, I cents) { return CallEntry<I>("ft_set_purchase_amount", handle, cents); }

I ft2_set_refund_amount(I handle, I kind, I cents) {
    return CallEntry<I>("ft2_set_refund_amount", handle, kind, cents);
}

// The decorated name is the cache and count key, so LookupCount must be asked with this same
// spelling; only the export search uses the plain one.
I ft_set_payment_amount(I handle, I cents) { return CallEntry<I>("_ft_set_payment_amount@8", handle, cents); }

// buffer must have its full length before the call. size is passed on as given, so the caller has
// to keep it in step with that length.
I gf_print(I handle, I columns, I copy, I size, std::string& buffer, I& out1, I& out2, I& out3) {
    TextBuffer text(buffer);
    return CallEntry<I>("gf_print", handle, columns, copy, size, text.data(), &out1, &out2, &out3);
}

I ft_set_gratuity_amount(I handle, I cents) { return CallEntry<I>("_ft_set_gratuity_amount@8", handle, cents); }

// Card and holder are separate fields, each refilled to its own length.
I gf_get_token_details(I handle, std::string& card, std::string& holder, I& tokenType, I& tenderType, I& accountType) {
    TextBuffer cardText(card);
    TextBuffer holderText(holder);
    return CallEntry<I>("gf_get_token_details", handle, cardText.data(), holderText.data(), &tokenType, &tenderType,
                        &accountType);
}

I ft_set_skim_validation(I handle, const std::string& digits) {
    return CallEntry<I>("ft_set_skim_validation", handle, digits.c_str());
}

// bytes goes to the proxy directly, not through a TextBuffer, because binary data may contain zero
// bytes that would end a text. count receives the proxy's figure.
I gf_auxiliary_details(I handle, I kind, const std::string& track2, I length, unsigned char* bytes, I size, I& count) {
    return CallEntry<I>("gf_auxiliary_details", handle, kind, reinterpret_cast<const unsigned char*>(track2.c_str()),
                        length, bytes, size, &count);
}

// The expiry travels as the address of the structure, so the layout of DrvDate is part of the
// call's contract.
I gf4_manual_token_details(I handle, I kind, const std::string& holder, const std::string& card, const DrvDate& expiry,
                           const std::string& cvv) {
    return CallEntry<I>("gf4_manual_token_details", handle, kind, holder.c_str(), card.c_str(), &expiry, cvv.c_str());
}

I gf_get_token_expiry_date(I handle, DrvDate& expiry) {
    return CallEntry<I>("gf_get_token_expiry_date", handle, &expiry);
}

// The proxy gets the address of a 16-bit variable here, while the setter below passes the period
// by value, widened to 32 bits.
I ft_get_budget_period(I handle, std::int16_t& period) {
    return CallEntry<I>("ft_get_budget_period", handle, &period);
}

I ft_set_budget_period(I handle, std::int16_t period) {
    return CallEntry<I>("ft_set_budget_period", handle, static_cast<I>(period));
}

I gf_set_account_type(I handle, I type) { return CallEntry<I>("gf_set_account_type", handle, type); }

I ft_set_preauthorisation_code(I handle, const std::string& code) {
    return CallEntry<I>("ft_set_preauthorisation_code", handle, code.c_str());
}

// The nine texts must be nine different strings: each buffer writes its own back on return, so a
// string passed twice would keep only the later write. Their order is the library's argument
// order.
I ft4_commit_transaction(I handle, I option, I& number, std::string& a, std::string& key, std::string& s,
                         std::string& t4, std::string& t5, std::string& t6, std::string& t7, std::string& t8,
                         std::string& t9) {
    TextBuffer ta(a), tk(key), ts(s), b4(t4), b5(t5), b6(t6), b7(t7), b8(t8), b9(t9);
    return CallEntry<I>("ft4_commit_transaction", handle, option, &number, ta.data(), tk.data(), ts.data(), b4.data(),
                        b5.data(), b6.data(), b7.data(), b8.data(), b9.data());
}

// The shorter form has the same leading arguments and stops after s.
I ft3_commit_transaction(I handle, I option, I& number, std::string& a, std::string& key, std::string& s) {
    TextBuffer ta(a), tk(key), ts(s);
    return CallEntry<I>("ft3_commit_transaction", handle, option, &number, ta.data(), tk.data(), ts.data());
}

I gf2_get_balance(I handle, I& first, I& second) { return CallEntry<I>("gf2_get_balance", handle, &first, &second); }

I gf_get_override_reason(I handle, I& reason, I& second) {
    return CallEntry<I>("gf_get_override_reason", handle, &reason, &second);
}

I gf_override_granted(I handle, const std::string& reason) {
    return CallEntry<I>("gf_override_granted", handle, reason.c_str());
}

I gf_confirm(I handle) { return CallEntry<I>("gf_confirm", handle); }

// The key is only read by the proxy, yet passes through a TextBuffer, so a NUL and whatever
// follows it in key come back as blanks.
I ft_get_status_by_key(std::string& key, std::string& text, std::uint32_t& time, I& status) {
    TextBuffer tk(key), tt(text);
    return CallEntry<I>("ft_get_status_by_key", static_cast<const char*>(tk.data()), tt.data(), &time, &status);
}

I ft_abort_transaction(I handle) { return CallEntry<I>("ft_abort_transaction", handle); }

// The array reference makes the compiler insist on exactly nine results, each handed over by its
// own address.
I ft_reconcile(const std::string& filter, const std::string& user, I (&o)[9]) {
    return CallEntry<I>("ft_reconcile", filter.c_str(), user.c_str(), &o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6],
                        &o[7], &o[8]);
}

I gf_get_balance(I handle, I& balance) { return CallEntry<I>("gf_get_balance", handle, &balance); }

void gf_translate_rc(I code, std::string& buffer) {
    TextBuffer text(buffer);
    // The returned pointer is dropped, since the text arrives through buffer, but the return type
    // still has to be named for the call to have the right signature.
    CallEntry<char*>("gf_translate_rc", code, text.data());
}

// The name is read only when the library is attached. Set it before the first call or after
// ResetDrovanApi, which puts the default back.
void SetLibraryName(const std::string& name) { State().library = name; }

I LookupCount(const std::string& entry) {
    // Searching with find, not the index operator, keeps a question about an unused name from
    // adding it to the map.
    const auto found = State().lookups.find(entry);
    return found == State().lookups.end() ? 0 : found->second;
}

} // namespace DrovanApi

// Clears the binding only; the transaction number, the expiry date and gblnBalanceAgain keep their
// values.
void ResetDrovanApi() { Reset(); }

VX_EFT_STATE(ResetDrovanApi);

} // namespace vx::eft
