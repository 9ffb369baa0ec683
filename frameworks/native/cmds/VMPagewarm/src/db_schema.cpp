// The database file, its four tables and the process-wide connection.
#define LOG_TAG "ANDR-PAGEWARM_DB"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <log/log.h>
#include <platform/root.h>

#include "db_maintainer.h"
#include "db_schema.h"
#include "db_statement.h"
#include "preload/preload.h"

extern "C" {
// platform::RootPath maps this path before every open.
const char _dbpath[] = "/data/system/pagewarm-prefetcher.db";
// The single connection shared by every statement. It is null while closed, and DbOpenLocked opens
// it on first use.
sqlite3* db_conn = nullptr;
// mutex guards each use of db_conn. rw_lock is the coarser lock that clean_db and PurgeOldPackages
// hold while they read their lists.
sem_t mutex;
sem_t rw_lock;
}

namespace {

// Column order matters: whole-row readers take columns by index.
constexpr const char* kCreateTables[] = {
    "CREATE TABLE IF NOT EXISTS io_pkg_file_tbl (pkg_name TEXT, file_name TEXT, "
    "file_use_counter INTEGER, file_time_stamp INTEGER, file_size INTEGER, "
    "mark_for_delete INTEGER, file_modify_time INTEGER, file_iop_size INTEGER, "
    "study_finish INTEGER, mincore_array blob, cache_dropped INTEGER, disabled INTEGER, "
    "iindex INTEGER, last_modify INTEGER, PRIMARY KEY (pkg_name, file_name));",
    "CREATE TABLE IF NOT EXISTS io_pkg_tbl (pkg_name TEXT, pkg_last_use DATETIME, "
    "pkg_use_count INTEGER, PRIMARY KEY (pkg_name));",
    "CREATE TABLE IF NOT EXISTS ux_pkg_tbl (pkg_name TEXT, week_day TEXT, "
    "pkg_last_use DATETIME, pkg_use_count INTEGER, pkg_sub_use_count INTEGER, "
    "timeslot_count_1 INTEGER, timeslot_count_2 INTEGER, timeslot_count_3 INTEGER, "
    "timeslot_count_4 INTEGER, PRIMARY KEY (pkg_name, week_day));",
    "CREATE TABLE IF NOT EXISTS ux_lat_tbl (pkg_name TEXT, bindApp_dur INTEGER, "
    "disAct_dur INTEGER, memory_st INTEGER, bindApp_ct INTEGER, predict_success INTEGER, "
    "predict_fail INTEGER, not_game INTEGER, PRIMARY KEY (pkg_name));",
};

bool g_maintainer_started = false;

}  // namespace

int preload::CreateSchema() {
    // The file is made here with open, mode 0600, because DbOpenLocked opens it without the create
    // flag.
    std::string path = platform::RootPath(_dbpath);

    // O_NOFOLLOW: a link planted at the path is not followed.
    int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        ALOGE("fail to create database errno(%d)", errno);
        return -1;
    }
    // The descriptor was needed only to create the file.
    close(fd);

    // mutex is held across the open, the table creation and the close, so no statement can use the
    // connection in between.
    sem_wait(&mutex);
    bool opened = preload::DbOpenLocked();
    if (!opened) ALOGE("fail to open DB");
    bool created = opened;
    // Stops at the first table that fails, and later tables are not tried.
    for (size_t i = 0; created && i < sizeof(kCreateTables) / sizeof(kCreateTables[0]); ++i) {
        if (sqlite3_exec(db_conn, kCreateTables[i], nullptr, nullptr, nullptr) != SQLITE_OK) {
            preload::LogDbFailure(preload::DbLog::kPrefetch, __LINE__);
            created = false;
        }
    }
    // The connection is closed even after a failure. If the close fails, db_conn stays set, and
    // later calls to create_database return 0 at once.
    if (opened) {
        int rc = sqlite3_close(db_conn);
        if (rc == SQLITE_OK) {
            db_conn = nullptr;
        } else {
            ALOGE("unable to close database=%s with sql err_msg=%s sql ret code=%d", path.c_str(),
                  sqlite3_errmsg(db_conn), rc);
        }
    }
    sem_post(&mutex);
    return created ? 0 : -1;
}

extern "C" int create_database(void) {
    // An open connection returns before the schema step and before the maintainer check.
    if (db_conn != nullptr) return 0;
    if (preload::CreateSchema() != 0) return -1;
    // The maintainer runs once per process, however often the database is created.
    if (!g_maintainer_started) {
        // The flag is set before the thread is created, so a failed pthread_create is not tried
        // again.
        g_maintainer_started = true;
        preload::db_maintainer_init();
    }
    return 0;
}
