// io_pkg_tbl: the packages that captures have booked.
#include <string.h>

#include "db_statement.h"
#include "preload/preload.h"

using preload::DbLog;
using preload::DbStatement;
using preload::iop_query_exec;

namespace {

constexpr DbLog kLog = DbLog::kPrefetch;

// pkg_last_use is read as an int and converted to uint32_t.
void ReadPackage(const DbStatement& st, _pkg_details* out) {
    memset(out, 0, sizeof(*out));
    preload::CopyText(out->pkg_name, sizeof(out->pkg_name), st.Text(0));
    out->pkg_last_use = static_cast<uint32_t>(st.Int(1));
    out->pkg_use_count = st.Int(2);
}

}  // namespace

extern "C" {

// A known package gets its last use set and its count incremented, and a new one starts at count
// 1. Returns 0 whatever the statements do.
int update_pkg_details(_pkg_details record) {
    _pkg_details known;
    if (get_package(record.pkg_name, &known) == 1) {
        iop_query_exec(
            "UPDATE io_pkg_tbl SET pkg_last_use = ?, pkg_use_count = pkg_use_count + 1 "
            "WHERE pkg_name = ?;",
            {static_cast<int64_t>(record.pkg_last_use), record.pkg_name}, kLog, __LINE__);
    } else {
        iop_query_exec(
            "INSERT INTO io_pkg_tbl (pkg_name, pkg_last_use, pkg_use_count) "
            "VALUES (?, ?, 1);",
            {record.pkg_name, static_cast<int64_t>(record.pkg_last_use)}, kLog, __LINE__);
    }
    return 0;
}

int get_package(const char* pkg_name, _pkg_details* out) {
    DbStatement st(
        "SELECT pkg_name, pkg_last_use, pkg_use_count FROM io_pkg_tbl "
        "WHERE pkg_name = ?;",
        kLog, __LINE__);
    st.Bind({pkg_name});
    if (!st.NextRow()) return 0;
    // A null out only checks that the package exists.
    if (out != nullptr) ReadPackage(st, out);
    return 1;
}

int get_total_pkgs(void) {
    DbStatement st("SELECT COUNT(*) FROM io_pkg_tbl;", kLog, __LINE__);
    // A failed prepare or no row gives 0.
    return st.NextRow() ? st.Int(0) : 0;
}

int get_pkg_list(_pkg_details* out, int capacity) {
    if (out == nullptr || capacity <= 0) return 0;
    DbStatement st(
        "SELECT pkg_name, pkg_last_use, pkg_use_count FROM io_pkg_tbl "
        "ORDER BY pkg_last_use ASC LIMIT ?;",
        kLog, __LINE__);
    // Binding capacity as LIMIT returns the least recently used packages first.
    st.Bind({capacity});
    int n = 0;
    while (n < capacity && st.NextRow()) {
        // A row with a null name is skipped without using a slot.
        if (st.IsNull(0)) continue;
        ReadPackage(st, &out[n++]);
    }
    return n;
}

int remove_pkg(const char* pkg_name) {
    // The package row and its file rows are deleted by two separate statements.
    iop_query_exec("DELETE FROM io_pkg_tbl WHERE pkg_name = ?;", {pkg_name}, kLog, __LINE__);
    iop_query_exec("DELETE FROM io_pkg_file_tbl WHERE pkg_name = ?;", {pkg_name}, kLog, __LINE__);
    return 0;
}

}  // extern "C"
