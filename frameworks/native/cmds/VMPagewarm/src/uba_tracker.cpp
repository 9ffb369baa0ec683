// App-launch prediction: the tracker of predicted packages and the booking
// of hits and misses into ux_lat_tbl.
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "preload/preload.h"
#include "uba_slots.h"
#include "wall_clock.h"

extern "C" {
// The array of predicted packages, with g_tracker_count entries in use.
palm_entry* tracker = nullptr;
// Set by each get_preferred_apps call, even one that returns 0.
int time_slot = 0;
// Launches counted since the last booking round. update_palm_table resets it at 8.
int pr_launch = 0;
}

namespace {

// At most 8 predictions are kept per round, out of 12 candidates asked of the database.
constexpr int kTrackerRoom = 8;
constexpr int kCandidates = 12;
constexpr int kLaunchesPerBooking = 8;
constexpr int kPoints = 10;

int g_tracker_count = 0;

// Compares at most 2048 bytes, the size of a names row.
bool SameName(const char* a, const char* b) {
    return strncmp(a, b, 2048) == 0;
}

void Blank(char* name) {
    name[0] = '\0';
    name[1] = '\0';
}

}  // namespace

namespace preload {

int TrackerCount() {
    return g_tracker_count;
}

// Each new name is matched against the old tracker, and a match copies the old state and marks the
// old entry carried. Old entries that are not carried are booked and then dropped.
int set_palm_table(char (*names)[2048], int n, long now) {
    if (n < 0) n = 0;
    // At least one entry is allocated, so n == 0 still gives a non-null array.
    auto* fresh =
        static_cast<palm_entry*>(calloc(static_cast<size_t>(std::max(n, 1)), sizeof(palm_entry)));
    // An allocation failure leaves the tracker and its count unchanged.
    if (fresh == nullptr) return 0;
    int skipped = 0;
    for (int i = 0; i < n; ++i) {
        palm_entry* e = &fresh[i];
        memcpy(e->name, names[i], sizeof(e->name));
        e->name[sizeof(e->name) - 1] = '\0';
        e->pending = 1;
        e->predicted_at = now;
        for (int j = 0; j < g_tracker_count; ++j) {
            palm_entry* old = &tracker[j];
            if (!SameName(old->name, e->name)) continue;
            e->pending = old->pending;
            e->launched = old->launched;
            e->predicted_at = old->predicted_at;
            e->early_start = old->early_start;
            e->hit = old->hit;
            old->carried = 1;
            if (old->early_start) {
                Blank(names[i]);
                e->pending = 0;
                e->launched = 0;
                // The early-start flag survives only within 3 seconds of the old prediction.
                // Predicted at 100, now 102 gives 1, and now 103 gives 0.
                e->early_start = (now - old->predicted_at < 3) ? 1 : 0;
            }
            // A name that is still pending or launched is blanked and counted as skipped. With n =
            // 5 and two skipped, 3 is returned.
            if (old->pending || old->launched) {
                Blank(names[i]);
                ++skipped;
            } else {
                e->pending = 1;
                e->launched = 0;
            }
        }
    }
    for (int j = 0; j < g_tracker_count; ++j) {
        const palm_entry* old = &tracker[j];
        if (old->carried) continue;
        if (old->hit) {
            update_ux_lat_pred_details(old->name, 1, kPoints);
        } else {
            // A dropped miss is charged (pr_launch / 8) * 10 points: 5 launches give 0, and 8 give
            // 10.
            update_ux_lat_pred_details(old->name, 0, (pr_launch / kLaunchesPerBooking) * kPoints);
        }
    }
    // The old array is freed only after its names have been booked.
    free(tracker);
    tracker = fresh;
    g_tracker_count = n;
    return n - skipped;
}

}  // namespace preload

extern "C" {

int init_uba(void) {
    // Allocates 8 zeroed entries but leaves g_tracker_count as it is.
    auto* room = static_cast<palm_entry*>(calloc(kTrackerRoom, sizeof(palm_entry)));
    if (room == nullptr) return 0;
    free(tracker);
    tracker = room;
    return 1;
}

void shutdown_uba(void) {
    free(tracker);
    tracker = nullptr;
    g_tracker_count = 0;
}

int get_preferred_apps(char (*out)[2048]) {
    long now = static_cast<long>(preload::WallClockSeconds());
    char day[6];
    preload::compute_time_day_slot(day, &time_slot);
    // The clock and slot are read before this check, so time_slot changes even on an early return.
    if (out == nullptr || get_total_ux_pkgs() == 0) return 0;
    auto* list =
        static_cast<_pkg_ux_top_details*>(calloc(kCandidates, sizeof(_pkg_ux_top_details)));
    if (list == nullptr) return 0;
    int found = get_top_ux_pkg_list(list, day, time_slot, kCandidates, 1);
    // out must have room for 8 rows.
    int n = std::min(found, kTrackerRoom);
    for (int i = 0; i < n; ++i) {
        memset(out[i], 0, sizeof(out[i]));
        // Zeroing the row first keeps the copy terminated even when the name fills 2047 bytes.
        strncpy(out[i], list[i].pkg_name, sizeof(out[i]) - 1);
    }
    free(list);
    if (n == 0) return 0;
    // Returns n including the rows that set_palm_table blanked.
    preload::set_palm_table(out, n, now);
    return n;
}

int update_palm_table(const char* pkg_name, int started, int launched) {
    if (pkg_name == nullptr) return 0;
    int64_t now = preload::WallClockSeconds();
    for (int i = 0; i < g_tracker_count; ++i) {
        palm_entry* e = &tracker[i];
        if (!SameName(e->name, pkg_name)) continue;
        if (started) {
            // A start within 1 second of the prediction, before any launch, counts as an early
            // start.
            if (now - e->predicted_at <= 1 && !e->launched) e->early_start = 1;
            e->launched = 0;
            e->pending = 0;
        }
        if (launched) {
            e->launched = 1;
            e->pending = 0;
            e->hit = 1;
        }
    }
    // Every launched call counts, even for a package that is not in the tracker.
    if (launched) ++pr_launch;
    // Every 8 launches all entries are booked: a hit gains 10 success points and is cleared, and
    // any other entry gains 10 fail points.
    if (pr_launch >= kLaunchesPerBooking) {
        for (int i = 0; i < g_tracker_count; ++i) {
            palm_entry* e = &tracker[i];
            if (e->hit) {
                update_ux_lat_pred_details(e->name, 1, kPoints);
                e->hit = 0;
            } else {
                update_ux_lat_pred_details(e->name, 0, kPoints);
            }
        }
        pr_launch = 0;
    }
    return 0;
}

}  // extern "C"
