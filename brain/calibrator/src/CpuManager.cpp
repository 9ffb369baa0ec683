/*
 * Switches CPU cores between a closed and a released setting by writing fixed words to two system
 * control files, as the user settings ask. Each ControlFile keeps its path, two commands, a
 * re-read interval and a cached status. Update re-reads the files at most once per interval. It
 * writes the close commands when the always-close setting is on, or when compressing FPS with that
 * setting on, and the release commands otherwise. Writes are skipped when the cache already holds
 * the command. OnPause re-reads at once and releases a big core that a setting closed, and one
 * mutex guards the files and both settings.
 */
#include "CpuManager.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <platform/clock.h>
#include <platform/root.h>

#include "CalibratorUserSettingsCenter.h"
#include "StringHelpers.h"
#include "Utils.h"

namespace android {
namespace durazozavid {
namespace CalibratorLibs {

using CalibratorSettings::IsResetCommand;
using CalibratorSettings::UserSettingsCenter;

namespace {

constexpr const char* kBigCorePath = "/dev/cpuset/top-app/cpus";
constexpr const char* kCpuIsolationPath = "/sys/devices/system/cpu/cpu4/core_ctl/min_cpus";
constexpr float kNsPerMs = 1000000.0f;

// Writes `command` without a line end; false when the open, the write or the close failed.
bool writeWord(const std::string& path, const char* command) {
    // Opening with "w" truncates the file before the word is written.
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return false;
    const size_t length = std::strlen(command);
    const bool written = std::fwrite(command, 1, length, file) == length;
    const bool closed = std::fclose(file) == 0;
    // A failed close also counts as a failure, since fclose is where buffered data is flushed.
    return written && closed;
}

}  // namespace

// Starting each last-read time at now means Update first reads a file only after its interval
// (10000 ms or 9000 ms) has passed; OnPause forces an earlier read.
CpuManager::CpuManager()
    : bigCore_{kBigCorePath,
               "0-7",
               "0-6",
               10000.0f,
               "[CpuManager][read] \t currentBigCoreStatus = %s",
               "[CpuManager][write] \t writeCommandToBigCore: %s",
               platform::clock::NowNs(),
               {}},
      cpuIsolation_{kCpuIsolationPath,
                    "2",
                    "3",
                    9000.0f,
                    "[CpuManager][read] \t currentCpuIsolationStatus = %s",
                    "[CpuManager][write] \t writeCommandToCpuIsolationControl: %s",
                    platform::clock::NowNs(),
                    {}} {
    initUserSettings();
}

CpuManager::~CpuManager() {
    UserSettingsCenter::GetInstance()->WithdrawUserSettings(this);
    // Calling OnPause here releases a big core that was left closed by a setting.
    OnPause();
}

void CpuManager::initUserSettings() {
    UserSettingsCenter* center = UserSettingsCenter::GetInstance();
    for (const char* alias : {"close_big_core_always", "cbca"}) {
        center->RegisterUserSetting(
            alias, [this](const std::string& value) { SetCloseBigCoreAlways(value); }, this);
    }
    for (const char* alias : {"close_big_core_when_compressing_fps", "cbcwcf"}) {
        center->RegisterUserSetting(
            alias, [this](const std::string& value) { SetCloseBigCoreWhenCompressingFPS(value); },
            this);
    }
}

void CpuManager::updateCurrentStatus(ControlFile& file, bool force) {
    const int64_t now = platform::clock::NowNs();
    // 12,000,000,000 ns since the last read is 12000 ms, which is past the 10000 ms big-core
    // interval.
    const float sinceRead_ms = static_cast<float>(now - file.lastRead_ns) / kNsPerMs;
    if (!force && sinceRead_ms < file.rereadInterval_ms) return;
    // Cleared first, so a file that cannot be opened leaves an empty status. An empty status
    // matches no command, so the next write always goes through.
    file.currentStatus.clear();
    std::ifstream input(platform::RootPath(file.path));
    // Extraction reads one whitespace-delimited word, so only the file's first token is kept.
    if (input.is_open()) input >> file.currentStatus;
    file.lastRead_ns = now;
    AIS_LOGD(file.readLog, file.currentStatus.c_str());
}

void CpuManager::writeCommand(ControlFile& file, const char* command) {
    // Skipping on a match avoids rewriting the same word on every Update.
    if (file.currentStatus == command) return;
    if (writeWord(platform::RootPath(file.path), command)) {
        AIS_LOGD(file.writeLog, command);
    } else {
        AIS_LOGE("[CpuManager][write] \t failed to write '%s' to %s", command, file.path);
    }
    // The cache takes the command either way, so a failing file is tried again only after a
    // re-read finds another word.
    file.currentStatus = command;
}

void CpuManager::writeClose() {
    writeCommand(bigCore_, bigCore_.closeCommand);
    writeCommand(cpuIsolation_, cpuIsolation_.closeCommand);
}

void CpuManager::writeRelease() {
    writeCommand(bigCore_, bigCore_.releaseCommand);
    writeCommand(cpuIsolation_, cpuIsolation_.releaseCommand);
}

void CpuManager::Update(bool isCompressingFps) {
    std::lock_guard<std::mutex> lock(mutex_);
    updateCurrentStatus(bigCore_, false);
    updateCurrentStatus(cpuIsolation_, false);
    // The always setting wins. The setters keep the two settings from both being true.
    if (userSpecifiedShouldCloseBigCoreAlways_) {
        AIS_LOGD("[CpuManager] since userSpecifiedShouldCloseBigCoreAlways = %d, BigCore OFF!", 1);
        writeClose();
    } else if (isCompressingFps && userSpecifiedShouldCloseBigCoreWhenCompressingFPS_) {
        AIS_LOGD(
            "[CpuManager] since userSpecifiedShouldCloseBigCoreWhenCompressingFPS = %d, "
            "BigCore OFF!",
            1);
        writeClose();
    } else {
        writeRelease();
    }
}

void CpuManager::OnPause() {
    std::lock_guard<std::mutex> lock(mutex_);
    updateCurrentStatus(bigCore_, true);
    updateCurrentStatus(cpuIsolation_, true);
    const bool anySetting = userSpecifiedShouldCloseBigCoreAlways_ ||
                            userSpecifiedShouldCloseBigCoreWhenCompressingFPS_;
    // Only the big-core status is checked, but both files get the release command, and only when a
    // setting could have closed them.
    if (bigCore_.currentStatus == bigCore_.closeCommand && anySetting) {
        AIS_LOGD("[CpuManager] release Big Core settings:");
        writeRelease();
    }
}

void CpuManager::SetCloseBigCoreAlways(const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (IsResetCommand(value)) {
        userSpecifiedShouldCloseBigCoreAlways_ = false;
        AIS_LOGI("[Calibrator]\t Reset userSpecifiedShouldCloseBigCoreAlways.\n");
        return;
    }
    bool target = false;
    ConvertStringToValue(value, target);
    // Turning this on while the other setting is on throws and changes nothing; turning it off is
    // always allowed.
    if (target && userSpecifiedShouldCloseBigCoreWhenCompressingFPS_) {
        throw std::invalid_argument(
            std::string("\nError occur while CpuManager::SetCloseBigCoreAlways():\n") +
            "Only one of the following settings should be specified:\n" +
            "\t userSpecifiedShouldCloseBigCoreAlways with target value = " + value + "'\n" +
            "\t userSpecifiedShouldCloseBigCoreWhenCompressingFPS with target value = '" +
            ToString(userSpecifiedShouldCloseBigCoreWhenCompressingFPS_) + "\n");
    }
    userSpecifiedShouldCloseBigCoreAlways_ = target;
    AIS_LOGI("[Calibrator]\t Set userSpecifiedShouldCloseBigCoreAlways to %d", target ? 1 : 0);
}

void CpuManager::SetCloseBigCoreWhenCompressingFPS(const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (IsResetCommand(value)) {
        userSpecifiedShouldCloseBigCoreWhenCompressingFPS_ = false;
        AIS_LOGI("[Calibrator]\t Reset userSpecifiedShouldCloseBigCoreWhenCompressingFPS.\n");
        return;
    }
    bool target = false;
    ConvertStringToValue(value, target);
    if (target && userSpecifiedShouldCloseBigCoreAlways_) {
        throw std::invalid_argument(
            std::string("\nError occur while CpuManager::SetCloseBigCoreWhenCompressingFPS():\n") +
            "Only one of the following settings should be specified:\n" +
            "\t userSpecifiedShouldCloseBigCoreAlways = " +
            ToString(userSpecifiedShouldCloseBigCoreAlways_) + "\n" +
            "\t userSpecifiedShouldCloseBigCoreWhenCompressingFPS with target value = '" + value +
            "'\n");
    }
    userSpecifiedShouldCloseBigCoreWhenCompressingFPS_ = target;
    AIS_LOGI("[Calibrator]\t Set userSpecifiedShouldCloseBigCoreWhenCompressingFPS to %d",
             target ? 1 : 0);
}

}  // namespace CalibratorLibs
}  // namespace durazozavid
}  // namespace android
