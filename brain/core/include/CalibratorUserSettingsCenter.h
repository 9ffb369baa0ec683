// The process's one registry of run-time user settings.
//
// Owners (the Selector and the calibrator's parts) register an action per alias; a dumpsys batch
// update reaches them through OnUserSettingParameter, which runs the action under the centre's
// recursive mutex. An alias always reaches the owner that registered it last.
//
// Owners must call WithdrawUserSettings(this) at the start of their destructor: it removes, under
// the centre's mutex, only the entries still bound to that owner (a newer owner may have taken the
// alias over since). An action therefore never runs after its owner is gone, and a setting for an
// alias without an entry is reported as an unknown key.
//
// Lock order: the centre's mutex, then the owner's own lock. Register outside the owner's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "PerfRecords.h"

namespace android {
namespace durazozavid {
namespace CalibratorSettings {

// Applies one value text to the setting's owner; rejects a bad value by raising an error
// (std::invalid_argument, std::domain_error, ...) and leaves the owner unchanged.
using UserSettingAction = std::function<void(const std::string& value)>;

// "nan", "NAN" and "reset", matched exactly.
bool IsResetCommand(const std::string& text);

class UserSettingsCenter {
  public:
    static constexpr int32_t kDefaultVersion = 3;

    // The one centre, created on first use.
    static UserSettingsCenter* GetInstance();

    // Binds `action` to `alias` for `owner`, replacing any earlier entry of that alias.
    void RegisterUserSetting(const std::string& alias, UserSettingAction action, const void* owner);
    // Removes every entry still bound to `owner`. Waits for a running action to finish.
    void WithdrawUserSettings(const void* owner);

    // Runs the action of param.param1 with param.param2. Every failure is caught and logged;
    // always returns 0.
    int32_t OnUserSettingParameter(const CONFIG_PARAM& param);

    int32_t GetVersion() const;
    bool GetLockBrixState() const;

    void SetVersion(const std::string& value);
    void SetLockBrixState(const std::string& value);

    UserSettingsCenter(const UserSettingsCenter&) = delete;
    UserSettingsCenter& operator=(const UserSettingsCenter&) = delete;

  private:
    UserSettingsCenter();

    struct Entry {
        UserSettingAction action;
        const void* owner = nullptr;
    };

    const int32_t defaultVersion_ = kDefaultVersion;
    int32_t version_ = kDefaultVersion;
    bool doesLockBrixState = false;
    std::map<std::string, Entry> dictionary_;
    mutable std::recursive_mutex mutex_;
};

}  // namespace CalibratorSettings
}  // namespace durazozavid
}  // namespace android
