/*
 * Holds the boost mode and writes it as text to the kernel module's boost parameter. SetMode
 * parses and stores a setting and then writes it. WritePaused writes "1" without changing the
 * stored mode, so a later WriteMode restores the user's choice.
 */
#include "BoostSwitch.h"

#include <kestrel/kt_interface.h>

#include <stdexcept>

#include "CalibratorUserSettingsCenter.h"
#include "StringHelpers.h"
#include "Utils.h"

namespace android {
namespace durazozavid {

BoostSwitch::BoostSwitch() : device_(kestrel::kFpsBoostEnablePath) {}

void BoostSwitch::SetMode(const std::string& value) {
    if (CalibratorSettings::IsResetCommand(value)) {
        mode_ = kDefaultMode;
        AIS_LOGI("[Selector]\t Reset Boost Mode to %d.\n", mode_);
    } else {
        int mode = 0;
        ConvertStringToValue(value, mode);
        // Text that is not a number throws before mode_ changes, and so does any other number. In
        // both cases neither the stored mode nor the device is touched.
        if (mode != 0 && mode != 1) {
            throw std::domain_error(
                "\nError occur while Selector::SetBoostMode():\nInvalid target Boost Mode: '" +
                value + "'\n" + "\t The target value must = 0 or 1\n");
        }
        mode_ = mode;
        AIS_LOGI("[Selector]\t Set boost_mode to %d", mode_);
    }
    WriteMode();
}

void BoostSwitch::WriteMode() {
    device_.SetTargetStatus(ToString(mode_));
}

void BoostSwitch::WritePaused() {
    device_.SetTargetStatus("1");
}

}  // namespace durazozavid
}  // namespace android
