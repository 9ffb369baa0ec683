// Playback against `vmtouch -t` on the same recorded page set, both from a
// cold cache: the time until every recorded page is resident, and the bytes
// brought into the cache (a page brought in is a page read from disk).
// A report, not a test. Needs a disk file system (not tmpfs) and vmtouch.
//
//   preload_playback_bench [DIR]     DIR: where the files go (default /var/tmp)
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <platform/fs.h>

#include "db_schema.h"
#include "db_statement.h"
#include "playback.h"
#include "preload/preload.h"

namespace {

// 48 files of 1024 pages of 4096 bytes make 192 MiB in all.
constexpr int kFiles = 48;
constexpr int kPagesPerFile = 1024;  // 4 MiB each
constexpr int kPage = 4096;
constexpr char kPkg[] = "com.bench.app";

using Clock = std::chrono::steady_clock;

struct Fixture {
    std::vector<std::string> paths;
    // Each vector holds kPagesPerFile bytes plus a closing zero. Bit 0 set marks a recorded page.
    std::vector<std::vector<unsigned char>> recorded;  // one byte per page
};

// mincore on a read-only shared mapping reports which pages of the file are in the page cache,
// with bit 0 set meaning resident. No page is touched, so mapping and checking fault nothing in.
std::vector<unsigned char> Resident(const std::string& path) {
    std::vector<unsigned char> vec(kPagesPerFile);
    int fd = open(path.c_str(), O_RDONLY);
    void* map = mmap(nullptr, kPagesPerFile * kPage, PROT_READ, MAP_SHARED, fd, 0);
    mincore(map, kPagesPerFile * kPage, vec.data());
    munmap(map, kPagesPerFile * kPage);
    close(fd);
    return vec;
}

// fdatasync comes first so that no page is dirty. POSIX_FADV_DONTNEED drops clean pages, and a
// length of 0 reaches to the end of the file.
void DropAll(const Fixture& fx) {
    for (const auto& p : fx.paths) {
        int fd = open(p.c_str(), O_RDONLY);
        fdatasync(fd);
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        close(fd);
    }
}

// True once every recorded page is resident. Extra resident pages do not count against it.
bool AllRecordedResident(const Fixture& fx) {
    for (size_t i = 0; i < fx.paths.size(); ++i) {
        std::vector<unsigned char> now = Resident(fx.paths[i]);
        for (int p = 0; p < kPagesPerFile; ++p) {
            if ((fx.recorded[i][static_cast<size_t>(p)] & 1) &&
                !(now[static_cast<size_t>(p)] & 1)) {
                return false;
            }
        }
    }
    return true;
}

// Counts every resident page, recorded or not, so readahead beyond the recorded runs shows up as
// extra bytes.
long long ResidentBytes(const Fixture& fx) {
    long long pages = 0;
    for (const auto& p : fx.paths) {
        for (unsigned char v : Resident(p)) pages += v & 1;
    }
    return pages * kPage;
}

// Polls every 200 µs with no time limit. The measured time includes the cost of the mincore scans.
double WaitAllResident(const Fixture& fx, Clock::time_point start) {
    while (!AllRecordedResident(fx)) std::this_thread::sleep_for(std::chrono::microseconds(200));
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

Fixture Build(const std::string& root) {
    Fixture fx;
    // A fixed seed gives the same files and page set on every run.
    std::mt19937 rng(7);
    std::vector<char> page(kPage, 'x');
    std::vector<_file_details> rows(kFiles);
    for (int i = 0; i < kFiles; ++i) {
        std::string path = root + "/data/data/" + kPkg + "/files/f" + std::to_string(i) + ".bin";
        platform::MakeDirs(path.substr(0, path.rfind('/')));
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (int p = 0; p < kPagesPerFile; ++p) {
            // Only the first byte of each page changes, so pages differ from each other.
            page[0] = static_cast<char>(rng());
            if (write(fd, page.data(), kPage) != kPage) abort();
        }
        // fsync puts the data on disk before the cache is dropped, so later reads come from disk.
        fsync(fd);
        close(fd);
        // About a quarter of each file, in runs of 1 to 64 pages, plus the closing zero.
        std::vector<unsigned char> vec(kPagesPerFile + 1, 0);
        // Runs of 1 to 64 pages are each kept with chance 1/4, and the last run is cut at the end
        // of the file. The expected share kept is a quarter.
        for (int p = 0; p < kPagesPerFile;) {
            int run = 1 + static_cast<int>(rng() % 64);
            bool keep = rng() % 4 == 0;
            for (int k = 0; k < run && p < kPagesPerFile; ++k, ++p)
                vec[static_cast<size_t>(p)] = keep;
        }
        int resident = 0;
        for (int p = 0; p < kPagesPerFile; ++p) resident += vec[static_cast<size_t>(p)];
        fx.paths.push_back(path);
        fx.recorded.push_back(vec);
        _file_details& r = rows[static_cast<size_t>(i)];
        memset(&r, 0, sizeof(r));
        snprintf(r.file_name, sizeof(r.file_name), "%s", path.c_str());
        r.file_size = kPagesPerFile * kPage;
        // The loop index orders the rows by file_time_stamp.
        r.file_time_stamp = i;
        struct stat st;
        stat(path.c_str(), &st);
        r.file_modify_time = static_cast<int>(st.st_mtime);
        // Kept pages times 4096, for example 256 pages give 1 MiB.
        r.file_iop_size = resident * kPage;
        // The row points at the fixture's own vector and is only read by update_file_details
        // below.
        r.mincore_array = fx.recorded.back().data();
        r.mincore_len = kPagesPerFile;
    }
    std::vector<_file_details*> list;
    for (auto& r : rows) list.push_back(&r);
    // All 48 rows are written in one transaction.
    update_file_details(kPkg, list.data(), kFiles);
    // Studied once, cache dropped since: playback prefetches the recorded runs.
    preload::iop_query_exec("UPDATE io_pkg_file_tbl SET study_finish = 1, cache_dropped = 1;", {},
                            preload::DbLog::kPrefetch, __LINE__);
    return fx;
}

}  // namespace

int main(int argc, char** argv) {
    std::string base = argc > 1 ? argv[1] : "/var/tmp";
    // Naming the directory by process id keeps runs in different processes apart.
    std::string root = base + "/pwbench." + std::to_string(getpid());
    platform::MakeDirs(root + "/data/system");
    // Must be set before CreateSchema so that the database path resolves under root.
    setenv("VENDOR_ROOT", root.c_str(), 1);
    if (preload::CreateSchema() != 0) {
        fprintf(stderr, "cannot create the database under %s\n", root.c_str());
        return 1;
    }
    Fixture fx = Build(root);
    long long recorded_bytes = 0;
    for (const auto& v : fx.recorded) {
        // Counts only the first kPagesPerFile bytes, leaving out the closing zero.
        for (int p = 0; p < kPagesPerFile; ++p)
            recorded_bytes += (v[static_cast<size_t>(p)] & 1) * kPage;
    }

    DropAll(fx);
    Clock::time_point start = Clock::now();
    // The clock runs until every recorded page is resident, so work still under way after
    // stop_playback returns is counted.
    preload::start_playback(kPkg);
    preload::stop_playback();
    double ours_ms = WaitAllResident(fx, start);
    long long ours_bytes = ResidentBytes(fx);

    DropAll(fx);
    // -t brings the pages into the cache and -q keeps it quiet.
    std::vector<const char*> args = {"vmtouch", "-tq"};
    for (const auto& p : fx.paths) args.push_back(p.c_str());
    args.push_back(nullptr);
    start = Clock::now();
    pid_t child = fork();
    if (child == 0) {
        execvp("vmtouch", const_cast<char* const*>(args.data()));
        // Exit status 127 marks a failed exec, which the check below reports.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "vmtouch failed (is it installed?)\n");
        platform::RemoveTree(root);
        return 1;
    }
    // vmtouch has already exited, so this wait mostly measures its run, process start included.
    double vmtouch_ms = WaitAllResident(fx, start);
    long long vmtouch_bytes = ResidentBytes(fx);
    DropAll(fx);
    platform::RemoveTree(root);

    printf("recorded page set: %d files of %d KiB, %.1f MiB recorded\n", kFiles,
           kPagesPerFile * kPage / 1024, recorded_bytes / 1048576.0);
    printf("%-22s %12s %14s\n", "", "time (ms)", "bytes read");
    printf("%-22s %12.1f %14lld\n", "playback", ours_ms, ours_bytes);
    printf("%-22s %12.1f %14lld\n", "vmtouch -t", vmtouch_ms, vmtouch_bytes);
    // A ratio below 1.00 means playback reached full residency sooner.
    printf("time  playback / vmtouch: %.2f (goal: at most 1.00)\n", ours_ms / vmtouch_ms);
    printf("bytes playback / vmtouch: %.2f; playback / recorded: %.2f (goal: 1.00)\n",
           static_cast<double>(ours_bytes) / static_cast<double>(vmtouch_bytes),
           static_cast<double>(ours_bytes) / static_cast<double>(recorded_bytes));
    return 0;
}
