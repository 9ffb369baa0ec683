// Links planted in an app's folders, and recorded paths that climb out of them, lead nowhere:
// capture, media watches and playback open, list, watch, store and drop nothing outside the
// app's folders, as an inotify watch on the outside folder shows.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>

#include <platform/fs.h>

#include "media_study.h"
#include "request_fixture.h"

namespace preload_test {
namespace {

// One package per test: a package captured a moment ago is not captured again.
constexpr char kPkg[] = "com.example.links";
constexpr char kCode[] = "/data/app/com.example.links-1";
constexpr char kRelinkedPkg[] = "com.example.relinked";
constexpr char kRelinkedCode[] = "/data/app/com.example.relinked-1";

// Reports every open or read of anything in a folder tree from its creation on.
class OutsideWatch {
  public:
    explicit OutsideWatch(const std::string& top) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        // The folders are listed first (opening them), then watched.
        std::vector<std::string> dirs;
        std::function<void(const std::string&)> collect = [&](const std::string& dir) {
            dirs.push_back(dir);
            if (DIR* d = opendir(dir.c_str())) {
                while (dirent* e = readdir(d)) {
                    if (e->d_type == DT_DIR && e->d_name[0] != '.') collect(dir + "/" + e->d_name);
                }
                closedir(d);
            }
        };
        collect(top);
        for (const std::string& dir : dirs) {
            int wd = inotify_add_watch(fd_, dir.c_str(), IN_OPEN | IN_ACCESS);
            EXPECT_GE(wd, 0) << dir;
            names_[wd] = dir;
        }
    }
    ~OutsideWatch() { close(fd_); }

    // "folder/name" of each event seen so far.
    std::vector<std::string> Events() {
        std::vector<std::string> seen;
        alignas(inotify_event) char buf[4096];
        ssize_t n;
        while ((n = read(fd_, buf, sizeof(buf))) > 0) {
            for (char* p = buf; p < buf + n;) {
                auto* ev = reinterpret_cast<inotify_event*>(p);
                seen.push_back(names_[ev->wd] + "/" + (ev->len ? ev->name : "") +
                               ((ev->mask & IN_OPEN) ? " opened" : " read"));
                p += sizeof(inotify_event) + ev->len;
            }
        }
        return seen;
    }

  private:
    int fd_;
    std::map<int, std::string> names_;
};

class AppLinks : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        SKIP_WITHOUT_DISK(root_);
        outside_ = root_.dir() + "/outside";
    }
    // Makes `link` a symbolic link to `target` (creating link's parent folders).
    static void Plant(const std::string& target, const std::string& link) {
        platform::MakeDirs(link.substr(0, link.rfind('/')));
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
    }
    // Gives `to` the modification time of `from`: the file looks unchanged to playback.
    static void SameTime(const std::string& from, const std::string& to) {
        struct stat st;
        ASSERT_EQ(stat(from.c_str(), &st), 0) << from;
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, to.c_str(), times, 0), 0) << to;
    }
    static std::vector<std::string> RowNames(const char* pkg) {
        std::vector<std::string> names;
        for (auto& r : Rows(pkg)) names.push_back(r.file_name);
        return names;
    }

    std::string outside_;
};

TEST_F(AppLinks, LinkedFoldersOfTheAppAreNeitherWalkedNorWatchedNorStored) {
    SetProperty("persist.sys.pagewarm.ioppreload", "true");
    preload::inotify_listen_thread_init();
    // Three folders of the app, each a link to a folder of its own outside.
    WriteColdFile(outside_ + "/oat/arm64/base.odex", 8);
    WriteColdFile(outside_ + "/data/files/state.bin", 8);
    WriteColdFile(outside_ + "/media/pictures/photo.jpg", 8);
    Plant(outside_ + "/oat", root_.Path(std::string(kCode) + "/oat"));
    Plant(outside_ + "/data", root_.Path(std::string("/data/data/") + kPkg));
    Plant(outside_ + "/media", root_.Path(std::string("/data/media/0/Android/data/") + kPkg));
    WriteColdFile(root_.Path(std::string(kCode) + "/base.apk"), 4);
    OutsideWatch watch(outside_);

    ASSERT_EQ(IopStart("4242", kPkg, kCode, "true"), 0);
    WaitForWork();

    EXPECT_EQ(watch.Events(), std::vector<std::string>());
    EXPECT_EQ(preload::WatchCount(), 0);
    EXPECT_EQ(RowNames(kPkg),
              std::vector<std::string>{root_.Path(std::string(kCode) + "/base.apk")});
}

TEST_F(AppLinks, PlaybackOpensNoRecordedFileOrFolderThatBecameALink) {
    const std::string data = root_.Path(std::string("/data/data/") + kRelinkedPkg);
    WriteColdFile(root_.Path(std::string(kRelinkedCode) + "/base.apk"), 4);
    WriteColdFile(data + "/files/state.bin", 16);
    WriteColdFile(data + "/lib/libx.so", 8);
    ASSERT_EQ(IopStart("4242", kRelinkedPkg, kRelinkedCode), 0);
    WaitForWork();
    ASSERT_EQ(Rows(kRelinkedPkg).size(), 3u);

    // After the capture: the recorded file, and the folder of another recorded file, are
    // replaced by links to files outside that look unchanged (same size and time) and are
    // fully cached. Playback of files never studied drops their cache.
    WriteColdFile(outside_ + "/secret.bin", 16);
    WriteColdFile(outside_ + "/lib/libx.so", 8);
    SameTime(data + "/files/state.bin", outside_ + "/secret.bin");
    SameTime(data + "/lib/libx.so", outside_ + "/lib/libx.so");
    ASSERT_EQ(unlink((data + "/files/state.bin").c_str()), 0);
    Plant(outside_ + "/secret.bin", data + "/files/state.bin");
    ASSERT_EQ(rename((data + "/lib").c_str(), (data + "/lib.old").c_str()), 0);
    Plant(outside_ + "/lib", data + "/lib");
    MakeResident(outside_ + "/secret.bin", {{0, 15}});
    MakeResident(outside_ + "/lib/libx.so", {{0, 7}});
    OutsideWatch watch(outside_);

    preload::start_playback(kRelinkedPkg);
    preload::stop_playback();

    EXPECT_EQ(watch.Events(), std::vector<std::string>());
    EXPECT_EQ(Residency(outside_ + "/secret.bin"), PagesOf(16, {{0, 15}}));
    EXPECT_EQ(Residency(outside_ + "/lib/libx.so"), PagesOf(8, {{0, 7}}));
    // Rows whose file is no longer where it was are dropped, as for a missing file.
    EXPECT_EQ(RowNames(kRelinkedPkg),
              std::vector<std::string>{root_.Path(std::string(kRelinkedCode) + "/base.apk")});
}

TEST_F(AppLinks, PlaybackOpensNothingThatARecordedPathLeadsToOutsideItsAppFolder) {
    struct Case {
        const char* what;
        const char* pkg;
        std::string recorded;     // the row's file name
        std::string link;         // a link planted in the app's folder, or none
        std::string link_target;  // what the link says, relative to its folder
        std::string reached;      // the file the row would open if followed
    };
    const std::string data = root_.Path("/data/data");
    const Case cases[] = {
        {"a path that climbs out of the data folder", "com.example.climb",
         data + "/com.example.climb/../../../outside/climb.bin", "", "", outside_ + "/climb.bin"},
        {"a folder that is a relative link into another app's folder", "com.example.relative",
         data + "/com.example.relative/files/state.bin", data + "/com.example.relative/files",
         "../com.example.neighbour/files", data + "/com.example.neighbour/files/state.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::MakeDirs(data + "/" + c.pkg);
        WriteColdFile(c.reached, 8);
        if (!c.link.empty()) Plant(c.link_target, c.link);
        // The row matches the file it would reach (size and time), so following it would
        // drop that file's cache as for any file never studied.
        struct stat st;
        ASSERT_EQ(stat(c.reached.c_str(), &st), 0);
        std::vector<_file_details> rows = {Candidate(c.recorded, 8 * 4096, 0)};
        rows[0].file_modify_time = static_cast<int>(static_cast<uint32_t>(st.st_mtime));
        InsertRows(c.pkg, rows);
        MakeResident(c.reached, {{0, 7}});
        OutsideWatch watch(c.reached.substr(0, c.reached.rfind('/')));

        preload::start_playback(c.pkg);
        preload::stop_playback();

        EXPECT_EQ(watch.Events(), std::vector<std::string>());
        EXPECT_EQ(Residency(c.reached), PagesOf(8, {{0, 7}}));
        EXPECT_EQ(RowNames(c.pkg), std::vector<std::string>());
    }
}

}  // namespace
}  // namespace preload_test
