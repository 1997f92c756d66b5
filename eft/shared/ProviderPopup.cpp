// ProviderPopup.cpp - unloading a provider popup (see ProviderPopup.h).
#include "eft/shared/ProviderPopup.h"

#include "platform/forms/Dispatch.h"
#include "platform/forms/Form.h"

namespace vx::eft {

// Holds the values that provider screens and the session exchange, and unloads a popup through
// whichever form face its object shows.
bool gflagUKPopupUsed = false;
std::string gstrPEDResponse;
std::int32_t glngDrovanTransNo = 0;

void UnloadPopup(const vb::ObjectRef& popup) {
    // The casts test the object at run time. ProviderPopup comes first, so an object with both
    // faces unloads the form it names itself; Nothing fails both casts.
    if (auto* own = dynamic_cast<ProviderPopup*>(popup.Get())) {
        forms::Unload(own->PopupForm());
    } else if (auto* face = dynamic_cast<forms::FormObject*>(popup.Get())) {
        forms::Unload(face->Target());
    }
}

} // namespace vx::eft
