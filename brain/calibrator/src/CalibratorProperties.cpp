#include "CalibratorProperties.h"

#include <cstdlib>

#include "Utils.h"

namespace android {
namespace durazozavid {
namespace CalibratorLibs {

size_t ReadCountProperty(const CalibratorProperty& property, const char* logPrefix,
                         const char* what, size_t fallback) {
    const std::string text = ReadPropertyText(property);
    const int value = std::atoi(text.c_str());
    if (value < 1) {
        // A negative count would let a queue grow without bound, 0 would never let a stage end.
        AIS_LOGE("%s\t Failed to Set %s to target: '%s'", logPrefix, what, text.c_str());
        return fallback;
    }
    return static_cast<size_t>(value);
}

}  // namespace CalibratorLibs
}  // namespace durazozavid
}  // namespace android
