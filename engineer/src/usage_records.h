// Usage-record files: one line of text per record, appended and read back by path.
//
// Callers name files by absolute path, but only files beneath one base directory are served:
// the part of the path below the base is resolved beneath it with no ".." component and no
// symbolic link anywhere, so a caller cannot reach any other file of the device.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation {

class UsageRecordStore {
  public:
    // `baseDir` is a system path (resolved under the root); `readCap` bounds one read.
    UsageRecordStore(std::string baseDir, size_t readCap);

    // The store of the configured directory (property, else the default).
    static UsageRecordStore FromSettings();

    // Appends `record` and a line break, creating the file with mode 0600 when missing, and
    // flushes. True only when all of it was written and synced. Refused: a path of 40
    // characters or fewer, an empty record, a path outside the base directory.
    bool Save(const std::string& path, const std::string& record) const;

    // The file's bytes (at most the read cap), or empty on any refusal or failure.
    std::vector<uint8_t> Read(const std::string& path) const;

  private:
    // Opens `path` beneath the base directory, or gives -1 (logged).
    int OpenBeneath(const char* caller, const std::string& path, int flags, int mode) const;

    std::string base_dir_;
    size_t read_cap_;
};

}  // namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation
