/*
 * Reads the two session time limits from Android system properties and falls back to the compiled
 * defaults in settings.h.
 */
#include "settings.h"

#include <cutils/properties.h>

namespace vdsrv {

namespace {
// property_get_int32 yields the fallback when the property is unset or malformed, and zero or
// negative values are replaced too: -5 gives the default.
int32_t PositiveMs(const char* property, int32_t fallback) {
    int32_t ms = property_get_int32(property, fallback);
    return ms > 0 ? ms : fallback;
}
}  // namespace

int32_t HandshakeTimeoutMs() {
    return PositiveMs(kHandshakeTimeoutMsProperty, kHandshakeTimeoutMsDefault);
}

int32_t SendTimeoutMs() {
    return PositiveMs(kSendTimeoutMsProperty, kSendTimeoutMsDefault);
}

}  // namespace vdsrv
