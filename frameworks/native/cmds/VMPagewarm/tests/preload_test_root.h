// A private root tree for one libpreload test, on a disk file system when one
// is available (page-cache tests need real residency; tmpfs pages are always
// resident), with helpers to lay out files and steer their page residency.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <platform/wait_until.h>

namespace preload_test {

class PreloadRoot {
  public:
    PreloadRoot();
    ~PreloadRoot();
    PreloadRoot(const PreloadRoot&) = delete;
    PreloadRoot& operator=(const PreloadRoot&) = delete;

    const std::string& dir() const { return dir_; }
    // False when only tmpfs was available: page residency cannot be tested.
    bool on_disk() const { return on_disk_; }
    // The real path of an Android path under this root.
    std::string Path(const std::string& abs_path) const;

  private:
    std::string dir_;
    std::string saved_root_;
    bool had_root_ = false;
    bool on_disk_ = false;
};

// Writes `pages` pages of data (the last one `tail` bytes short), fsyncs and
// evicts the file from the page cache. Creates parent folders.
void WriteColdFile(const std::string& path, int pages, int tail = 0);
// Evicts a file from the page cache.
void DropFromCache(const std::string& path);
// Asks for exactly these pages (ranges [first, last]) and waits until they are resident.
void MakeResident(const std::string& path, const std::vector<std::pair<int, int>>& ranges);
// Residency of every page of the file.
std::vector<bool> Residency(const std::string& path);
// Pages set in `ranges` for a file of `pages` pages.
std::vector<bool> PagesOf(int pages, const std::vector<std::pair<int, int>>& ranges);
// How long a test waits (platform::WaitUntil) for what the library's threads, the host program
// or the kernel do, and how often it looks again: each look reads a log, procfs or a file's
// page residency.
constexpr std::chrono::seconds kWaitLimit(10);
constexpr std::chrono::milliseconds kPollStep(10);

void SetProperty(const char* key, const char* value);

}  // namespace preload_test

// Skips a test that needs real page residency when the root is on tmpfs.
#define SKIP_WITHOUT_DISK(root)                                                         \
    if (!(root).on_disk())                                                              \
    GTEST_SKIP() << "no disk file system for a test root (only tmpfs): page residency " \
                    "cannot be observed"
