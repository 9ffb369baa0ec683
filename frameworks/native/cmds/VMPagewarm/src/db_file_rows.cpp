// Readers of io_pkg_file_tbl.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "db_statement.h"
#include "preload/preload.h"

using preload::DbLog;
using preload::DbStatement;

namespace {

constexpr DbLog kLog = DbLog::kPrefetch;
constexpr char kAllColumns[] =
    "pkg_name, file_name, file_use_counter, file_time_stamp, file_size, mark_for_delete, "
    "file_modify_time, file_iop_size, study_finish, mincore_array, cache_dropped, disabled, "
    "iindex, last_modify";

// Columns 0 to 8, 10 and 11 of a whole row.
void ReadRowHead(const DbStatement& st, _file_details* rec) {
    // CopyText truncates to the buffer and stores an empty string for null text.
    preload::CopyText(rec->pkg_name, sizeof(rec->pkg_name), st.Text(0));
    preload::CopyText(rec->file_name, sizeof(rec->file_name), st.Text(1));
    rec->file_use_counter = st.Int(2);
    rec->file_time_stamp = st.Int64(3);
    rec->file_size = st.Int(4);
    rec->mark_for_delete = st.Int(5);
    rec->file_modify_time = st.Int(6);
    rec->file_iop_size = st.Int(7);
    rec->study_finish = st.Int(8);
    // Column 9 is read by ReadVector. Column 12 is never read, and column 13 only when the caller
    // asks for it.
    rec->cache_dropped = st.Int(10);
    rec->disabled = st.Int(11);
}

// Copies column 9 and appends the zero entry that ends the resident-run scan.
void ReadVector(const DbStatement& st, _file_details* rec) {
    // Both fields are reset first, so a null or empty blob leaves no stale pointer behind.
    rec->mincore_array = nullptr;
    rec->mincore_len = 0;
    int len = st.Bytes(9);
    const void* blob = st.Blob(9);
    if (blob == nullptr || len <= 0) return;
    // One extra byte holds the terminating zero, and mincore_len excludes it. Example: a 5-byte
    // blob gets a 6-byte buffer, copy[5] = 0 and mincore_len = 5. The caller must free the buffer.
    auto* copy = static_cast<unsigned char*>(malloc(static_cast<size_t>(len) + 1));
    if (copy == nullptr) return;
    memcpy(copy, blob, static_cast<size_t>(len));
    copy[len] = 0;
    rec->mincore_array = copy;
    rec->mincore_len = len;
}

int CountWith(DbStatement& st) {
    // Reads the single COUNT(*) row. A failed prepare or no row gives 0.
    return st.NextRow() ? st.Int(0) : 0;
}

// Fills at most capacity entries. A row with a null pkg_name or file_name is skipped without using
// a slot. Each entry is zeroed first, so fields that are not read stay 0.
int ReadRows(DbStatement& st, _file_details* out, int capacity, bool with_last_modify) {
    int n = 0;
    while (n < capacity && st.NextRow()) {
        if (st.IsNull(0) || st.IsNull(1)) continue;
        _file_details* rec = &out[n];
        memset(rec, 0, sizeof(*rec));
        ReadRowHead(st, rec);
        ReadVector(st, rec);
        if (with_last_modify) rec->last_modify = st.Int(13);
        ++n;
    }
    return n;
}

}  // namespace

extern "C" {

int get_total_file(const char* pkg_name) {
    DbStatement st("SELECT COUNT(*) FROM io_pkg_file_tbl WHERE pkg_name = ?;", kLog, __LINE__);
    st.Bind({pkg_name});
    return CountWith(st);
}

int get_file_list(const char* pkg_name, _file_details* out, int capacity) {
    // capacity is bound as the SQL LIMIT and also bounds the loop.
    if (out == nullptr || capacity <= 0) return 0;
    std::string sql = std::string("SELECT ") + kAllColumns +
                      " FROM io_pkg_file_tbl WHERE pkg_name = ? "
                      "ORDER BY file_time_stamp ASC, iindex ASC LIMIT ?;";
    DbStatement st(sql.c_str(), kLog, __LINE__);
    st.Bind({pkg_name, capacity});
    return ReadRows(st, out, capacity, true);
}

int get_file(const char* pkg_name, const char* file_name, _file_details* out) {
    std::string sql = std::string("SELECT ") + kAllColumns +
                      " FROM io_pkg_file_tbl WHERE pkg_name = ? AND file_name = ?;";
    DbStatement st(sql.c_str(), kLog, __LINE__);
    st.Bind({pkg_name, file_name});
    // Reads the first row only, and the primary key allows at most one. out gets the head columns
    // only, with no vector and no last_modify. A null out makes this a pure existence check that
    // still returns 1.
    if (!st.NextRow()) return 0;
    if (out != nullptr) {
        memset(out, 0, sizeof(*out));
        ReadRowHead(st, out);
    }
    return 1;
}

int get_total_media_file(const char* pkg_name, const char* count_sql) {
    DbStatement st(count_sql, kLog, __LINE__, DbStatement::ReadOnly::kYes);
    // pkg_name is bound only when the statement has exactly one parameter; the read-only prepare
    // refuses more. With no parameter, pkg_name is ignored, which is why clean_db passes nullptr.
    if (st.ok() && sqlite3_bind_parameter_count(st.raw()) == 1) st.BindAt(1, pkg_name);
    return CountWith(st);
}

int get_media_file_list(const char* pkg_name, _file_details* out, int capacity,
                        const char* select_sql) {
    if (out == nullptr || capacity <= 0) return 0;
    DbStatement st(select_sql, kLog, __LINE__, DbStatement::ReadOnly::kYes);
    if (st.ok() && sqlite3_bind_parameter_count(st.raw()) == 1) st.BindAt(1, pkg_name);
    // ReadRows reads columns by index up to 11, so a query with fewer than 12 columns returns 0.
    // Column 13 is not read here because the query may have only 12 columns.
    if (st.ok() && sqlite3_column_count(st.raw()) < 12) return 0;
    return ReadRows(st, out, capacity, false);
}

}  // extern "C"
