// SessionObjects.cpp - the add-in's module-wide service objects and register
// values.
#include "eft/shared/SessionObjects.h"

#include "eft/EftModule.h"

namespace vx::eft {

// Holds the single instance of each shared service and register value, and returns them all to
// their initial state on request.
vb::Ref<clsLog> gobjLog;
vb::Ref<clsTranslate> gobjTranslate;
vb::Ref<clsRegistry> gobjRegistry;
vb::Ref<clsRegionalSettings> gobjRegionalSettings;

std::string gstrRegisterID;
udtStore gStore;
std::int16_t gintBatchNumber = 0;

void ResetSessionState() {
    gobjLog.Reset();
    gobjTranslate.Reset();
    gobjRegistry.Reset();
    gobjRegionalSettings.Reset();
    gstrRegisterID.clear();
    // A fresh record brings back the member defaults, so a field added to udtStore is cleared here
    // too.
    gStore = udtStore{};
    gintBatchNumber = 0;
}

VX_EFT_STATE(ResetSessionState);

} // namespace vx::eft
