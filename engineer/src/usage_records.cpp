// Implements UsageRecordStore. Save and Read check the caller's path and data, then call
// OpenBeneath, which confines the path to the base directory before opening it. FromSettings takes
// the directory from a system property, falling back to a default, and fixes the read cap. Each
// call opens, uses and closes its own descriptor through ScopedFd, so no file state is kept
// between calls.
#define LOG_TAG "VurnEngineerService"

#include "usage_records.h"

#include <cutils/properties.h>
#include <fcntl.h>
#include <log/log.h>
#include <platform/beneath.h>
#include <platform/root.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engineer_settings.h"
#include "file_io.h"
#include "path_rules.h"
#include "scoped_fd.h"

namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation {

namespace {

// Checked against the whole path the caller passes, before confinement: a 41-character path passes
// the check, and a 40-character one is refused.
constexpr size_t kMinPathLength = 41;

// The part of `path` below `base`, or empty when `path` is not beneath it or names a parent
// ("..") anywhere.
std::string RelativeBeneath(const std::string& base, const std::string& path) {
    // The ".." test applies to the remainder, so a remainder such as "a/../x" is refused even
    // though the path starts with the base.
    std::string rel = platform::PathBelow(path, base);
    return HasParentComponent(rel) ? std::string() : rel;
}

}  // namespace

UsageRecordStore::UsageRecordStore(std::string baseDir, size_t readCap)
    : base_dir_(std::move(baseDir)), read_cap_(readCap) {}

UsageRecordStore UsageRecordStore::FromSettings() {
    char dir[PROPERTY_VALUE_MAX] = {};
    // property_get copies the default when the property is unset or empty.
    property_get(kPropUsageRecordDir, dir, kDefaultUsageRecordDir);
    return UsageRecordStore(dir, kUsageRecordReadCap);
}

int UsageRecordStore::OpenBeneath(const char* caller, const std::string& path, int flags,
                                  int mode) const {
    // Confinement comes before any filesystem access, so a path outside the base is refused
    // without opening anything.
    std::string rel = RelativeBeneath(base_dir_, path);
    if (rel.empty()) {
        ALOGE("%s usage path outside %s: %s", caller, base_dir_.c_str(), path.c_str());
        return -1;
    }
    int fd =
        platform::OpenBeneath(platform::RootPath(base_dir_), rel, flags, static_cast<mode_t>(mode));
    if (fd < 0) {
        ALOGE("open %s failed! err:%s", path.c_str(), strerror(errno));
        return -1;
    }
    return fd;
}

bool UsageRecordStore::Save(const std::string& path, const std::string& record) const {
    static const char kCaller[] = "saveVelmoraUsageRecords";
    if (path.size() < kMinPathLength) {
        ALOGE("%s invalid usage path", kCaller);
        return false;
    }
    if (record.empty()) {
        ALOGE("%s invalid usage records", kCaller);
        return false;
    }
    ::umask(0);
    int fd = OpenBeneath(kCaller, path, O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (fd < 0) return false;
    ScopedFd closer(fd);
    // appendLineAndSync adds the line break; only a positive result counts as saved.
    return appendLineAndSync(fd, record.data(), record.size()) > 0;
}

std::vector<uint8_t> UsageRecordStore::Read(const std::string& path) const {
    static const char kCaller[] = "readVelmoraUsageRecords";
    if (path.size() < kMinPathLength) {
        ALOGE("%s invalid usage path", kCaller);
        return {};
    }
    int fd = OpenBeneath(kCaller, path, O_RDONLY, 0);
    if (fd < 0) return {};
    ScopedFd closer(fd);
    // The size comes from seeking to the end; the offset must then go back to the start, or the
    // read would return nothing.
    off_t size = ::lseek(fd, 0, SEEK_END);
    if (size < 0 || ::lseek(fd, 0, SEEK_SET) < 0) {
        ALOGD("read failed! size:%d", -1);
        return {};
    }
    size_t wanted = static_cast<size_t>(size);
    // A file larger than read_cap_ is not refused: its first read_cap_ bytes are returned and the
    // cut is logged.
    if (wanted > read_cap_) {
        ALOGE("%s %s holds %lld bytes, reading the first %zu", kCaller, path.c_str(),
              static_cast<long long>(size), read_cap_);
        wanted = read_cap_;
    }
    std::vector<uint8_t> bytes(wanted, 0);
    ssize_t count;
    // A single read, retried only when interrupted; if fewer bytes arrive than asked for, the
    // shorter result is returned.
    do {
        count = ::read(fd, bytes.data(), wanted);
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        ALOGD("read no content! size:%d", -1);
        return {};
    }
    // Trims the zero-filled buffer to the bytes actually read.
    bytes.resize(static_cast<size_t>(count));
    return bytes;
}

}  // namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation
