// Declare.h - declared externals: a function of a shared library, bound by
// its exact export name at its first call (VB's Declare statement).
//
// Exports: Declare<R(A...)>, SetLibraryMapping, MapLibraryName,
// BindExport, DateRecord.
//
// Model: a Declare names a Windows library ("ftbroker", "QSRules.dll") and
// an entry. Nothing is looked up until the first call: then the library is
// loaded through the library mapping (a Windows library name to a shared
// library path; by default "lib" + the lower-case file name without ".dll" +
// ".so", found by the loader's normal search) and the entry is found by its
// exact name (a decorated name "_name@8" is looked up as exported on this
// platform, "_name$8": ELF reserves "@" for symbol versions). Library handle
// and address are kept for the process's life. A
// library that cannot be loaded raises 53, a missing entry 453, each at that
// first call and again at every later call until it succeeds.
//
// Arguments follow the declarations of the system: 32-bit longs by value
// (std::int32_t), outputs by reference (std::int32_t*), texts as
// zero-terminated 8-bit strings (const char*), text outputs as a buffer the
// caller pre-fills to its size (std::string(size, ' ') passed as data()), and
// the date record of three 16-bit fields by reference (DateRecord*).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vx::vb {

// The 3 x 16-bit date record some exports fill (year, month, day).
struct DateRecord {
    std::uint16_t year;
    std::uint16_t month;
    std::uint16_t day;
};

// Replaces the mapping from Windows library names to shared library paths
// (another module, or a test, points names at its own libraries); an empty
// function restores the default mapping.
void SetLibraryMapping(std::function<std::string(std::string_view library)> mapping);
// The shared library path a Windows library name maps to.
std::string MapLibraryName(std::string_view library);
// Loads the library (kept loaded) and finds the entry; raises 53 or 453.
void* BindExport(std::string_view library, std::string_view entry);

template <class Signature>
class Declare;

template <class R, class... A>
class Declare<R(A...)> {
public:
    Declare(std::string library, std::string entry) : library_(std::move(library)), entry_(std::move(entry)) {}

    R operator()(A... args) {
        void* address = address_.load(std::memory_order_acquire);
        if (!address) {
            address = BindExport(library_, entry_);
            address_.store(address, std::memory_order_release);
        }
        return reinterpret_cast<R (*)(A...)>(address)(args...);
    }

    bool IsBound() const noexcept { return address_.load(std::memory_order_acquire) != nullptr; }
    const std::string& Library() const noexcept { return library_; }
    const std::string& Entry() const noexcept { return entry_; }

private:
    std::string library_;
    std::string entry_;
    std::atomic<void*> address_{nullptr};
};

} // namespace vx::vb
