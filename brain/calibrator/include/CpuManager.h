// Closes the device's big core for the app the calibrator serves, and gives it back.
//
// Two kernel files: the top-app cpuset ("0-6" closes CPU 7, "0-7" releases it) and the CPU-4
// cluster's core-control minimum ("3" closed, "2" released). The manager caches the word it last
// read or wrote per file, writes only when the wanted word differs, and re-reads a file only
// after its re-read interval (10000 ms for the cpuset, 9000 ms for core control) or on pause.
// Paths resolve under the platform root directory.
//
// Update runs on the worker thread; OnPause and the setting handlers on binder threads. All take
// the one mutex, and no other lock is taken under it.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace android {
namespace durazozavid {
namespace CalibratorLibs {

class CpuManager {
  public:
    // Registers "close_big_core_always"/"cbca" and "close_big_core_when_compressing_fps"/
    // "cbcwcf"; touches no file.
    CpuManager();
    // Withdraws this object's setting actions, then OnPause().
    ~CpuManager();
    CpuManager(const CpuManager&) = delete;
    CpuManager& operator=(const CpuManager&) = delete;

    // Per sample: closes the big core when a setting asks for it, else releases it.
    void Update(bool isCompressingFps);
    // Re-reads both files and releases the big core when this manager's settings had closed it.
    void OnPause();

    // Setting actions: a reset word clears; "0"/"1" otherwise (std::invalid_argument for other
    // texts, or when both settings would be on).
    void SetCloseBigCoreAlways(const std::string& value);
    void SetCloseBigCoreWhenCompressingFPS(const std::string& value);

  private:
    // One control file with its cached word and re-read clock.
    struct ControlFile {
        const char* path;
        const char* releaseCommand;
        const char* closeCommand;
        float rereadInterval_ms;
        const char* readLog;
        const char* writeLog;
        int64_t lastRead_ns;
        std::string currentStatus;
    };

    void initUserSettings();
    void updateCurrentStatus(ControlFile& file, bool force);
    void writeCommand(ControlFile& file, const char* command);
    void writeClose();
    void writeRelease();

    ControlFile bigCore_;
    ControlFile cpuIsolation_;
    bool userSpecifiedShouldCloseBigCoreAlways_ = false;
    bool userSpecifiedShouldCloseBigCoreWhenCompressingFPS_ = false;
    std::mutex mutex_;
};

}  // namespace CalibratorLibs
}  // namespace durazozavid
}  // namespace android
