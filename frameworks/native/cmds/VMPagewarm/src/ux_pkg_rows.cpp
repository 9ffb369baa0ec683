// ux_pkg_tbl: launches per package, day kind and time slot, and the ranked
// candidate list of the launch prediction.
#include <string.h>

#include <string>

#include "db_statement.h"
#include "preload/preload.h"
#include "ux_ranking.h"

using preload::DbLog;
using preload::DbStatement;
using preload::iop_query_exec;

extern "C" {
int offset = 1;
}

namespace {

constexpr DbLog kLog = DbLog::kUsage;

// The slot only picks one of these fixed column names; no outside text
// reaches a statement.
constexpr const char* kSlotColumn[4] = {"timeslot_count_1", "timeslot_count_2", "timeslot_count_3",
                                        "timeslot_count_4"};

// Builds the ranking read for one day kind. The slot, 1 to 4 and checked by the caller, picks the
// count column, so slot 2 orders by u.timeslot_count_2. The inner join drops packages that have no
// ux_lat_tbl row, and ties go to the longer bind duration, then the older last use.
std::string TopQuery(int slot) {
    std::string column = std::string("u.") + kSlotColumn[slot - 1];
    return "SELECT u.pkg_name, u.pkg_last_use, u.pkg_use_count, " + column +
           ", l.bindApp_dur, l.disAct_dur, l.memory_st, l.not_game FROM ux_pkg_tbl u "
           "JOIN ux_lat_tbl l ON u.pkg_name = l.pkg_name WHERE u.week_day = ? ORDER BY " +
           column + " DESC, l.bindApp_dur DESC, u.pkg_last_use ASC;";
}

// Builds the update for an existing (package, day kind) row: it sets the last use, adds one
// launch, adds the bound sub-count and adds one to the slot's column only. The slot must be 1 to
// 4.
std::string BookQuery(int slot) {
    std::string column = kSlotColumn[slot - 1];
    return "UPDATE ux_pkg_tbl SET pkg_last_use = ?, pkg_use_count = pkg_use_count + 1, "
           "pkg_sub_use_count = pkg_sub_use_count + ?, " +
           column + " = " + column + " + 1 WHERE pkg_name = ? AND week_day = ?;";
}

// False for a null text. Otherwise only the prefix's length is compared, so any text that starts
// with the prefix matches.
bool StartsWith(const char* text, const char* prefix) {
    return text != nullptr && strncmp(text, prefix, strlen(prefix)) == 0;
}

}  // namespace

extern "C" {

int get_top_ux_pkg_list(_pkg_ux_top_details* out, const char* week_day, int slot, int capacity,
                        int gate) {
    if (slot < 1 || slot > 4 || out == nullptr) return 0;
    DbStatement st(TopQuery(slot).c_str(), kLog, __LINE__);
    st.Bind({week_day});
    int stored = 0;
    while (st.NextRow()) {
        // Rows with no name, a zero disAct_dur or a zero not_game are passed over. Once `capacity`
        // rows are stored, the remaining rows are still read but dropped.
        if (st.IsNull(0) || st.Int(5) == 0 || st.Int(7) == 0 || stored >= capacity) continue;
        if (offset < gate) {
            ++offset;
            return 0;
        }
        _pkg_ux_top_details row;
        memset(&row, 0, sizeof(row));
        preload::CopyText(row.pkg_name, sizeof(row.pkg_name), st.Text(0));
        row.pkg_last_use = st.Int64(1);
        row.pkg_use_count = st.Int(2);
        row.slot_count = st.Int(3);
        row.bindApp_dur = st.Int(4);
        row.disAct_dur = st.Int(5);
        row.memory_st = st.Int(6);
        // RankAppend writes the row at index `stored` and may move it up to four places, so
        // records at earlier indices can shift.
        preload::RankAppend(out, stored, row);
        ++stored;
    }
    return stored;
}

int get_total_ux_pkgs(void) {
    DbStatement st("SELECT COUNT(*) FROM ux_pkg_tbl;", kLog, __LINE__);
    return st.NextRow() ? st.Int(0) : 0;
}

// Sums pkg_use_count over every day-kind row of the package, and returns 0 when it has none.
int get_total_pkg_use_count(const char* pkg_name) {
    DbStatement st("SELECT pkg_use_count FROM ux_pkg_tbl WHERE pkg_name = ?;", kLog, __LINE__);
    st.Bind({pkg_name});
    int total = 0;
    while (st.NextRow()) total += st.Int(0);
    return total;
}

int update_ux_pkg_details(_pkg_ux_details record, const char* week_day, int slot, int sub_count) {
    if (slot < 1 || slot > 4) return -1;
    // get_ux_package gives 3 when both day kinds have rows, 2 for a "true" row only and 1 for a
    // "false" row only. The booking goes to the existing row of the caller's day kind; for
    // example, rows 2 with week_day "false" inserts a new row.
    int rows = get_ux_package(record.pkg_name);
    bool weekday = StartsWith(week_day, "true");
    bool weekend = StartsWith(week_day, "false");
    bool exists = rows == 3 || (rows == 2 && weekday) || (rows == 1 && weekend);
    if (exists) {
        iop_query_exec(BookQuery(slot).c_str(),
                       {record.pkg_last_use, sub_count, record.pkg_name, week_day}, kLog, __LINE__);
        return 0;
    }
    // A new row starts with 1 in the current slot's column and 0 in the others, pkg_sub_use_count
    // 0 and the caller's use count plus one. The function then reports -1, as it does for a bad
    // slot.
    int slots[4] = {0, 0, 0, 0};
    slots[slot - 1] = 1;
    iop_query_exec(
        "INSERT INTO ux_pkg_tbl (pkg_name, week_day, pkg_last_use, pkg_use_count, "
        "pkg_sub_use_count, timeslot_count_1, timeslot_count_2, timeslot_count_3, "
        "timeslot_count_4) VALUES (?, ?, ?, ?, 0, ?, ?, ?, ?);",
        {record.pkg_name, week_day, record.pkg_last_use, record.pkg_use_count + 1, slots[0],
         slots[1], slots[2], slots[3]},
        kLog, __LINE__);
    return -1;
}

// Adds 2 per row whose week_day starts with "true" and 1 per other row, stopping once the sum
// passes 2. A true row plus a false row gives 3, and no rows give 0.
int get_ux_package(const char* pkg_name) {
    DbStatement st("SELECT week_day FROM ux_pkg_tbl WHERE pkg_name = ?;", kLog, __LINE__);
    st.Bind({pkg_name});
    int summary = 0;
    while (summary <= 2 && st.NextRow()) summary += StartsWith(st.Text(0), "true") ? 2 : 1;
    return summary;
}

// Overwrites every counter of the row matching the record's package and week_day with the record's
// values. A missing row is not created, and the result is 0 either way.
int reset_ux_pkg_details(_pkg_ux_details record) {
    iop_query_exec(
        "UPDATE ux_pkg_tbl SET pkg_last_use = ?, pkg_use_count = ?, pkg_sub_use_count = ?, "
        "timeslot_count_1 = ?, timeslot_count_2 = ?, timeslot_count_3 = ?, "
        "timeslot_count_4 = ? WHERE pkg_name = ? AND week_day = ?;",
        {record.pkg_last_use, record.pkg_use_count, record.pkg_sub_use_count,
         record.timeslot_count[0], record.timeslot_count[1], record.timeslot_count[2],
         record.timeslot_count[3], record.pkg_name, record.week_day},
        kLog, __LINE__);
    return 0;
}

// Copies up to `capacity` rows, most launched first. Rows with a null name or day kind are skipped
// without being replaced, so fewer than `capacity` may be returned.
int get_ux_pkg_list(_pkg_ux_details* out, int capacity) {
    if (out == nullptr || capacity <= 0) return 0;
    DbStatement st(
        "SELECT pkg_name, week_day, pkg_last_use, pkg_use_count, pkg_sub_use_count, "
        "timeslot_count_1, timeslot_count_2, timeslot_count_3, timeslot_count_4 "
        "FROM ux_pkg_tbl ORDER BY pkg_use_count DESC LIMIT ?;",
        kLog, __LINE__);
    st.Bind({capacity});
    int n = 0;
    while (n < capacity && st.NextRow()) {
        if (st.IsNull(0) || st.IsNull(1)) continue;
        _pkg_ux_details* rec = &out[n++];
        memset(rec, 0, sizeof(*rec));
        preload::CopyText(rec->pkg_name, sizeof(rec->pkg_name), st.Text(0));
        preload::CopyText(rec->week_day, sizeof(rec->week_day), st.Text(1));
        rec->pkg_last_use = st.Int64(2);
        rec->pkg_use_count = st.Int(3);
        rec->pkg_sub_use_count = st.Int(4);
        for (int s = 0; s < 4; ++s) rec->timeslot_count[s] = st.Int(5 + s);
    }
    return n;
}

double get_ux_launch_count_avg(const char* week_day) {
    DbStatement st("SELECT AVG(pkg_use_count) FROM ux_pkg_tbl WHERE week_day = ?;", kLog, __LINE__);
    st.Bind({week_day});
    return st.NextRow() ? static_cast<double>(st.Int(0)) : 0.0;
}

// Deletes every day-kind row of the package together with its latency row.
int uninstall_pkg(const char* pkg_name) {
    iop_query_exec("DELETE FROM ux_pkg_tbl WHERE pkg_name = ?;", {pkg_name}, kLog, __LINE__);
    iop_query_exec("DELETE FROM ux_lat_tbl WHERE pkg_name = ?;", {pkg_name}, kLog, __LINE__);
    return 0;
}

// Deletes only the given day kind's row but the package's whole latency row, which TopQuery's join
// needs for either day kind.
int remove_ux_pkg(const char* pkg_name, const char* week_day) {
    iop_query_exec("DELETE FROM ux_pkg_tbl WHERE pkg_name = ? AND week_day = ?;",
                   {pkg_name, week_day}, kLog, __LINE__);
    iop_query_exec("DELETE FROM ux_lat_tbl WHERE pkg_name = ?;", {pkg_name}, kLog, __LINE__);
    return 0;
}

}  // extern "C"
