/*
 * Reads the selector's settings from system properties and parses the DDR mode text.
 * ReadProperties sets the CPU scale-back parameter, an optional fixed DDR frequency snapped to a
 * DDR level, the CPU mode, the request priority and the default DDR mode. RegisterSelectorSettings
 * binds the DDR and boost mode handlers under several aliases each.
 */
#include "SelectorSettings.h"

#include <cutils/properties.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "SelectorProperties.h"
#include "StringHelpers.h"
#include "Utils.h"

namespace android {
namespace durazozavid {

void SelectorSettings::ReadProperties(const std::vector<int>& ddrLevels) {
    const std::string text = ReadPropertyText(kScaleBackParam);
    const float scaleBack = static_cast<float>(std::atof(text.c_str()));
    // atof yields 0 for non-numeric text and NaN fails the test, so both fall back to a factor of
    // 1.
    if (scaleBack > 0.0f) {
        cpuScaleBack = scaleBack;
        AIS_LOGI("[Selector]\t Set cpuScaleBackParameter to %f", scaleBack);
    } else {
        cpuScaleBack = 1.0f;
        AIS_LOGD("[Selector]\t Failed Set cpuScaleBackParameter to target value: '%s'",
                 text.c_str());
    }

    const float temp = ReadFloatProperty(kLockDdrFreq);
    AIS_LOGI("[Selector][userSpecifiedDdrFreq]\t temp = %f", temp);
    // Compared as a float first: a huge value must not overflow the int conversion.
    if (temp >= 1.0f) {
        // Snapped by NearestFrequency, so the value sent is always one of ddrLevels_, or 0 when
        // there are none.
        userSpecifiedDdrFreq = NearestFrequency(ddrLevels, temp);
        AIS_LOGI("[Selector]\t Set userSpecifiedDdrFreq to %d", userSpecifiedDdrFreq);
    } else {
        userSpecifiedDdrFreq = 0;
    }

    // The CPU mode is set to lock here whatever the properties hold.
    cpuMode = kCpuModeLock;
    prioSetting = property_get_int32(kSetPrioFreqProperty, kDefaultPrioSetting);
    AIS_LOGD("[Selector] %s : %d", "cpu_mode_property", cpuMode.load());
    AIS_LOGD("[Selector] %s : %d", kSetPrioFreqProperty, prioSetting);
    ddrMode = kDefaultDdrMode;
}

// Text that is not a number throws std::invalid_argument from ConvertStringToValue. Trailing text
// is ignored, so "3x" gives 3. A negative mode throws std::domain_error.
int32_t ParseDdrMode(const std::string& value) {
    int mode = 0;
    ConvertStringToValue(value, mode);
    if (mode < 0) {
        throw std::domain_error(
            "\nError occur while Selector::SetDdrMode():\nInvalid target DDR Mode: '" + value +
            "'\n" + "\t The target value must >= 0\n");
    }
    return mode;
}

void RegisterSelectorSettings(const void* owner,
                              const CalibratorSettings::UserSettingAction& onDdrMode,
                              const CalibratorSettings::UserSettingAction& onBoostMode) {
    CalibratorSettings::UserSettingsCenter* center =
        CalibratorSettings::UserSettingsCenter::GetInstance();
    // Each alias is registered with the same owner, so withdrawing that owner removes every alias.
    for (const char* alias : {"DdrMode", "ddr_mode", "set_ddr_mode"}) {
        center->RegisterUserSetting(alias, onDdrMode, owner);
    }
    for (const char* alias : {"boost_mode", "BoostMode"}) {
        center->RegisterUserSetting(alias, onBoostMode, owner);
    }
}

// Returns the first level strictly above the target, or the last level. For levels {200,400,800}:
// 300 gives 400, 400 gives 800, and 900 gives 800.
int NearestFrequency(const std::vector<int>& levels, float target) {
    if (levels.empty()) return 0;
    const auto searchEnd = levels.end() - 1;
    const auto above = std::upper_bound(levels.begin(), searchEnd, target, [](float t, int level) {
        return t < static_cast<float>(level);
    });
    const int result = above != searchEnd ? *above : levels.back();
    if (Utils::IsDebugFlagLoggable(ANDROID_LOG_DEBUG)) {
        const float diff = static_cast<float>(result) - target;
        AIS_LOGD_FLAG("[Selector][GetNearestFrequency] targetFreq = %f", target);
        AIS_LOGD_FLAG("[Selector][GetNearestFrequency] lowerBound = %d", result);
        AIS_LOGD_FLAG("[Selector][GetNearestFrequency] \t diff = %f", diff);
        AIS_LOGD_FLAG("[Selector][GetNearestFrequency] upperBound = %d", result);
        AIS_LOGD_FLAG("[Selector][GetNearestFrequency] \t diff = %f", diff);
    }
    return result;
}

}  // namespace durazozavid
}  // namespace android
