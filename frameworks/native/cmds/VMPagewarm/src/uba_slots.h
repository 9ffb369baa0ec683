// Day kind and time slot of the app-usage statistics.
#pragma once

#include <time.h>

namespace preload {

// "true" Monday to Friday, "false" on the weekend; slot 1 for 04:00-11:59,
// 2 for 12:00-16:59, 3 for 17:00-20:59, 4 for 21:00-03:59. Returns the
// length of the day kind written to `day` (room for 6 bytes).
int DaySlotOf(const struct tm& local, char* day, int* slot);

// The same for the local time now. Returns the copied length.
int compute_time_day_slot(char* day, int* slot);

// Replaces the tracker with `n` predictions made at `now` and books the
// entries that were not predicted again. Names still pending or just
// launched are blanked in `names`. Returns n minus the skipped names.
int set_palm_table(char (*names)[2048], int n, long now);

// Number of tracker entries in use.
int TrackerCount();

}  // namespace preload
