// EpsNumber.cpp - the shared operation counter.
#include "vove/EpsNumber.h"

#include "vove/CDatos.h"
#include "vove/ResultCodes.h"

#include <cstdio>
#include <cstring>

namespace vx::vove {

namespace {

// The decimal value of a setting's digits (leading zeros allowed).
long ValueOf(const char* text, int length) {
    // Stops at the first non-digit: "000042" gives 42, an empty text 0.
    long value = 0;
    for (int i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

} // namespace

int NextEpsReferenceNumber(CDatos& datos, char* out) {
    NamedLock* lock = datos.EpsLock();
    if (!lock) {
        datos.Trace(1, kTraceInter, "Error de ReadConfig=%d", kDatosFile);
        return -1;
    }
    int result = -1;
    // The closing message is composed under the lock but traced after its release.
    char closing[128] = {};
    {
        // Held from the read to the write; otherwise two processes could read the same value and
        // give out the same number.
        NamedLockHold hold(*lock);
        datos.Trace(3, kTraceInter, "++++ EPS BLOQUEADO ++++");
        char stored[7] = {};
        int storedLength = 6;
        const int readCode = datos.ReadConfig("Common", "Eps_Rn", stored, storedLength);
        long value = 0;
        if (readCode == kDatosOk) {
            value = ValueOf(stored, storedLength);
            datos.Trace(3, kTraceInter, "\tEPS_Reference_Number leido=%ld", value);
        }
        char limitText[7] = {};
        int limitLength = 6;
        const int limitCode = datos.ReadConfig("Common", "Limit_Eps", limitText, limitLength);
        if (readCode != kDatosOk || limitCode != kDatosOk) {
            std::snprintf(closing, sizeof closing, "Error de ReadConfig=%d",
                          readCode != kDatosOk ? readCode : limitCode);
        } else {
            // With limit 500, 41 gives 42, while 500 or anything above it gives 1. The limit has
            // at most six digits, so the result fits the six written.
            const long next = value < ValueOf(limitText, limitLength) ? value + 1 : 1;
            char digits[32];
            // The precision pads with zeros, so 42 becomes "000042".
            std::snprintf(digits, sizeof digits, "%.*ld", 6, next);
            datos.Trace(3, kTraceInter, "\tEPS_Reference_Number a grabar=%s", digits);
            int length = 6;
            const int updateCode = datos.UpdateConfig("Common", "Eps_Rn", digits, length);
            if (updateCode != kDatosOk) {
                std::snprintf(closing, sizeof closing, "Error de UpdateConfig=%d", updateCode);
            } else {
                // `out` is filled only after the new value is stored, so a failed call leaves it
                // untouched and gives out no number.
                std::memcpy(out, digits, 6);
                out[6] = '\0';
                datos.InsertLogOperation(out);
                result = 0;
                std::snprintf(closing, sizeof closing, "\tEPS_Reference_Number generated=%ld", next);
            }
        }
    }
    datos.Trace(3, kTraceInter, "++++ EPS DESBLOQUEADO ++++");
    datos.Trace(1, kTraceInter, "%s", closing);
    return result;
}

} // namespace vx::vove
