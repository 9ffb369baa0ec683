/*
 * Builds and inspects a device-shaped file tree under a private TempRoot for the engineer tests.
 * The constructor lays out one storage layout: sparse by-name partitions, empty radio files for
 * the integrated layouts, and the persist and data directories. storage() derives the
 * StorageLayout flags from the layout given to the constructor, not from the files on disk. Every
 * accessor maps a system path through Path() into the root, so the tests read and write the same
 * files as the code under test. FileSizeLimit lowers the file-size limit for one scope to force
 * short writes, and Property reads a system property.
 */
#include "engineer_tree.h"

#include <cutils/properties.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <platform/fs.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

namespace engineer_test {

namespace {

constexpr int64_t kMiB = 1024 * 1024;

// The radio files of the integrated layout; they must exist to be written.
const char* const kRadioFiles[] = {
    "exp_operator_switch.config",
    "exp_region_netlock.config",
    "exp_operator_simlock_switch.config",
    "exp_operator_simlock_times.config",
    "exp_open_market_singlecard.config",
    "exp_sim_operator_switch.config",
    "exp_operator_devicelock_status.config",
    "exp_operator_devicelock_imsi.config",
    "exp_operator_devicelock_days.config",
    "exp_operator_devicelock_last_bind_time.config",
    "exp_operator_devicelock_iccid.config",
    "exp_operator_devicelock_first_bind_time.config",
    "exp_operator_devicelock_unlock_time.config",
};

std::string Parent(const std::string& path) {
    // rfind gives npos for a path without '/', and substr then returns the whole path.
    return path.substr(0, path.rfind('/'));
}

}  // namespace

EngineerTree::EngineerTree(Layout layout) : layout_(layout) {
    if (layout == Layout::kLegacy) {
        // Sizes are in bytes; ftruncate leaves these partitions sparse, reading as zeros
        // everywhere.
        MakeSparse(kReserve4, 16 * kMiB);
        MakeSparse(kReserveExp1, 4096);
        storage_files_ = {kReserve4, kReserveExp1};
    } else {
        MakeSparse(kVurnReserve1, 5 * kMiB);
        storage_files_ = {kVurnReserve1};
        for (const char* name : kRadioFiles) {
            // The radio files are made empty, because the service only writes radio files that
            // already exist.
            MakeFile(std::string(kRadioDir) + name, "");
            storage_files_.push_back(std::string(kRadioDir) + name);
        }
        platform::MakeDirs(Path("/mnt/vendor/vurnreserve/system/config"));
        // Only the UFS tree gets an empty /dev/block/sda.
        if (layout == Layout::kIntegratedUfs) MakeFile("/dev/block/sda", "");
    }
    platform::MakeDirs(Path("/mnt/vendor/persist/engineermode"));
    platform::MakeDirs(Path("/mnt/vendor/persist/camera"));
    platform::MakeDirs(Path("/mnt/vendor/persist/usage"));
    platform::MakeDirs(Path("/data"));
}

vendor::velmora::zezodazoz::engineer::V1_0::implementation::StorageLayout EngineerTree::storage()
    const {
    vendor::velmora::zezodazoz::engineer::V1_0::implementation::StorageLayout s;
    // Both integrated layouts set reserveIntegrate, and the legacy layout counts as eMMC storage
    // along with the integrated eMMC one.
    s.reserveIntegrate = layout_ != Layout::kLegacy;
    s.emmcStorage = layout_ != Layout::kIntegratedUfs;
    return s;
}

std::vector<uint8_t> EngineerTree::Read(const std::string& abs) const {
    // The whole-file read uses the file's current size as the byte count.
    return Read(abs, 0, static_cast<size_t>(Size(abs)));
}

std::vector<uint8_t> EngineerTree::Read(const std::string& abs, int64_t offset, size_t size) const {
    // The buffer starts at the full size and is shrunk to what pread returned, so a short file
    // gives fewer bytes and a failed read gives none.
    std::vector<uint8_t> bytes(size, 0);
    int fd = ::open(Path(abs).c_str(), O_RDONLY);
    // EXPECT rather than ASSERT, because the function returns a value; a missing file fails the
    // test and gives an empty vector.
    EXPECT_GE(fd, 0) << abs;
    if (fd < 0) return {};
    ssize_t n = ::pread(fd, bytes.data(), size, offset);
    ::close(fd);
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return bytes;
}

void EngineerTree::Write(const std::string& abs, int64_t offset,
                         const std::vector<uint8_t>& bytes) const {
    platform::MakeDirs(Parent(Path(abs)));
    // No O_TRUNC, so bytes outside the written range stay as they were.
    int fd = ::open(Path(abs).c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0) << abs;
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

void EngineerTree::MakeSparse(const std::string& abs, int64_t size) const {
    platform::MakeDirs(Parent(Path(abs)));
    // O_TRUNC followed by ftruncate empties an existing file and extends it again to exactly
    // `size` zero bytes.
    int fd = ::open(Path(abs).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << abs;
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

void EngineerTree::MakeFile(const std::string& abs, const std::string& text) const {
    ASSERT_TRUE(root_.WriteFile(abs, text)) << abs;
}

int64_t EngineerTree::Size(const std::string& abs) const {
    struct stat st;
    // A failed stat, such as for a missing file, gives -1.
    if (::stat(Path(abs).c_str(), &st) != 0) return -1;
    return st.st_size;
}

bool EngineerTree::Exists(const std::string& abs) const {
    return ::access(Path(abs).c_str(), F_OK) == 0;
}

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
    saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit;
    ::getrlimit(RLIMIT_FSIZE, &limit);
    saved_soft_ = limit.rlim_cur;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    struct rlimit limit;
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // The soft limit is restored before the handler, so writes that run once the handler is back
    // are no longer held to the lowered limit.
    limit.rlim_cur = saved_soft_;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, saved_handler_);
}

std::string Property(const char* key) {
    // A zeroed buffer and an empty default make an unset property read as "".
    char value[PROPERTY_VALUE_MAX] = {};
    property_get(key, value, "");
    return value;
}

}  // namespace engineer_test
