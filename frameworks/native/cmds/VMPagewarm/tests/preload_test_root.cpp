/*
 * Builds a private root folder for one test, preferring a disk file system over tmpfs so
 * page-cache residency can be observed, and points VENDOR_ROOT at it for the lifetime of a
 * PreloadRoot. The folder is chosen first, then VENDOR_ROOT is set, then the Android-style
 * subfolders are made through Path, which goes through platform::RootPath. The free helpers write
 * files and evict them from the page cache, read residency with mmap and mincore, and request
 * residency with fadvise. MakeResident then polls Residency until it equals the PagesOf vector
 * built from the same ranges.
 */
#include "preload_test_root.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cutils/properties.h>
#include <gtest/gtest.h>
#include <platform/fs.h>
#include <platform/root.h>

#include "capture_filter.h"

namespace preload_test {
namespace {

// Page size used for the file layout, the fadvise offsets and the mincore page count.
constexpr int kPage = 4096;

// A statfs failure counts as not tmpfs.
bool IsTmpfs(const std::string& dir) {
    struct statfs fs;
    return statfs(dir.c_str(), &fs) == 0 && fs.f_type == TMPFS_MAGIC;
}

// The first candidate folder on disk whose path the capture filter would not skip.
std::string PickBase(bool* on_disk) {
    std::vector<std::string> candidates;
    // An explicit PRELOAD_TEST_DIR is tried before the built-in candidates.
    if (const char* env = getenv("PRELOAD_TEST_DIR")) candidates.push_back(env);
    candidates.push_back("/var/tmp");
    candidates.push_back("/tmp");
    candidates.push_back(PRELOAD_TEST_BUILD_DIR);
    for (const std::string& base : candidates) {
        char real[PATH_MAX];
        // Candidates that do not exist are skipped; realpath resolves symlinks, so the tmpfs check
        // and the filter both see the real folder.
        if (realpath(base.c_str(), real) == nullptr) continue;
        std::string dir = real;
        // The trailing slash makes the filter judge the folder as a directory prefix.
        if (IsTmpfs(dir) || !preload::PassesFilterList((dir + "/").c_str())) continue;
        *on_disk = true;
        return dir;
    }
    *on_disk = false;
    // Fallback with on_disk false, so SKIP_WITHOUT_DISK skips residency tests.
    return "/tmp";
}

}  // namespace

PreloadRoot::PreloadRoot() {
    std::string base = PickBase(&on_disk_);
    std::string pattern = base + "/pw.XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated copy of the
    // pattern.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // On failure the test is marked failed but construction goes on, with dir_ still holding the
    // unexpanded pattern.
    if (mkdtemp(buf.data()) == nullptr) ADD_FAILURE() << "mkdtemp under " << base;
    dir_ = buf.data();
    // The previous value is kept so the destructor can put it back instead of unsetting it.
    if (const char* old = getenv("VENDOR_ROOT")) {
        had_root_ = true;
        saved_root_ = old;
    }
    setenv("VENDOR_ROOT", dir_.c_str(), 1);
    platform::MakeDirs(Path("/data/system"));
    platform::MakeDirs(Path("/data/app"));
    platform::MakeDirs(Path("/system/app"));
    platform::MakeDirs(Path("/system/priv-app"));
    platform::MakeDirs(Path("/dev/socket"));
}

PreloadRoot::~PreloadRoot() {
    // The tree is removed before VENDOR_ROOT is restored or unset.
    platform::RemoveTree(dir_);
    if (had_root_) {
        setenv("VENDOR_ROOT", saved_root_.c_str(), 1);
    } else {
        unsetenv("VENDOR_ROOT");
    }
}

std::string PreloadRoot::Path(const std::string& abs_path) const {
    return platform::RootPath(abs_path);
}

void WriteColdFile(const std::string& path, int pages, int tail) {
    // The parent folder is everything before the last '/'.
    platform::MakeDirs(path.substr(0, path.rfind('/')));
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // ASSERT in a void function returns early, leaving no descriptor open.
    ASSERT_GE(fd, 0) << path;
    std::vector<char> page(kPage);
    for (int i = 0; i < pages; ++i) {
        // Pages get letters cycling a to z, so neighbouring pages differ.
        memset(page.data(), 'a' + i % 26, page.size());
        // Only the last page is shortened: pages 3 and tail 100 write 4096, 4096 and 3996 bytes,
        // 12188 in all, which Residency rounds back up to 3 pages.
        size_t len = (i == pages - 1) ? page.size() - static_cast<size_t>(tail) : page.size();
        ASSERT_EQ(write(fd, page.data(), len), static_cast<ssize_t>(len));
    }
    // Dirty pages are not dropped by POSIX_FADV_DONTNEED, so data is flushed first.
    fsync(fd);
    close(fd);
    DropFromCache(path);
}

void DropFromCache(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A missing file is ignored.
    if (fd < 0) return;
    fdatasync(fd);
    // Offset 0 with length 0 covers the whole file.
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

// Ranges are inclusive and must lie within [0, pages): pages 5 with {0,1} and {3,3} gives true,
// true, false, true, false.
std::vector<bool> PagesOf(int pages, const std::vector<std::pair<int, int>>& ranges) {
    std::vector<bool> set(static_cast<size_t>(pages), false);
    for (auto [first, last] : ranges) {
        for (int p = first; p <= last; ++p) set[static_cast<size_t>(p)] = true;
    }
    return set;
}

std::vector<bool> Residency(const std::string& path) {
    std::vector<bool> result;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // An unopenable file gives an empty vector, as does a zero-length one.
    if (fd < 0) return result;
    struct stat st;
    fstat(fd, &st);
    // Rounds up, so a partial last page counts: 12188 bytes give 3 pages.
    size_t pages = (static_cast<size_t>(st.st_size) + kPage - 1) / kPage;
    if (pages > 0) {
        void* map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
        std::vector<unsigned char> vec(pages);
        // If mmap fails, vec stays zero and every page reports non-resident.
        if (map != MAP_FAILED) {
            mincore(map, static_cast<size_t>(st.st_size), vec.data());
            munmap(map, static_cast<size_t>(st.st_size));
        }
        // Only the low bit of each mincore byte means resident.
        for (unsigned char v : vec) result.push_back((v & 1) != 0);
    }
    close(fd);
    return result;
}

void MakeResident(const std::string& path, const std::vector<std::pair<int, int>>& ranges) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    for (auto [first, last] : ranges) {
        // Page ranges become byte ranges: {2,4} asks for offset 8192, length 12288.
        posix_fadvise(fd, static_cast<off_t>(first) * kPage,
                      static_cast<off_t>(last - first + 1) * kPage, POSIX_FADV_WILLNEED);
    }
    close(fd);
    // The wait needs an exact match, so pages outside the ranges must also be non-resident; a file
    // fresh from WriteColdFile meets that.
    std::vector<bool> want = PagesOf(static_cast<int>(Residency(path).size()), ranges);
    ASSERT_TRUE(platform::WaitUntil([&] { return Residency(path) == want; }, kWaitLimit, kPollStep))
        << path;
}

void SetProperty(const char* key, const char* value) {
    // A non-zero result fails the test and names the key.
    ASSERT_EQ(property_set(key, value), 0) << key;
}

}  // namespace preload_test
