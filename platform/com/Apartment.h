// Apartment.h - a thread's use of COM: entering and leaving a
// single-threaded apartment.
//
// Exports: CoInitializeEx, CoInitialize, CoUninitialize, IsComInitialized,
// COINIT_APARTMENTTHREADED, COINIT_MULTITHREADED.
//
// Model: each thread keeps a count of its initialisations and the model the
// first one chose. Objects here need no apartment to be created or called,
// so the count only answers what a caller asks of it: S_OK for the first
// initialisation, S_FALSE for a repeated one of the same model,
// RPC_E_CHANGED_MODE (not counted) for the other model; CoUninitialize
// undoes one counted initialisation and does nothing on a thread without.
#pragma once

#include <cstdint>

#include "platform/com/HResult.h"

namespace vx::com {

inline constexpr std::uint32_t COINIT_MULTITHREADED = 0x0;
inline constexpr std::uint32_t COINIT_APARTMENTTHREADED = 0x2;
inline constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);

HRESULT CoInitializeEx(void* reserved, std::uint32_t model);
// The single-threaded apartment.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();
// True while the calling thread holds at least one initialisation.
bool IsComInitialized();

} // namespace vx::com
