// ux_lat_tbl: launch latency figures and prediction counters per package.
#include <string.h>

#include "db_statement.h"
#include "preload/preload.h"

using preload::DbLog;
using preload::DbStatement;
using preload::iop_query_exec;

namespace {
// The log category of every statement in this file.
constexpr DbLog kLog = DbLog::kUsage;
}  // namespace

extern "C" {

int get_total_pkg_bindapp_count(const char* pkg_name) {
    DbStatement st("SELECT bindApp_ct FROM ux_lat_tbl WHERE pkg_name = ?;", kLog, __LINE__);
    st.Bind({pkg_name});
    // A package with no row gives 0.
    return st.NextRow() ? st.Int(0) : 0;
}

// Returns 1 when a row exists. A null out makes this an existence test, which
// update_ux_lat_details relies on.
int get_ux_lat_pkg(const char* pkg_name, _pkg_ux_lat_details* out) {
    DbStatement st(
        "SELECT pkg_name, bindApp_dur, disAct_dur, memory_st, bindApp_ct "
        "FROM ux_lat_tbl WHERE pkg_name = ?;",
        kLog, __LINE__);
    st.Bind({pkg_name});
    if (!st.NextRow()) return 0;
    if (out != nullptr) {
        memset(out, 0, sizeof(*out));
        preload::CopyText(out->pkg_name, sizeof(out->pkg_name), st.Text(0));
        out->bindApp_dur = st.Int(1);
        out->disAct_dur = st.Int(2);
        out->memory_st = st.Int(3);
        out->bindApp_ct = st.Int(4);
    }
    return 1;
}

// Rows come in whatever order the query yields, since it has no ORDER BY. It stops at capacity
// even when more rows remain.
int get_ux_lat_pred_bounded(_pkg_ux_lat_pred_details* out, int capacity) {
    if (out == nullptr || capacity <= 0) return 0;
    DbStatement st("SELECT pkg_name, predict_success, predict_fail FROM ux_lat_tbl;", kLog,
                   __LINE__);
    int n = 0;
    while (n < capacity && st.NextRow()) {
        _pkg_ux_lat_pred_details* rec = &out[n++];
        memset(rec, 0, sizeof(*rec));
        preload::CopyText(rec->pkg_name, sizeof(rec->pkg_name), st.Text(0));
        rec->predict_success = st.Int(1);
        rec->predict_fail = st.Int(2);
    }
    return n;
}

// The caller's buffer must hold UX_LAT_PRED_MAX records.
int get_ux_lat_pred(_pkg_ux_lat_pred_details* out) {
    return get_ux_lat_pred_bounded(out, UX_LAT_PRED_MAX);
}

int set_ux_lat_app_upd(const char* pkg_name) {
    iop_query_exec("UPDATE ux_lat_tbl SET bindApp_ct = 0 WHERE pkg_name = ?;", {pkg_name}, kLog,
                   __LINE__);
    return 0;
}

// For an existing row the durations and memory are overwritten and the count grows by bind_count.
// A new row starts with a count of 1 whatever bind_count is, zero predictions and not_game 1.
int update_ux_lat_details(const char* pkg_name, int bindApp_dur, int disAct_dur, int memory_st,
                          int bind_count) {
    if (get_ux_lat_pkg(pkg_name, nullptr) == 1) {
        iop_query_exec(
            "UPDATE ux_lat_tbl SET bindApp_dur = ?, disAct_dur = ?, memory_st = ?, "
            "bindApp_ct = bindApp_ct + ? WHERE pkg_name = ?;",
            {bindApp_dur, disAct_dur, memory_st, bind_count, pkg_name}, kLog, __LINE__);
    } else {
        iop_query_exec(
            "INSERT INTO ux_lat_tbl (pkg_name, bindApp_dur, disAct_dur, memory_st, "
            "bindApp_ct, predict_success, predict_fail, not_game) "
            "VALUES (?, ?, ?, ?, 1, 0, 0, 1);",
            {pkg_name, bindApp_dur, disAct_dur, memory_st}, kLog, __LINE__);
    }
    return 0;
}

// An UPDATE matches no row for an unknown package, so predictions are recorded only for packages
// already in the table. Always returns 0.
int update_ux_lat_pred_details(const char* pkg_name, int hit, int amount) {
    if (hit != 0) {
        iop_query_exec(
            "UPDATE ux_lat_tbl SET predict_success = predict_success + ? WHERE pkg_name = ?;",
            {amount, pkg_name}, kLog, __LINE__);
    } else {
        iop_query_exec("UPDATE ux_lat_tbl SET predict_fail = predict_fail + ? WHERE pkg_name = ?;",
                       {amount, pkg_name}, kLog, __LINE__);
    }
    return 0;
}

// Has no effect when the package has no row. Always returns 0.
int update_ux_lat_game_details(const char* pkg_name, int not_game) {
    iop_query_exec("UPDATE ux_lat_tbl SET not_game = ? WHERE pkg_name = ?;", {not_game, pkg_name},
                   kLog, __LINE__);
    return 0;
}

}  // extern "C"
