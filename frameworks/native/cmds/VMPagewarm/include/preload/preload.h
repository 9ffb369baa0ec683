// libpreload: launch capture, page-cache playback, media-file study, the
// prefetch and app-usage database and app-launch prediction.
//
// A host loads the library and runs pagewarm_main(NULL) on a thread of its
// own; the library then serves the "pagewarm" control socket for the life of
// the process. Everything else here is for hosts and tools that inspect or
// drive the database directly. Fixed Android paths (/data/..., /system/...,
// /dev/socket/...) resolve under the directory named by VENDOR_ROOT.
#pragma once

#include <semaphore.h>
#include <stdint.h>
#include <sys/types.h>

#include <vendor_export.h>

#include "preload/rbtree.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct sqlite3 sqlite3;

// ---- records ---------------------------------------------------------------

// One io_pkg_file_tbl row. `mincore_array` is owned by the record (release
// with free). Playback also writes its status codes -5..-1 into
// `mark_for_delete` and its cache requests -1/-2 into `cache_dropped`.
typedef struct _file_details {
    char pkg_name[2048];
    char file_name[4096];
    int file_use_counter;
    int file_size;
    int mark_for_delete;
    int64_t file_time_stamp;
    int file_modify_time;
    int file_iop_size;
    int study_finish;
    unsigned char* mincore_array;
    int cache_dropped;
    int disabled;
    int last_modify;
    int mincore_len;
} _file_details;

// One io_pkg_tbl row.
typedef struct _pkg_details {
    char pkg_name[2048];
    uint64_t pkg_last_use;
    int pkg_use_count;
} _pkg_details;

// One ux_pkg_tbl row. `week_day` is "true" (Monday to Friday) or "false".
typedef struct _pkg_ux_details {
    char pkg_name[2048];
    char week_day[6];
    int64_t pkg_last_use;
    int pkg_use_count;
    int pkg_sub_use_count;
    int timeslot_count[4];
} _pkg_ux_details;

// One row of the ranked list of get_top_ux_pkg_list.
typedef struct _pkg_ux_top_details {
    char pkg_name[2048];
    int64_t pkg_last_use;
    int pkg_use_count;
    int slot_count;
    int bindApp_dur;
    int disAct_dur;
    int memory_st;
} _pkg_ux_top_details;

typedef struct _pkg_ux_lat_details {
    char pkg_name[2048];
    int bindApp_dur;
    int disAct_dur;
    int memory_st;
    int bindApp_ct;
} _pkg_ux_lat_details;

typedef struct _pkg_ux_lat_pred_details {
    char pkg_name[2048];
    int predict_success;
    int predict_fail;
} _pkg_ux_lat_pred_details;

// One tracked launch prediction.
typedef struct palm_entry {
    char name[2048];
    uint8_t pending;
    uint8_t launched;
    int64_t predicted_at;
    uint8_t early_start;
    uint8_t hit;
    uint8_t carried;
} palm_entry;

// ---- control socket server -------------------------------------------------

// Thread entry point. NULL: serve the "pagewarm" socket (returns NULL only when
// set-up fails or the database cannot be created). Non-NULL: returns NULL at once.
VENDOR_EXPORT void* pagewarm_main(void* arg);
// 1 when "sys.boot_completed" is non-zero, else 0.
VENDOR_EXPORT int is_boot_complete(void);

// ---- request memories (last package per request kind) ---------------------

VENDOR_EXPORT extern char recent_list[1][1024];
VENDOR_EXPORT extern int recent_list_cnt;
VENDOR_EXPORT extern char recent_media_list[1][1024];
VENDOR_EXPORT extern int recent_media_cnt;
VENDOR_EXPORT extern char recent_record_list[1][1024];
VENDOR_EXPORT extern int recent_record_cnt;

// ---- launch capture --------------------------------------------------------

// Candidates of the running general capture and of the running media capture;
// total_files[0] and total_files[1] count them. Each list belongs to its
// capture thread while it runs.
VENDOR_EXPORT extern _file_details* file_list[1024];
VENDOR_EXPORT extern _file_details* file_list_media[1024];
VENDOR_EXPORT extern int total_files[2];
// Path substrings that keep a file out of a capture.
VENDOR_EXPORT extern char filter_list[27][1024];

// ---- playback --------------------------------------------------------------

// Bytes advised with POSIX_FADV_WILLNEED by the current playback (saturates at INT_MAX).
VENDOR_EXPORT extern int total_data;
// Synchronous check of a package's rows: missing or empty files are marked
// for deletion; nothing is advised or committed.
VENDOR_EXPORT void playback_pkg(const char* pkg_name);
// Advise [off, off + len) in 512 KiB pieces; the OR of the posix_fadvise
// results (0 = all succeeded). len <= 0 advises nothing and returns 0.
VENDOR_EXPORT int my_posix_fadvise(_file_details ignored, int fd, off_t off, off_t len, int advice);
VENDOR_EXPORT int pre_posix_fadvise(int fd, off_t off, off_t len, int advice);

// ---- prefetch database -----------------------------------------------------

VENDOR_EXPORT extern const char _dbpath[];
// The shared connection; NULL while closed (the next statement reopens it).
VENDOR_EXPORT extern sqlite3* db_conn;
// `mutex` is held around every statement, and by a writer below from its
// "BEGIN TRANSACTION;" to the end of its "COMMIT TRANSACTION;": another thread's
// statement waits for that instead of joining the writer's transaction;
// `rw_lock` is held around multi-statement phases on the prefetch tables.
// Always take rw_lock before mutex.
VENDOR_EXPORT extern sem_t mutex;
VENDOR_EXPORT extern sem_t rw_lock;

// Creates the database file (mode 0600) and its four tables, then starts the
// maintainer thread. 0, or -1 on failure. A second call does nothing.
VENDOR_EXPORT int create_database(void);

VENDOR_EXPORT int get_total_file(const char* pkg_name);
// Rows of the package ordered by file_time_stamp, then iindex; at most
// `capacity`. Each vector copy gets one extra zero byte after mincore_len bytes.
VENDOR_EXPORT int get_file_list(const char* pkg_name, _file_details* out, int capacity);
// 1 when the file has a row (copied without its vector), else 0.
VENDOR_EXPORT int get_file(const char* pkg_name, const char* file_name, _file_details* out);
// Count / rows of a caller-given statement. It must be exactly one read-only
// statement with at most one parameter (bound to the package); anything else
// is refused with 0 rows.
VENDOR_EXPORT int get_total_media_file(const char* pkg_name, const char* count_sql);
VENDOR_EXPORT int get_media_file_list(const char* pkg_name, _file_details* out, int capacity,
                                      const char* select_sql);

// Updates; each returns 0 (failures are logged only).
VENDOR_EXPORT int mark_for_delete(const char* pkg_name, const char* file_name);
VENDOR_EXPORT int delete_mark_files(void);
VENDOR_EXPORT int remove_pkg(const char* pkg_name);
VENDOR_EXPORT int remove_file(const char* pkg_name, const char* file_name);
VENDOR_EXPORT int mark_for_disable(int count, const char* pkg_name, const char* file_name);
VENDOR_EXPORT int mark_for_notmodify(const char* pkg_name, const char* file_name);
VENDOR_EXPORT int mark_for_restudy(const char* pkg_name, const char* file_name);
VENDOR_EXPORT int mark_cache_dropped(const char* pkg_name, const char* file_name, int value);
// The three writers below run in one transaction each, which holds `mutex` throughout, so it
// holds only that writer's statements. A statement that fails (another process holds the file
// past the 2 s wait) ends the batch: the writers stop at the first failure instead of waiting
// 2 s for each statement left, and commit what came before. A commit that fails is logged and
// rolled back, so the connection is usable at once and the writer's own rows are lost; rows
// that other threads write meanwhile wait and are written after it. A capture's rows come again
// with the package's next capture, playback's codes with its next playback.
// Writes playback's status and cache codes in one transaction.
VENDOR_EXPORT int commit_filelist_info(_file_details* records, int count);
// Writes a capture's candidates in one transaction.
VENDOR_EXPORT int update_file_details(const char* pkg_name, _file_details** list, int count);
// Inserts one row if the file is not known; -1 for a NULL record, else 0.
VENDOR_EXPORT int flush_one_file_details(const char* pkg_name, _file_details* record);
VENDOR_EXPORT int update_pkg_details(_pkg_details record);
VENDOR_EXPORT int get_package(const char* pkg_name, _pkg_details* out);
VENDOR_EXPORT int get_total_pkgs(void);
// io_pkg_tbl rows, least recently used first, at most `capacity`.
VENDOR_EXPORT int get_pkg_list(_pkg_details* out, int capacity);
// Deletes disabled rows (disabled > 2) whose file has gone.
VENDOR_EXPORT int clean_db(void);

// ---- media-file study ------------------------------------------------------

VENDOR_EXPORT extern _file_details file_media_temp[1024];
VENDOR_EXPORT extern int total_media_files;
VENDOR_EXPORT extern _file_details file_media_list[1024];
// Appends a path to file_media_temp unless it is NULL, known, or the list is full.
VENDOR_EXPORT int insert_into_media_list(const char* ignored, const char* path, long long size,
                                         long time_stamp);
VENDOR_EXPORT void game_preload(const char* pkg_name);

// ---- app-usage tables ------------------------------------------------------

// Warm-up counter of get_top_ux_pkg_list, initially 1.
VENDOR_EXPORT extern int offset;

VENDOR_EXPORT int get_top_ux_pkg_list(_pkg_ux_top_details* out, const char* week_day, int slot,
                                      int capacity, int gate);
VENDOR_EXPORT int get_total_ux_pkgs(void);
VENDOR_EXPORT int get_total_pkg_use_count(const char* pkg_name);
VENDOR_EXPORT int get_total_pkg_bindapp_count(const char* pkg_name);
VENDOR_EXPORT int get_ux_lat_pkg(const char* pkg_name, _pkg_ux_lat_details* out);
// Every ux_lat_tbl row's name and prediction counters, in table order, at most
// UX_LAT_PRED_MAX rows. Prefer get_ux_lat_pred_bounded.
#define UX_LAT_PRED_MAX 1024
VENDOR_EXPORT int get_ux_lat_pred(_pkg_ux_lat_pred_details* out);
// The same, at most `capacity` rows.
VENDOR_EXPORT int get_ux_lat_pred_bounded(_pkg_ux_lat_pred_details* out, int capacity);
VENDOR_EXPORT int set_ux_lat_app_upd(const char* pkg_name);
VENDOR_EXPORT int update_ux_lat_details(const char* pkg_name, int bindApp_dur, int disAct_dur,
                                        int memory_st, int bind_count);
VENDOR_EXPORT int update_ux_lat_pred_details(const char* pkg_name, int hit, int amount);
VENDOR_EXPORT int update_ux_lat_game_details(const char* pkg_name, int not_game);
// Books one launch: 0 when the row existed, -1 when it was inserted or the slot is bad.
VENDOR_EXPORT int update_ux_pkg_details(_pkg_ux_details record, const char* week_day, int slot,
                                        int sub_count);
// 0 no row, 1 weekend row only, 2 weekday row only, 3 both.
VENDOR_EXPORT int get_ux_package(const char* pkg_name);
VENDOR_EXPORT int reset_ux_pkg_details(_pkg_ux_details record);
// Rows by pkg_use_count descending, at most `capacity`.
VENDOR_EXPORT int get_ux_pkg_list(_pkg_ux_details* out, int capacity);
VENDOR_EXPORT double get_ux_launch_count_avg(const char* week_day);
VENDOR_EXPORT int uninstall_pkg(const char* pkg_name);
VENDOR_EXPORT int remove_ux_pkg(const char* pkg_name, const char* week_day);

// ---- app-launch prediction -------------------------------------------------

VENDOR_EXPORT extern palm_entry* tracker;
VENDOR_EXPORT extern int time_slot;
VENDOR_EXPORT extern int pr_launch;

// Allocates room for 8 tracked predictions: 1 on success, else 0.
VENDOR_EXPORT int init_uba(void);
VENDOR_EXPORT void shutdown_uba(void);
// Up to 8 package names likely to be launched next; names already pending or
// just launched come back blanked (first byte 0). Returns the number written.
VENDOR_EXPORT int get_preferred_apps(char (*out)[2048]);
// Reports a process start and/or a launch of a package.
VENDOR_EXPORT int update_palm_table(const char* pkg_name, int started, int launched);

#ifdef __cplusplus
}
#endif
