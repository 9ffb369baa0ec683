// The runtime's fatal-error helper and the instrumentation switch.
#define LOG_TAG "HidlSupport"

#include <hidl/HidlInternal.h>

#include <cutils/properties.h>
#include <log/log.h>

namespace android {
namespace hardware {
namespace details {

void logAlwaysFatal(const char* msg) {
    // The message goes through "%s", so percent signs in it are printed and not read as format
    // directives; __android_log_assert aborts the process.
    __android_log_assert(nullptr, LOG_TAG, "%s", msg);
}

}  // namespace details

HidlInstrumentor::HidlInstrumentor(const std::string& package, const std::string& insterface)
    : mInstrumentationPackage(package), mInterfaceName(insterface) {}

HidlInstrumentor::~HidlInstrumentor() = default;

void HidlInstrumentor::configureInstrumentation(bool log) {
    // The property is read on each call and counts as off when unset.
    bool enable = property_get_bool("hal.instrumentation.enable", false) != 0;
    // Only a change of state is acted on, so repeated calls with the same setting log nothing.
    if (enable != mEnableInstrumentation) {
        mEnableInstrumentation = enable;
        if (log) {
            ALOGI("%s instrumentation for %s::%s", enable ? "Enabling" : "Disabling",
                  mInstrumentationPackage.c_str(), mInterfaceName.c_str());
        }
    }
}

}  // namespace hardware
}  // namespace android
