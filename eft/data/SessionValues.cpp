// SessionValues.cpp - the module-wide session values (see SessionValues.h).
#include "eft/data/SessionValues.h"

namespace vx::eft {

std::string gstrRegisterID;
udtStore gStore;
std::int16_t gintBatchNumber = 0;

void ResetSessionValues() {
    gstrRegisterID.clear();
    gStore = udtStore{};
    gintBatchNumber = 0;
}

} // namespace vx::eft
