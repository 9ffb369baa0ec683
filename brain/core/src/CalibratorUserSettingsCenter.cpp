/*
 * Keeps one process-wide table from setting aliases to actions tagged with an owner pointer, and
 * runs the matching action for each incoming parameter. The centre registers its own version and
 * lock-state aliases when built; other owners add theirs and withdraw them all at once by owner.
 * Every access holds one recursive mutex, so an action may call back into the centre on the same
 * thread. Errors raised by an action are logged and never passed to the caller.
 */
#include "CalibratorUserSettingsCenter.h"

#include <stdexcept>

#include "StringHelpers.h"
#include "Utils.h"

namespace android {
namespace durazozavid {
namespace CalibratorSettings {

bool IsResetCommand(const std::string& text) {
    return text == "nan" || text == "NAN" || text == "reset";
}

// Built once, on the first call, even when several threads make that first call together.
UserSettingsCenter* UserSettingsCenter::GetInstance() {
    static UserSettingsCenter instance;
    return &instance;
}

UserSettingsCenter::UserSettingsCenter() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // All seven aliases are owned by the centre itself, so WithdrawUserSettings(this) would remove
    // them too.
    for (const char* alias : {"Version", "version", "Ver", "ver", "esu"}) {
        RegisterUserSetting(
            alias, [this](const std::string& v) { SetVersion(v); }, this);
    }
    for (const char* alias : {"lock_ais_enable", "lock_brix"}) {
        RegisterUserSetting(
            alias, [this](const std::string& v) { SetLockBrixState(v); }, this);
    }
    AIS_LOGI("[CalibratorSettings] Init Version as: %d", version_);
    AIS_LOGI("[CalibratorSettings] Init Lock Brix State as: %d", doesLockBrixState ? 1 : 0);
}

void UserSettingsCenter::RegisterUserSetting(const std::string& alias, UserSettingAction action,
                                             const void* owner) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // operator[] creates a missing entry. Registering an alias that already exists replaces both
    // its action and its owner, so the last registrant wins.
    Entry& entry = dictionary_[alias];
    entry.action = std::move(action);
    entry.owner = owner;
}

void UserSettingsCenter::WithdrawUserSettings(const void* owner) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // erase returns the following iterator, so the loop advances by hand only past entries it
    // keeps.
    for (auto it = dictionary_.begin(); it != dictionary_.end();) {
        if (it->second.owner == owner) {
            it = dictionary_.erase(it);
        } else {
            ++it;
        }
    }
}

int32_t UserSettingsCenter::OnUserSettingParameter(const CONFIG_PARAM& param) {
    static const std::string kFirstLine =
        "\nError occur while setting the Calibrator parameters:\n";
    std::string text;
    try {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // A copy, so an action that re-registers its own alias does not destroy itself.
        const UserSettingAction action = dictionary_.at(param.param1).action;
        const std::string value = param.param2;
        // The lock stays held while the action runs. An action that takes another mutex, such as
        // the selector's, takes it after this one.
        action(value);
        return 0;
    } catch (const std::out_of_range&) {
        text = kFirstLine + "\t Unkown key: '" + param.param1 + "'\n" + "\t Note:\n" +
               "\t\t USER_SETTINGS.cmd = '" + param.cmd + "'\n" + "\t\t USER_SETTINGS.param1 = '" +
               param.param1 + "'\n" + "\t\t USER_SETTINGS.param2 = '" + param.param2 + "'\n";
    } catch (const std::runtime_error& e) {
        // Any runtime_error from the action is reported as a busy setting process, whatever its
        // cause. invalid_argument and domain_error fall through to the next handler.
        text = kFirstLine + "\t The setting process (HierarchyMutex) is buzy.\n" + "---\n" +
               e.what() + "\n";
    } catch (const std::exception& e) {
        text = kFirstLine + "\t std exception is thrown, this may because the user specified\n" +
               "\t key or value is invalid.\n" + "\t Exception info:\n" + "---\n" + e.what() + "\n";
    } catch (...) {
        text = kFirstLine + "\t Unkown exception is thrown.";
    }
    AIS_LOGE("%s", text.c_str());
    // Failure also returns 0; the log line is the only trace of the error.
    return 0;
}

int32_t UserSettingsCenter::GetVersion() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return version_;
}

bool UserSettingsCenter::GetLockBrixState() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return doesLockBrixState;
}

void UserSettingsCenter::SetVersion(const std::string& value) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (IsResetCommand(value)) {
        version_ = defaultVersion_;
        AIS_LOGI("[UserSettingsCenter]\t Reset Version to %d", version_);
        return;
    }
    int target = 0;
    // Non-numeric text throws here, leaving version_ unchanged.
    ConvertStringToValue(value, target);
    if (target < 0) {
        throw std::invalid_argument(
            "\nError occur while UserSettingsCenter::SetVersion():\nInvalid targetVersion = " +
            value + "\n" + "\t The target value must >= 0\n" + "\t However:" +
            "\t\t after converted to int, targetVersion = '" + ToString(target) + "'\n");
    }
    version_ = target;
    AIS_LOGI("[UserSettingsCenter]\t Set Version to %d", version_);
}

void UserSettingsCenter::SetLockBrixState(const std::string& value) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (IsResetCommand(value)) {
        doesLockBrixState = false;
        AIS_LOGI("[UserSettingsCenter]\t Reset doesLockBrixState to %d", 0);
        return;
    }
    int target = 0;
    ConvertStringToValue(value, target);
    // Only 0 and 1 are accepted; 2 throws with the converted value in the text, and the state
    // keeps its old value.
    if (target != 0 && target != 1) {
        throw std::invalid_argument(
            "\nError occur while UserSettingsCenter::SetLockBrixState():\nInvalid targetValue = " +
            value + "\n" + "\t The target value must = 0 or 1\n" + "\t However:" +
            "\t\t after converted to int, targetValue = '" + ToString(target) + "'\n");
    }
    doesLockBrixState = target != 0;
    AIS_LOGI("[UserSettingsCenter]\t Set doesLockBrixState to %d", doesLockBrixState ? 1 : 0);
}

}  // namespace CalibratorSettings
}  // namespace durazozavid
}  // namespace android
