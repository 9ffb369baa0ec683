// Capture and playback against the real page cache of files on disk.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "request_fixture.h"

namespace preload_test {
namespace {

// Two packages, so that playback of kOther can sit between a capture and a playback of kPkg.
constexpr char kPkg[] = "com.example.alpha";
constexpr char kCode[] = "/data/app/com.example.alpha-1";
constexpr char kOther[] = "com.example.other";
constexpr char kOtherCode[] = "/data/app/com.example.other-1";

class PageCache : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        SKIP_WITHOUT_DISK(root_);
        // Each name maps to a path and its page count. Every file is written out of cache, and
        // these four are the files the capture is expected to record.
        files_ = {
            {"apk", {root_.Path(std::string(kCode) + "/base.apk"), 16}},
            {"odex", {root_.Path(std::string(kCode) + "/oat/arm64/base.odex"), 8}},
            {"state", {root_.Path(std::string("/data/data/") + kPkg + "/files/state.bin"), 32}},
            {"lib", {root_.Path(std::string("/data/data/") + kPkg + "/lib/libx.so"), 12}},
        };
        for (auto& [name, file] : files_) WriteColdFile(file.first, file.second);
        // Too small for the walk: never captured.
        WriteColdFile(root_.Path(std::string("/data/data/") + kPkg + "/files/tiny"), 1, 1);
    }

    // at() throws for an unknown name, so a misspelled name fails the test instead of silently
    // adding an entry.
    const std::string& File(const char* name) { return files_.at(name).first; }
    int Pages(const char* name) { return files_.at(name).second; }
    void DropAll() {
        for (auto& [name, file] : files_) DropFromCache(file.first);
    }

    std::map<std::string, std::pair<std::string, int>> files_;
};

TEST_F(PageCache, FullCyclePrefetchesExactlyTheStudiedPages) {
    // First launch: the app touches a few pages; the capture records the files.
    MakeResident(File("apk"), {{0, 3}});
    MakeResident(File("state"), {{0, 1}, {10, 12}});
    // Pid "4242" starts a capture; the "-1" starts below run playback instead.
    ASSERT_EQ(IopStart("4242", kPkg, kCode), 0);
    WaitForWork();
    std::vector<_file_details> rows = Rows(kPkg);
    // Four rows: the tiny file is not among them.
    ASSERT_EQ(rows.size(), 4U);
    // Base files first, in walk order: the oat folder, then the code folder.
    EXPECT_STREQ(rows[0].file_name, File("odex").c_str());
    EXPECT_STREQ(rows[1].file_name, File("apk").c_str());
    // After the first capture nothing has been studied yet.
    for (auto& r : rows) EXPECT_EQ(r.study_finish, 0) << r.file_name;

    // Playback of another package, then of this one: new rows only get their cache dropped.
    ASSERT_EQ(IopStart("-1", kOther, kOtherCode), 0);
    WaitForWork();
    ASSERT_EQ(IopStart("-1", kPkg, kCode), 0);
    WaitForWork();
    for (auto& [name, file] : files_) {
        // Every page of every file is out of cache after playback, because rows that have not been
        // studied only get their cache dropped; nothing is counted in total_data.
        EXPECT_EQ(Residency(file.first), std::vector<bool>(static_cast<size_t>(file.second)))
            << name;
    }
    EXPECT_EQ(total_data, 0);
    for (auto& r : Rows(kPkg)) EXPECT_EQ(r.cache_dropped, 1) << r.file_name;

    // Second launch from a cold cache, studied by the next capture.
    MakeResident(File("apk"), {{0, 3}, {8, 8}});
    MakeResident(File("state"), {{2, 5}});
    MakeResident(File("lib"), {{0, 11}});
    // This capture studies the pages made resident just above.
    ASSERT_EQ(IopStart("4242", kPkg, kCode), 0);
    WaitForWork();
    for (auto& r : Rows(kPkg)) EXPECT_EQ(r.study_finish, 1) << r.file_name;

    ASSERT_EQ(IopStart("-1", kOther, kOtherCode), 0);
    WaitForWork();
    // Empties the cache so that only the playback's prefetch can bring pages back.
    DropAll();
    ASSERT_EQ(IopStart("-1", kPkg, kCode), 0);
    WaitForWork();

    const std::map<std::string, std::vector<bool>> expected = {
        {"apk", PagesOf(16, {{0, 3}, {8, 8}})},
        {"state", PagesOf(32, {{2, 5}})},
        {"lib", PagesOf(12, {{0, 11}})},
        {"odex", PagesOf(8, {})},
    };
    for (auto& [name, pages] : expected) {
        // The prefetch reads ahead asynchronously, so residency is polled until it matches before
        // the exact check.
        EXPECT_TRUE(platform::WaitUntil([&] { return Residency(File(name.c_str())) == pages; },
                                        kWaitLimit, kPollStep))
            << name;
        EXPECT_EQ(Residency(File(name.c_str())), pages) << name;
    }
    // MakeResident ranges include both ends. apk pages 0–3 and 8 make 5, state pages 2–5 make 4,
    // and lib pages 0–11 make 12, so 21 pages of 4096 bytes are prefetched.
    EXPECT_EQ(total_data, (5 + 4 + 12) * 4096);
    for (auto& r : Rows(kPkg)) {
        if (r.file_name == File("odex")) {
            EXPECT_EQ(r.disabled, 1);  // studied with nothing resident
        } else {
            // Studied rows with resident pages are prefetched, not dropped.
            EXPECT_EQ(r.cache_dropped, 0) << r.file_name;
        }
    }
}

TEST_F(PageCache, UnstudiedFileHasItsCacheDropped) {
    ASSERT_EQ(IopStart("4242", kPkg, kCode), 0);
    WaitForWork();
    // These pages become resident after only the first capture, so playback drops them; the wait
    // covers the drop.
    MakeResident(File("state"), {{0, 31}});
    MakeResident(File("lib"), {{3, 4}});
    preload::start_playback(kPkg);
    preload::stop_playback();
    EXPECT_TRUE(platform::WaitUntil([&] { return Residency(File("state")) == PagesOf(32, {}); },
                                    kWaitLimit, kPollStep));
    EXPECT_EQ(Residency(File("lib")), PagesOf(12, {}));
    EXPECT_EQ(total_data, 0);
}

TEST_F(PageCache, ChangedBaseApkRemovesThePackagesRows) {
    ASSERT_EQ(IopStart("4242", kPkg, kCode), 0);
    WaitForWork();
    ASSERT_EQ(Rows(kPkg).size(), 4U);
    struct stat st;
    ASSERT_EQ(stat(File("apk").c_str(), &st), 0);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec += 100;  // an upgrade rewrote the package
    ASSERT_EQ(utimensat(AT_FDCWD, File("apk").c_str(), times, 0), 0);
    preload::start_playback(kPkg);
    preload::stop_playback();
    // A base.apk with a later time than the one recorded removes every row of the package, not
    // just the apk's row.
    EXPECT_EQ(get_total_file(kPkg), 0);
}

TEST_F(PageCache, MissingFileRowIsDeletedAtPlayback) {
    ASSERT_EQ(IopStart("4242", kPkg, kCode), 0);
    WaitForWork();
    ASSERT_EQ(unlink(File("lib").c_str()), 0);
    preload::start_playback(kPkg);
    preload::stop_playback();
    EXPECT_EQ(get_file(kPkg, File("lib").c_str(), nullptr), 0);
    // Only the deleted file's row goes; the other three remain.
    EXPECT_EQ(get_total_file(kPkg), 3);
}

TEST_F(PageCache, CaptureWithoutStudyRecordsNoResidency) {
    // With this property value the capture stores rows without study data: zero size, zero time
    // and no residency array.
    SetProperty("iop.enable_prefetch_ofr", "2");
    MakeResident(File("state"), {{0, 5}});
    ASSERT_EQ(IopStart("4242", kPkg, kCode), 0);
    WaitForWork();
    std::vector<_file_details> rows(8);
    // Eight slots are passed, so a fifth row would be seen if one were stored.
    ASSERT_EQ(get_file_list(kPkg, rows.data(), 8), 4);
    for (int i = 0; i < 4; ++i) {
        const _file_details& r = rows[static_cast<size_t>(i)];
        EXPECT_EQ(r.file_iop_size, 0) << r.file_name;
        EXPECT_EQ(r.file_modify_time, 0) << r.file_name;
        EXPECT_EQ(r.mincore_array, nullptr) << r.file_name;
    }
}

TEST_F(PageCache, PolledChildFilesAreRecordedInOpenOrder) {
    // Polling reads the child's open descriptors every 20 ms.
    SetProperty("polling_enable", "1");
    SetProperty("read_fd_interval_ms", "20");
    // Outside the package's folders, so only the poll can find them.
    std::string shared = root_.dir() + "/opt/shared/";
    // c, a, b is not name order, so a match shows the rows follow the order in which the files
    // were opened.
    std::vector<std::string> opened = {shared + "c.bin", shared + "a.bin", shared + "b.bin"};
    for (auto& p : opened) WriteColdFile(p, 2);
    int gate[2];
    // The child waits on the pipe until the capture has started, so every open happens while
    // polling runs.
    ASSERT_EQ(pipe(gate), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char go;
        if (read(gate[0], &go, 1) != 1) _exit(1);
        // Closes every inherited descriptor above stderr, the pipe included, so the child's
        // descriptors hold only the files it opens.
        close_range(3, ~0U, 0);
        for (auto& p : opened) {
            if (open(p.c_str(), O_RDONLY) < 0) _exit(1);
            // The 300 ms pause between opens, against a 20 ms poll, makes each new file show up in
            // a later poll than the one before it.
            usleep(300000);
        }
        // Keeps the files open until the parent kills the child after the capture.
        pause();
        _exit(0);
    }
    ASSERT_EQ(IopStart(std::to_string(child), kPkg, kCode), 0);
    ASSERT_EQ(write(gate[1], "g", 1), 1);
    WaitForWork();
    // Kills and reaps the child so no process outlives the test, then closes both ends of the
    // pipe.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(gate[0]);
    close(gate[1]);

    std::vector<std::string> polled;
    for (auto& r : Rows(kPkg)) {
        if (std::string(r.file_name).find("/opt/shared/") != std::string::npos) {
            polled.push_back(r.file_name);
        }
    }
    EXPECT_EQ(polled, opened);
}

}  // namespace
}  // namespace preload_test
