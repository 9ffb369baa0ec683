#include <semaphore.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "db_fixture.h"
#include "db_statement.h"
#include "log/log_capture.h"
#include "playback_status.h"
#include "sqlite_shell.h"

namespace preload_test {
namespace {

using PrefetchDb = DbTest;

TEST_F(PrefetchDb, FreshDatabaseHasModeAndTablesInColumnOrder) {
    struct stat st;
    ASSERT_EQ(stat(DbFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
    EXPECT_EQ(Sqlite("SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid;"),
              "io_pkg_file_tbl\nio_pkg_tbl\nux_pkg_tbl\nux_lat_tbl\n");
    EXPECT_EQ(Sqlite("SELECT group_concat(name || ':' || type, ',') FROM "
                     "pragma_table_info('io_pkg_file_tbl');"),
              "pkg_name:TEXT,file_name:TEXT,file_use_counter:INTEGER,file_time_stamp:INTEGER,"
              "file_size:INTEGER,mark_for_delete:INTEGER,file_modify_time:INTEGER,"
              "file_iop_size:INTEGER,study_finish:INTEGER,mincore_array:BLOB,"
              "cache_dropped:INTEGER,disabled:INTEGER,iindex:INTEGER,last_modify:INTEGER\n");
    EXPECT_EQ(Sqlite("PRAGMA table_info(io_pkg_tbl);"),
              "0|pkg_name|TEXT|0||1\n1|pkg_last_use|DATETIME|0||0\n2|pkg_use_count|INTEGER|0||0\n");
    EXPECT_EQ(Sqlite("SELECT group_concat(name, ',') FROM pragma_table_info('ux_pkg_tbl');"),
              "pkg_name,week_day,pkg_last_use,pkg_use_count,pkg_sub_use_count,"
              "timeslot_count_1,timeslot_count_2,timeslot_count_3,timeslot_count_4\n");
    EXPECT_EQ(Sqlite("SELECT group_concat(name, ',') FROM pragma_table_info('ux_lat_tbl');"),
              "pkg_name,bindApp_dur,disAct_dur,memory_st,bindApp_ct,predict_success,"
              "predict_fail,not_game\n");
    // A second creation keeps the rows: the statements are conditional.
    _pkg_details pkg = {};
    strcpy(pkg.pkg_name, "com.keep");
    update_pkg_details(pkg);
    EXPECT_EQ(preload::CreateSchema(), 0);
    EXPECT_EQ(get_total_pkgs(), 1);
}

TEST_F(PrefetchDb, LinkAtTheDatabasePathIsNotFollowed) {
    std::string target = root_.Path("/data/system/elsewhere.db");
    unlink(DbFile().c_str());
    ASSERT_EQ(symlink(target.c_str(), DbFile().c_str()), 0);
    EXPECT_EQ(preload::CreateSchema(), -1);
    struct stat st;
    EXPECT_NE(stat(target.c_str(), &st), 0);
}

TEST_F(PrefetchDb, NamesAreBoundValues) {
    const char* odd = "com.o'brien\"; DROP TABLE io_pkg_tbl; --";
    std::vector<_file_details> rows = {Candidate("/x/it's.so", 8192, 5)};
    InsertRows(odd, rows);
    _pkg_details pkg = {};
    strcpy(pkg.pkg_name, odd);
    pkg.pkg_last_use = 77;
    update_pkg_details(pkg);
    _pkg_details found;
    ASSERT_EQ(get_package(odd, &found), 1);
    EXPECT_STREQ(found.pkg_name, odd);
    EXPECT_EQ(found.pkg_last_use, 77U);
    _file_details file;
    ASSERT_EQ(get_file(odd, "/x/it's.so", &file), 1);
    EXPECT_EQ(file.file_size, 8192);
    remove_pkg(odd);
    EXPECT_EQ(get_package(odd, nullptr), 0);
    EXPECT_EQ(get_total_file(odd), 0);
}

TEST_F(PrefetchDb, FileListOrderCapacityAndVectorCopy) {
    std::vector<_file_details> rows = {Candidate("/f/c", 4096, 30), Candidate("/f/a", 4096, -1),
                                       Candidate("/f/b", 4096, 30), Candidate("/f/d", 4096, 2)};
    unsigned char vec[3] = {1, 0, 1};
    rows[0].mincore_array = vec;
    rows[0].mincore_len = 3;
    rows[0].file_iop_size = 8192;
    InsertRows("com.a", rows);
    std::vector<_file_details> out(4);
    ASSERT_EQ(get_file_list("com.a", out.data(), 4), 4);
    EXPECT_STREQ(out[0].file_name, "/f/a");
    EXPECT_STREQ(out[1].file_name, "/f/d");
    EXPECT_STREQ(out[2].file_name, "/f/c");  // same stamp as /f/b, earlier in the list
    EXPECT_STREQ(out[3].file_name, "/f/b");
    ASSERT_EQ(out[2].mincore_len, 3);
    EXPECT_EQ(memcmp(out[2].mincore_array, "\1\0\1\0", 4), 0);
    for (auto& r : out) free(r.mincore_array);
    EXPECT_EQ(get_file_list("com.a", out.data(), 2), 2);
    for (int i = 0; i < 2; ++i) free(out[static_cast<size_t>(i)].mincore_array);
}

TEST_F(PrefetchDb, CaptureUpdatesFollowTheRowLifeCycle) {
    std::vector<_file_details> rows = {Candidate("/f/a", 4096, 1)};
    InsertRows("com.a", rows);
    _file_details row;
    ASSERT_EQ(get_file("com.a", "/f/a", &row), 1);
    EXPECT_EQ(row.study_finish, 0);
    EXPECT_EQ(row.file_use_counter, 1);

    // Not yet dropped and studied once: a capture leaves the row as it is.
    mark_cache_dropped("com.a", "/f/a", 0);
    preload::iop_query_exec("UPDATE io_pkg_file_tbl SET study_finish = 1;", {},
                            preload::DbLog::kPrefetch, __LINE__);
    InsertRows("com.a", rows);
    ASSERT_EQ(get_file("com.a", "/f/a", &row), 1);
    EXPECT_EQ(row.study_finish, 1);
    EXPECT_EQ(row.file_use_counter, 1);

    // After a cache drop the next capture studies it again.
    mark_cache_dropped("com.a", "/f/a", 1);
    InsertRows("com.a", rows);
    ASSERT_EQ(get_file("com.a", "/f/a", &row), 1);
    EXPECT_EQ(row.study_finish, 2);
    EXPECT_EQ(row.file_use_counter, 2);

    // Studied three times: never again, even with the cache dropped.
    InsertRows("com.a", rows);
    ASSERT_EQ(get_file("com.a", "/f/a", &row), 1);
    EXPECT_EQ(row.study_finish, 3);
    InsertRows("com.a", rows);
    ASSERT_EQ(get_file("com.a", "/f/a", &row), 1);
    EXPECT_EQ(row.study_finish, 3);
}

// True while a commit of another connection waits for readers to finish: it then holds the
// pending lock, which turns new readers away. `probe` is a connection that takes no lock of its
// own between calls.
bool CommitWaitsForReaders(sqlite3* probe) {
    return sqlite3_exec(probe, "SELECT COUNT(*) FROM io_pkg_file_tbl;", nullptr, nullptr,
                        nullptr) == SQLITE_BUSY;
}

// Another reader of the file (a shell's sqlite3, a backup) holds a shared lock for a moment
// while a capture writes: the commit waits for it instead of failing and leaving the rows in a
// transaction nobody else sees.
TEST_F(PrefetchDb, AWriteWaitsForAnotherConnectionsReadInsteadOfLosingItsRows) {
    sqlite3* reader = nullptr;
    sqlite3* probe = nullptr;
    ASSERT_EQ(sqlite3_open_v2(DbFile().c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_open_v2(DbFile().c_str(), &probe, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT COUNT(*) FROM io_pkg_file_tbl;", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    std::atomic<bool> written{false};
    std::thread writer([&written] {
        std::vector<_file_details> rows = {Candidate("/f/a", 4096, 1), Candidate("/f/b", 8192, 2)};
        InsertRows("com.a", rows);
        written = true;
    });
    // The library's wait is 2 s: the read must end within it once the commit is seen waiting.
    bool waiting = false;
    platform::WaitUntil([&] { return written || (waiting = CommitWaitsForReaders(probe)); },
                        kWaitLimit, std::chrono::milliseconds(1));
    EXPECT_TRUE(waiting) << "the commit was never seen waiting for the read";
    EXPECT_FALSE(written) << "the write ended while the read was still open";
    ASSERT_EQ(sqlite3_exec(reader, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
    writer.join();
    sqlite3_close(probe);
    sqlite3_close(reader);
    // Read by another process: rows left in an uncommitted transaction would not be seen.
    EXPECT_EQ(Sqlite("SELECT file_name FROM io_pkg_file_tbl WHERE pkg_name = 'com.a' ORDER BY "
                     "file_name;"),
              "/f/a\n/f/b\n");
}

// Another connection holds a lock on the file for longer than the library's wait: the write
// that met it is dropped and its transaction ended, so the connection is not left inside it
// (hiding later writes from other processes, keeping the file locked against theirs, and
// committing the dropped rows with whatever write comes next), and the next write lands.
struct LockHeld {
    const char* name;
    const char* take;     // run on the other connection
    const char* release;  // ditto
};

struct TransactionalWrite {
    const char* name;
    // Rows the write needs before the lock is taken.
    void (*prepare)(const std::string& file);
    void (*write)(const std::string& file);
    // Counts 1 once the write of `file` has landed.
    const char* landed_sql;
};

void NoRows(const std::string&) {}

void InsertCandidate(const std::string& file) {
    std::vector<_file_details> rows = {Candidate(file, 4096, 1)};
    InsertRows("com.tx", rows);
}

void FlushOne(const std::string& file) {
    _file_details rec = Candidate(file, 4096, 1);
    flush_one_file_details("com.tx", &rec);
}

void CommitCacheDropped(const std::string& file) {
    _file_details rec = Candidate(file, 4096, 1);
    snprintf(rec.pkg_name, sizeof(rec.pkg_name), "%s", "com.tx");
    rec.cache_dropped = preload::playback_status::kCacheDropped;
    commit_filelist_info(&rec, 1);
}

// The library's connection waits 2 s for another process's lock; a lock held past a wait of a
// few milliseconds fails the same way without the test waiting seconds.
constexpr int kShortBusyWaitMs = 20;

TEST_F(PrefetchDb, AFailedWriteEndsItsTransactionAndTheNextWriteLands) {
    const LockHeld locks[] = {
        // A reader's shared lock: the write's statements run, its commit fails.
        {"reader", "BEGIN; SELECT COUNT(*) FROM io_pkg_file_tbl;", "COMMIT;"},
        // Another writer's reserved lock: a statement between BEGIN and COMMIT fails.
        {"writer", "BEGIN IMMEDIATE;", "ROLLBACK;"},
    };
    const TransactionalWrite writes[] = {
        {"update_file_details", NoRows, InsertCandidate,
         "SELECT COUNT(*) FROM io_pkg_file_tbl WHERE file_name = '%s';"},
        {"flush_one_file_details", NoRows, FlushOne,
         "SELECT COUNT(*) FROM io_pkg_file_tbl WHERE file_name = '%s';"},
        {"commit_filelist_info", InsertCandidate, CommitCacheDropped,
         "SELECT COUNT(*) FROM io_pkg_file_tbl WHERE file_name = '%s' AND cache_dropped = 1;"},
    };
    ASSERT_EQ(get_total_pkgs(), 0);  // opens the library's connection
    ASSERT_NE(db_conn, nullptr);
    sqlite3_busy_timeout(db_conn, kShortBusyWaitMs);
    int probe = 0;
    for (const LockHeld& lock : locks) {
        for (const TransactionalWrite& w : writes) {
            SCOPED_TRACE(std::string(w.name) + " against a " + lock.name);
            std::string base = std::string("/f/") + w.name + "-" + lock.name;
            std::string lost = base + "-lost", kept = base + "-kept";
            w.prepare(lost);
            w.prepare(kept);
            auto landed = [&](const std::string& file) {
                char sql[256];
                snprintf(sql, sizeof(sql), w.landed_sql, file.c_str());
                return Sqlite(sql);
            };

            sqlite3* other = nullptr;
            ASSERT_EQ(sqlite3_open_v2(DbFile().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr),
                      SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(other, lock.take, nullptr, nullptr, nullptr), SQLITE_OK);
            {
                platform::log::LogCapture log;
                w.write(lost);
                std::vector<std::string> lines = log.Lines();
                EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
                    return line.find("reason:database is locked") != std::string::npos;
                })) << "the failure is logged";
            }
            EXPECT_NE(sqlite3_get_autocommit(db_conn), 0) << "left inside the transaction";
            ASSERT_EQ(sqlite3_exec(other, lock.release, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(other);

            // Another process can write the file again.
            std::string insert =
                "INSERT INTO io_pkg_tbl VALUES ('probe" + std::to_string(probe++) + "', 0, 1);";
            EXPECT_EQ(Sqlite(insert), "");
            w.write(kept);
            EXPECT_EQ(landed(kept), "1\n");
            // The failed write is not committed later by whatever statement comes next.
            EXPECT_EQ(landed(lost), "0\n");
            EXPECT_NE(sqlite3_get_autocommit(db_conn), 0);
        }
    }
}

// Transactions belong to the shared connection: a write whose BEGIN met a transaction it did not
// open runs inside it, and its failed commit leaves that transaction to its owner instead of
// dropping the owner's rows under it.
TEST_F(PrefetchDb, AFailedCommitLeavesATransactionItDidNotOpenToItsOwner) {
    ASSERT_EQ(get_total_pkgs(), 0);  // opens the library's connection
    sqlite3_busy_timeout(db_conn, kShortBusyWaitMs);
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(DbFile().c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT COUNT(*) FROM io_pkg_file_tbl;", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);

    bool began = preload::DbExecPlain("BEGIN TRANSACTION;", preload::DbLog::kPrefetch, __LINE__);
    ASSERT_TRUE(began);
    InsertCandidate("/f/owner");
    FlushOne("/f/guest");
    EXPECT_EQ(sqlite3_get_autocommit(db_conn), 0) << "the owner's transaction was ended";

    ASSERT_EQ(sqlite3_exec(reader, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(reader);
    preload::DbCommit(began, preload::DbLog::kPrefetch, __LINE__);
    EXPECT_NE(sqlite3_get_autocommit(db_conn), 0);
    EXPECT_EQ(Sqlite("SELECT file_name FROM io_pkg_file_tbl ORDER BY file_name;"),
              "/f/guest\n/f/owner\n");
}

// Another process holds the file's write lock (a shell user's BEGIN IMMEDIATE) for longer than
// the library's wait: a batch stops at its first statement that fails instead of waiting out the
// lock once for each statement left (under the caller's rw_lock, keeping every other caller
// out), and the next batch after the lock writes everything.
struct Batch {
    const char* name;
    const char* dir;  // of the batch's files
    void (*prepare)(const std::vector<std::string>& files);
    void (*write)(const std::vector<std::string>& files);
    // Counts the files whose write has landed.
    const char* landed_sql;
};

void PrepareNothing(const std::vector<std::string>&) {}

void InsertFiles(const std::vector<std::string>& files) {
    std::vector<_file_details> rows;
    for (const std::string& f : files) rows.push_back(Candidate(f, 4096, 1));
    InsertRows("com.batch", rows);
}

void CommitCacheDroppedFiles(const std::vector<std::string>& files) {
    std::vector<_file_details> records;
    for (const std::string& f : files) {
        records.push_back(Candidate(f, 4096, 1));
        snprintf(records.back().pkg_name, sizeof(records.back().pkg_name), "%s", "com.batch");
        records.back().cache_dropped = preload::playback_status::kCacheDropped;
        records.back().mark_for_delete = preload::playback_status::kUnchangedAgain;
    }
    commit_filelist_info(records.data(), static_cast<int>(records.size()));
}

TEST_F(PrefetchDb, ABatchStopsAtItsFirstFailureWhileAnotherProcessHoldsTheWriteLock) {
    const Batch batches[] = {
        {"commit_filelist_info", "/commit/", InsertFiles, CommitCacheDroppedFiles,
         "SELECT COUNT(*) FROM io_pkg_file_tbl WHERE pkg_name = 'com.batch' AND file_name LIKE "
         "'/commit/%' AND cache_dropped = 1;"},
        {"update_file_details", "/update/", PrepareNothing, InsertFiles,
         "SELECT COUNT(*) FROM io_pkg_file_tbl WHERE pkg_name = 'com.batch' AND file_name LIKE "
         "'/update/%';"},
    };
    ASSERT_EQ(get_total_pkgs(), 0);  // opens the library's connection
    sqlite3_busy_timeout(db_conn, kShortBusyWaitMs);
    for (const Batch& batch : batches) {
        SCOPED_TRACE(batch.name);
        std::vector<std::string> files;
        for (int i = 0; i < 6; ++i) files.push_back(batch.dir + std::to_string(i));
        batch.prepare(files);

        SqliteShell shell(DbFile());
        ASSERT_EQ(shell.Run("BEGIN IMMEDIATE;"), "");
        {
            platform::log::LogCapture log;
            batch.write(files);
            std::vector<std::string> lines = log.Lines();
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                    [](const std::string& line) {
                                        return line.find("reason:database is locked") !=
                                               std::string::npos;
                                    }),
                      1)
                << "statements that met the lock";
        }
        EXPECT_NE(sqlite3_get_autocommit(db_conn), 0) << "left inside the transaction";
        ASSERT_EQ(shell.Run("ROLLBACK;"), "");

        batch.write(files);
        EXPECT_EQ(Sqlite(batch.landed_sql), std::to_string(files.size()) + "\n");
    }
}

// Busy handler of the library's connection: when its commit meets the other process's read, the
// read ends and the commit fails at once, so its rollback follows and what comes after it meets
// no lock.
int EndTheReadAndFail(void* shell, int) {
    EXPECT_EQ(static_cast<SqliteShell*>(shell)->Run("COMMIT;"), "");
    return 0;
}

// True while thread `tid` of this process waits on a futex inside `sem`.
bool WaitsOn(pid_t tid, const sem_t* sem) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long nr = -1;
    unsigned long long addr = 0;
    if (!(in >> nr >> std::hex >> addr)) return false;
    auto begin = reinterpret_cast<uintptr_t>(sem);
    return nr == SYS_futex && addr >= begin && addr < begin + sizeof(sem_t);
}

// A writer's transaction holds the shared connection to itself: a row that another thread writes
// meanwhile waits for it instead of joining it, so a commit that fails and rolls back drops the
// writer's own rows and nobody else's.
TEST_F(PrefetchDb, AFailedCommitDropsOnlyTheRowsOfTheWriterThatOpenedTheTransaction) {
    ASSERT_EQ(get_total_pkgs(), 0);  // opens the library's connection
    SqliteShell reader(DbFile());
    ASSERT_EQ(reader.Run("BEGIN; SELECT COUNT(*) FROM io_pkg_tbl;"), "0\n");
    sqlite3_busy_handler(db_conn, EndTheReadAndFail, &reader);

    bool began = preload::DbBegin(preload::DbLog::kPrefetch, __LINE__);
    EXPECT_TRUE(began);
    EXPECT_TRUE(preload::DbRun("INSERT INTO io_pkg_tbl VALUES ('com.owner', 0, 1);", {},
                               preload::DbLog::kPrefetch, __LINE__));
    std::atomic<pid_t> guest_tid{0};
    std::atomic<bool> guest_done{false};
    std::thread guest([&] {
        guest_tid = static_cast<pid_t>(syscall(SYS_gettid));
        _pkg_details pkg = {};
        strcpy(pkg.pkg_name, "com.guest");
        update_pkg_details(pkg);
        guest_done = true;
    });
    // Either the guest waits for the connection, or it wrote into the open transaction.
    EXPECT_TRUE(platform::WaitUntil(
        [&] { return guest_done || (guest_tid != 0 && WaitsOn(guest_tid, &mutex)); }, kWaitLimit,
        std::chrono::milliseconds(1)))
        << "the guest neither finished nor waited";
    EXPECT_FALSE(guest_done) << "the guest wrote while another thread's transaction was open";

    preload::DbCommit(began, preload::DbLog::kPrefetch, __LINE__);
    guest.join();
    sqlite3_busy_timeout(db_conn, kShortBusyWaitMs);  // the handler's shell ends with the test
    EXPECT_NE(sqlite3_get_autocommit(db_conn), 0);
    EXPECT_EQ(Sqlite("SELECT pkg_name FROM io_pkg_tbl ORDER BY pkg_name;"), "com.guest\n");
}

TEST_F(PrefetchDb, CleanDbDeletesOnlyDisabledRowsWhoseFileIsGone) {
    std::string present = root_.Path("/data/data/com.a/present.bin");
    WriteColdFile(present, 1);
    std::vector<_file_details> rows = {Candidate(present, 4096, 1),
                                       Candidate(root_.Path("/data/data/com.a/gone.bin"), 4096, 2),
                                       Candidate("/nowhere/enabled.bin", 4096, 3)};
    InsertRows("com.a", rows);
    mark_for_disable(3, "com.a", rows[0].file_name);
    mark_for_disable(3, "com.a", rows[1].file_name);
    EXPECT_EQ(clean_db(), 0);
    EXPECT_EQ(get_file("com.a", rows[0].file_name, nullptr), 1);
    EXPECT_EQ(get_file("com.a", rows[1].file_name, nullptr), 0);
    EXPECT_EQ(get_file("com.a", rows[2].file_name, nullptr), 1);
}

TEST_F(PrefetchDb, CallerQueriesMustBeOneReadOnlyStatement) {
    std::vector<_file_details> rows = {Candidate("/f/a", 4096, 1), Candidate("/f/b", 4096, 2)};
    InsertRows("com.a", rows);
    EXPECT_EQ(
        get_total_media_file("com.a", "SELECT COUNT(*) FROM io_pkg_file_tbl WHERE pkg_name = ?;"),
        2);
    const char* refused[] = {
        "DELETE FROM io_pkg_file_tbl;",
        "SELECT COUNT(*) FROM io_pkg_file_tbl; DELETE FROM io_pkg_file_tbl;",
        "ATTACH DATABASE 'x.db' AS x;",
        "PRAGMA journal_mode = OFF;",
        "SELECT COUNT(*) FROM io_pkg_file_tbl WHERE pkg_name = ? AND file_name = ?;",
        "UPDATE io_pkg_file_tbl SET disabled = 9 RETURNING 1;",
    };
    for (const char* sql : refused) EXPECT_EQ(get_total_media_file("com.a", sql), 0) << sql;
    EXPECT_EQ(get_total_file("com.a"), 2);
    ASSERT_EQ(get_file("com.a", "/f/a", nullptr), 1);
    std::vector<_file_details> out(2);
    EXPECT_EQ(get_media_file_list("com.a", out.data(), 2,
                                  "SELECT * FROM io_pkg_file_tbl; DELETE FROM io_pkg_tbl;"),
              0);
    EXPECT_EQ(get_media_file_list("com.a", out.data(), 2,
                                  "SELECT * FROM io_pkg_file_tbl WHERE pkg_name = ?"),
              2);
    for (auto& r : out) free(r.mincore_array);
}

}  // namespace
}  // namespace preload_test
