// Media-file study with real inotify watches.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include <platform/fs.h>

#include "media_study.h"
#include "request_fixture.h"

namespace preload_test {
namespace {

constexpr char kPkg[] = "com.example.media";

class MediaStudy : public DbTest {
  protected:
    // Turns the preload property on and starts the inotify listener before each test; dir_ is the
    // package's folder under Android/data in the test root.
    void SetUp() override {
        DbTest::SetUp();
        SetProperty("persist.sys.pagewarm.ioppreload", "true");
        preload::inotify_listen_thread_init();
        dir_ = root_.Path(std::string("/data/media/0/Android/data/") + kPkg);
    }
    // Opening the file raises the open event the watches listen for; nothing is read.
    static void OpenAndClose(const std::string& path) {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << path;
        close(fd);
    }
    std::string dir_;
};

TEST_F(MediaStudy, OpenedFilesAreRecordedOnceAndCaptured) {
    WriteColdFile(dir_ + "/a/one.dat", 3);
    WriteColdFile(dir_ + "/a/b/two.dat", 2);
    WriteColdFile(dir_ + "/a/b/three.dat", 1, 100);
    platform::MakeDirs(dir_ + "/a/b/sub");
    // With "true" as the last argument the start watches the media folders; with "false", as in a
    // later test, no watch is added.
    ASSERT_EQ(IopStart("4242", kPkg, "/data/app/com.example.media-1", "true"), 0);
    WaitForWork();
    EXPECT_EQ(preload::WatchCount(), 2);  // a and a/b; the package folder holds no file

    OpenAndClose(dir_ + "/a/one.dat");
    OpenAndClose(dir_ + "/a/b/two.dat");
    OpenAndClose(dir_ + "/a/one.dat");
    OpenAndClose(dir_ + "/a/b/sub");  // a folder: not recorded
    OpenAndClose(dir_ + "/a/b/two.dat");
    // Events reach the listener thread asynchronously, so the test polls until both distinct files
    // are counted; the repeated opens and the folder add nothing.
    ASSERT_TRUE(platform::WaitUntil([] { return preload::RecordedMediaFiles() == 2; }, kWaitLimit,
                                    kPollStep));

    // Recording the same package stores the studied files as rows and removes every watch.
    EXPECT_EQ(IopRecord(kPkg), 0);
    EXPECT_EQ(preload::WatchCount(), 0);
    preload::stop_media();
    std::vector<_file_details> rows = Rows(kPkg);
    std::vector<std::string> names;
    for (auto& r : rows) names.push_back(r.file_name);
    // The names are sorted so that row order does not affect the check.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{dir_ + "/a/b/two.dat", dir_ + "/a/one.dat"}));
    // The count of recorded files is still 2 after the capture and stop_media.
    EXPECT_EQ(preload::RecordedMediaFiles(), 2);
}

TEST_F(MediaStudy, RecordOfAnotherPackageStartsNoCapture) {
    WriteColdFile(dir_ + "/x/f.dat", 2);
    ASSERT_EQ(IopStart("4242", kPkg, "/data/app/com.example.media-1", "true"), 0);
    WaitForWork();
    OpenAndClose(dir_ + "/x/f.dat");
    ASSERT_TRUE(platform::WaitUntil([] { return preload::RecordedMediaFiles() == 1; }, kWaitLimit,
                                    kPollStep));
    // Recording a different package returns 0 but stores no rows for kPkg, and its single watch is
    // still counted after stop_media.
    EXPECT_EQ(IopRecord("com.example.else"), 0);
    preload::stop_media();
    EXPECT_EQ(preload::WatchCount(), 1);
    EXPECT_EQ(get_total_file(kPkg), 0);
}

TEST_F(MediaStudy, CaptureWithoutMediaStillTakesTheMemory) {
    WriteColdFile(dir_ + "/x/f.dat", 2);
    ASSERT_EQ(IopStart("4242", kPkg, "/data/app/com.example.media-1", "false"), 0);
    WaitForWork();
    EXPECT_EQ(preload::WatchCount(), 0);
    // Even without any watches, the package goes to the front of recent_media_list.
    EXPECT_STREQ(recent_media_list[0], kPkg);
    ASSERT_EQ(IopStart("4242", kPkg, "/data/app/com.example.media-1", "true"), 0);
    WaitForWork();
    EXPECT_EQ(preload::WatchCount(), 0);  // same package again: no study
}

TEST(MediaList, InsertKeepsPathsUniqueAndBounded) {
    // A null path is rejected with 0.
    EXPECT_EQ(insert_into_media_list(nullptr, nullptr, 1, 1), 0);
    // 1030 distinct paths are inserted twice each. Duplicates add nothing and the list stops at
    // 1024 entries, so /m/1023 fills the last slot and /m/1024 through /m/1029 are not kept.
    for (int i = 0; i < 1030; ++i) {
        std::string path = "/m/" + std::to_string(i);
        insert_into_media_list(nullptr, path.c_str(), i, i);
        insert_into_media_list(nullptr, path.c_str(), i, i);
    }
    EXPECT_EQ(total_media_files, 1024);
    EXPECT_STREQ(file_media_temp[1023].file_name, "/m/1023");
}

}  // namespace
}  // namespace preload_test
