// Apartment.cpp - per-thread initialisation counts.
#include "platform/com/Apartment.h"

namespace vx::com {
namespace {

// Counts COM initialisations separately for each thread. The first one fixes the thread's model,
// later ones must ask for the same, and CoUninitialize takes one back; at 0 a new model may be
// chosen.
struct ThreadApartment {
    int count = 0;
    std::uint32_t model = COINIT_APARTMENTTHREADED;
};

thread_local ThreadApartment tApartment;

} // namespace

HRESULT CoInitializeEx(void*, std::uint32_t model) {
    const std::uint32_t wanted = (model & COINIT_APARTMENTTHREADED) ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED;
    if (tApartment.count > 0) {
        // A refused call adds nothing to the count, so it must not be paired with CoUninitialize.
        if (tApartment.model != wanted) return RPC_E_CHANGED_MODE;
        ++tApartment.count;
        return S_FALSE;
    }
    tApartment.model = wanted;
    tApartment.count = 1;
    return S_OK;
}

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
    if (tApartment.count > 0) --tApartment.count;
}

bool IsComInitialized() { return tApartment.count > 0; }

} // namespace vx::com
