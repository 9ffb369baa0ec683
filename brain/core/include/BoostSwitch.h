// The kernel module's fps_boost_enable parameter as the selector drives it: the boost mode (a
// user setting, "0" by default) while the app is in front, "1" while it is paused. The word is
// written only when it differs from the file's, and re-checked on a frame after a long gap
// (CharacterDevice).
//
// Not thread-safe: the owning Selector calls it under its mutex.
#pragma once

#include <cstdint>
#include <string>

#include "CharacterDevice.h"

namespace android {
namespace durazozavid {

class BoostSwitch {
  public:
    static constexpr int32_t kDefaultMode = 0;

    BoostSwitch();

    // The user setting: "0" or "1", or a reset word for the default. Writes the mode. Raises
    // std::invalid_argument (not a number) or std::domain_error (another number); nothing
    // changes then.
    void SetMode(const std::string& value);
    // Back to the default mode, written at the next WriteMode.
    void ResetMode() { mode_ = kDefaultMode; }
    // Writes the mode (the app is in front).
    void WriteMode();
    // Writes "1" (the app is paused).
    void WritePaused();
    // The per-frame check of the file.
    void Update() { device_.Update(); }

    int32_t GetMode() const { return mode_; }

  private:
    int32_t mode_ = kDefaultMode;
    CalibratorLibs::CharacterDevice device_;
};

}  // namespace durazozavid
}  // namespace android
