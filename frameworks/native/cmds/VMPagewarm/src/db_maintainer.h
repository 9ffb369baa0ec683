// The database maintainer: drops packages whose prefetch data is older than
// the retention, decays idle app-usage counters and purges dead disabled rows.
// One pass at start-up, then one per cleanup interval.
#pragma once

#include <stdint.h>

#include "preload/preload.h"

namespace preload {

struct MaintainerSettings {
    uint32_t interval_s = 0;       // prefetcher.pkg_cleanup_intrvl
    uint32_t retention_s = 0;      // prefetcher.pkg_retention_mins
    int64_t idle_threshold_s = 0;  // iop.uxe.last_launch_threshold
    // The thread ends when any of the three is not positive.
    bool Runs() const { return interval_s > 0 && retention_s > 0 && idle_threshold_s > 0; }
};

// Reads the three properties (minutes, as decimal numbers) in seconds.
MaintainerSettings ReadMaintainerSettings();

// Seconds since `last_use`; a time in the future (a clock set back) is age 0.
int64_t PackageAge(int64_t now, int64_t last_use);

// Divides the counters of an idle row by 4 and recomputes its use count.
// True when nothing is left and the row should be deleted.
bool DecayUsageRow(_pkg_ux_details* row);

// One pass: retention against the wall clock now, decay against `t0`, then clean_db.
void MaintainerPass(const MaintainerSettings& settings, int64_t t0);

// Starts the maintainer thread. 0, or -1 when it cannot be created.
int db_maintainer_init();

}  // namespace preload
