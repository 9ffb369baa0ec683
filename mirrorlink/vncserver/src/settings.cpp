#include "settings.h"

#include <cutils/properties.h>

namespace vdsrv {

int32_t HandshakeTimeoutMs() {
    int32_t ms = property_get_int32(kHandshakeTimeoutMsProperty, kHandshakeTimeoutMsDefault);
    return ms > 0 ? ms : kHandshakeTimeoutMsDefault;
}

}  // namespace vdsrv
