// Shared fixtures of the brain tests: a private root, a stepped clock, captured log lines and the
// global switches restored after each test.
#pragma once

#include <gtest/gtest.h>
#include <log/log_capture.h>
#include <platform/fake_clock.h>
#include <platform/temp_root.h>

#include <string>

#include "Utils.h"

namespace android {
namespace durazozavid {

// Restores the log level and the five switches when it goes out of scope.
class SwitchesGuard {
  public:
    SwitchesGuard()
        : level_(Utils::loglevel_.load()),
          debug_(Utils::debug_.load()),
          dumpfile_(Utils::dumpfile_.load()),
          noselect_(Utils::noselect_.load()),
          profile_(Utils::profile_.load()),
          observeonly_(Utils::observeonly_.load()) {}
    ~SwitchesGuard() {
        Utils::loglevel_ = level_;
        Utils::debug_ = debug_;
        Utils::dumpfile_ = dumpfile_;
        Utils::noselect_ = noselect_;
        Utils::profile_ = profile_;
        Utils::observeonly_ = observeonly_;
    }

  private:
    int32_t level_;
    bool debug_, dumpfile_, noselect_, profile_, observeonly_;
};

// A test that runs in its own root with a fake clock and sees the brain's log lines.
class BrainTest : public ::testing::Test {
  protected:
    void SetUp() override { platform::clock::UseFakeClock(1000000000LL); }
    void TearDown() override { platform::clock::UseRealClock(); }

    static std::string Line(char level, const std::string& text) {
        return std::string(1, level) + " DURazozavid: " + text;
    }
    bool Logged(char level, const std::string& text) const {
        return capture_.Contains(Line(level, text));
    }
    size_t CountLines(char level, const std::string& text) const {
        size_t n = 0;
        for (const std::string& l : capture_.Lines()) n += (l == Line(level, text));
        return n;
    }

    SwitchesGuard switches_;
    platform::TempRoot root_;
    platform::log::LogCapture capture_;
};

}  // namespace durazozavid
}  // namespace android
