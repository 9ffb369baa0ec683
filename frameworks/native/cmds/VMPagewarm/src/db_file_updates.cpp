// Writers of io_pkg_file_tbl: marks, deletions, capture write-back and
// playback's commit.
#include <string.h>

#include "trace.h"

#include "db_statement.h"
#include "playback_status.h"
#include "preload/preload.h"
#include "settings.h"

using preload::DbLog;
using preload::DbRun;
using preload::DbStatement;
using preload::DbValue;

namespace {

constexpr DbLog kLog = DbLog::kPrefetch;

// True when this call opened the transaction; Commit then ends it even when the commit fails.
// Until then no other thread's statement runs, so none is committed or lost with it.
bool Begin() {
    return preload::DbBegin(kLog, __LINE__);
}
void Commit(bool began) {
    preload::DbCommit(began, kLog, __LINE__);
}

// Inserts a new row; the vector is kept only for files with more than one
// resident page. True when the insert completed.
bool InsertRow(const char* pkg_name, const _file_details* rec, int iindex) {
    DbValue vector;
    if (rec->mincore_array != nullptr && rec->file_iop_size > preload::settings::kPageSize) {
        vector = DbValue::Blob(rec->mincore_array, rec->mincore_len);
    }
    // A new row starts with file_use_counter 1 and 0 in mark_for_delete, study_finish,
    // cache_dropped, disabled and last_modify. iindex is the caller's position.
    DbStatement st(
        "INSERT INTO io_pkg_file_tbl (pkg_name, file_name, file_use_counter, "
        "file_time_stamp, file_size, mark_for_delete, file_modify_time, file_iop_size, "
        "study_finish, mincore_array, cache_dropped, disabled, iindex, last_modify) "
        "VALUES (?, ?, 1, ?, ?, 0, ?, ?, 0, ?, 0, 0, ?, 0);",
        kLog, __LINE__);
    st.Bind({pkg_name, rec->file_name, rec->file_time_stamp, rec->file_size, rec->file_modify_time,
             rec->file_iop_size, vector, iindex});
    return st.Run();
}

// Increments both counters. Unlike InsertRow, it stores the vector whatever the file size.
// file_modify_time is left unchanged.
bool UpdateStudiedRow(const char* pkg_name, const _file_details* rec) {
    DbStatement st(
        "UPDATE io_pkg_file_tbl SET file_use_counter = file_use_counter + 1, "
        "file_time_stamp = ?, file_size = ?, file_iop_size = ?, mincore_array = ?, "
        "study_finish = study_finish + 1 WHERE pkg_name = ? AND file_name = ?;",
        kLog, __LINE__);
    st.Bind({rec->file_time_stamp, rec->file_size, rec->file_iop_size,
             DbValue::Blob(rec->mincore_array, rec->mincore_len), pkg_name, rec->file_name});
    return st.Run();
}

// The row updates below report whether their statement completed, so that a batch can stop at
// the first one that fails instead of waiting out another process's lock once per statement.
bool MarkRestudy(const _file_details* rec) {
    // Setting study_finish 0 and cache_dropped 1 makes update_file_details choose UpdateStudiedRow
    // for this file on its next capture, since that path needs cache_dropped 1 and study_finish at
    // most 2.
    return DbRun(
        "UPDATE io_pkg_file_tbl SET file_modify_time = ?, file_size = ?, study_finish = 0, "
        "cache_dropped = 1 WHERE pkg_name = ? AND file_name = ?;",
        {rec->file_modify_time, rec->file_size, rec->pkg_name, rec->file_name}, kLog, __LINE__);
}

bool MarkDelete(const char* pkg_name, const char* file_name) {
    // A null file_name marks every file of the package, which is how kUpgraded uses it.
    if (file_name == nullptr) {
        return DbRun("UPDATE io_pkg_file_tbl SET mark_for_delete = 1 WHERE pkg_name = ?;",
                     {pkg_name}, kLog, __LINE__);
    }
    return DbRun(
        "UPDATE io_pkg_file_tbl SET mark_for_delete = 1 WHERE pkg_name = ? AND file_name = ?;",
        {pkg_name, file_name}, kLog, __LINE__);
}

bool MarkDisable(int count, const char* pkg_name, const char* file_name) {
    // A null file_name runs no statement and returns true, so the batch goes on.
    if (file_name == nullptr) return true;
    return DbRun(
        "UPDATE io_pkg_file_tbl SET disabled = ?, last_modify = 1 WHERE pkg_name = ? AND "
        "file_name = ?;",
        {count, pkg_name, file_name}, kLog, __LINE__);
}

bool MarkNotModify(const char* pkg_name, const char* file_name) {
    if (file_name == nullptr) return true;
    return DbRun(
        "UPDATE io_pkg_file_tbl SET disabled = 0, last_modify = 0 WHERE pkg_name = ? AND "
        "file_name = ?;",
        {pkg_name, file_name}, kLog, __LINE__);
}

bool MarkCacheDropped(const char* pkg_name, const char* file_name, int value) {
    return DbRun(
        "UPDATE io_pkg_file_tbl SET cache_dropped = ? WHERE pkg_name = ? AND file_name = ?;",
        {value, pkg_name, file_name}, kLog, __LINE__);
}

// Playback's cache request of one record, then its status. False at the first statement that
// fails.
bool CommitRecord(const _file_details* rec) {
    using namespace preload::playback_status;
    const char* pkg = rec->pkg_name;
    const char* file = rec->file_name;
    // The cache flag is written before the status switch, and a failure there skips the status for
    // this record.
    if (rec->cache_dropped == kCacheDropped && !MarkCacheDropped(pkg, file, 1)) return false;
    if (rec->cache_dropped == kCachePrefetched && !MarkCacheDropped(pkg, file, 0)) return false;
    switch (rec->mark_for_delete) {
        case kUnchangedAgain:
            return MarkNotModify(pkg, file);
        case kDisable:
            // The count goes into disabled, and rows with disabled above 2 become candidates for
            // clean_db. Because of &&, MarkRestudy is skipped when MarkDisable fails.
            return MarkDisable(rec->disabled, pkg, file) && MarkRestudy(rec);
        case kRestudy:
            return MarkRestudy(rec);
        case kUpgraded:
            // Marks every file of the package; delete_mark_files removes them later.
            return MarkDelete(pkg, nullptr);
        case kDelete:
            return MarkDelete(pkg, file);
        // An unknown status writes nothing beyond the cache flag and lets the batch continue.
        default:
            return true;
    }
}

}  // namespace

extern "C" {

int mark_for_delete(const char* pkg_name, const char* file_name) {
    // These public wrappers return 0 whatever the statement's result.
    MarkDelete(pkg_name, file_name);
    return 0;
}

int delete_mark_files(void) {
    // Deletes marked rows of every package at once.
    DbRun("DELETE FROM io_pkg_file_tbl WHERE mark_for_delete = 1;", {}, kLog, __LINE__);
    return 0;
}

int remove_file(const char* pkg_name, const char* file_name) {
    DbRun("DELETE FROM io_pkg_file_tbl WHERE pkg_name = ? AND file_name = ?;",
          {pkg_name, file_name}, kLog, __LINE__);
    return 0;
}

int mark_for_disable(int count, const char* pkg_name, const char* file_name) {
    MarkDisable(count, pkg_name, file_name);
    return 0;
}

int mark_for_notmodify(const char* pkg_name, const char* file_name) {
    MarkNotModify(pkg_name, file_name);
    return 0;
}

int mark_for_restudy(const char* pkg_name, const char* file_name) {
    DbRun("UPDATE io_pkg_file_tbl SET study_finish = 0 WHERE pkg_name = ? AND file_name = ?;",
          {pkg_name, file_name}, kLog, __LINE__);
    return 0;
}

int mark_cache_dropped(const char* pkg_name, const char* file_name, int value) {
    MarkCacheDropped(pkg_name, file_name, value);
    return 0;
}

int commit_filelist_info(_file_details* records, int count) {
    // The whole batch runs in one transaction. The first record that fails stops the rest, and the
    // records written before it are committed with the batch.
    bool began = Begin();
    // A null records pointer processes nothing but still runs Commit.
    for (int i = 0; records != nullptr && i < count; ++i) {
        if (!CommitRecord(&records[i])) break;  // logged by the statement
    }
    Commit(began);
    return 0;
}

int update_file_details(const char* pkg_name, _file_details** list, int count) {
    bool began = Begin();
    for (int i = 0; list != nullptr && i < count; ++i) {
        _file_details* cand = list[i];
        if (cand == nullptr) continue;
        _file_details row;
        bool ok = true;
        if (get_file(pkg_name, cand->file_name, &row) == 1) {
            // A known row takes the vector update only when cache_dropped is 1 and study_finish is
            // at most 2. Example: study_finish 3 only clears cache_dropped, and only when the
            // candidate's flag is nonzero.
            if (row.cache_dropped != 1 || row.study_finish > 2) {
                if (cand->cache_dropped != 0) ok = MarkCacheDropped(pkg_name, cand->file_name, 0);
            } else {
                preload::ScopedTrace trace("update file %s", cand->file_name);
                ok = UpdateStudiedRow(pkg_name, cand);
            }
        } else {
            preload::ScopedTrace trace("insert new file %s", cand->file_name);
            // iindex is the index in list, which counts the null entries that were skipped.
            ok = InsertRow(pkg_name, cand, i);
        }
        if (!ok) break;  // logged by the statement
    }
    Commit(began);
    return 0;
}

int flush_one_file_details(const char* pkg_name, _file_details* record) {
    if (record == nullptr) return -1;
    bool began = Begin();
    // Inserts only when the row is missing, and with iindex 0. An existing row is left as it is.
    // Returns -1 only for a null record.
    if (get_file(pkg_name, record->file_name, nullptr) == 0) InsertRow(pkg_name, record, 0);
    Commit(began);
    return 0;
}

}  // extern "C"
