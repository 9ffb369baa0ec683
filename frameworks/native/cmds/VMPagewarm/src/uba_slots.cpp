#include "uba_slots.h"

#include <string.h>

#include "wall_clock.h"

namespace preload {

int DaySlotOf(const struct tm& local, char* day, int* slot) {
    // tm_wday runs from 0 for Sunday to 6 for Saturday, so 1 to 5 is Monday to Friday.
    const char* kind = (local.tm_wday >= 1 && local.tm_wday <= 5) ? "true" : "false";
    int h = local.tm_hour;
    // Hours 21 to 23 and 0 to 3 fall to the last branch: 21:30 and 03:00 both give slot 4.
    if (h >= 4 && h <= 11) {
        *slot = 1;
    } else if (h >= 12 && h <= 16) {
        *slot = 2;
    } else if (h >= 17 && h <= 20) {
        *slot = 3;
    } else {
        *slot = 4;
    }
    size_t len = strlen(kind);
    // Copies the terminator as well. "false" needs all 6 bytes.
    memcpy(day, kind, len + 1);
    return static_cast<int>(len);
}

int compute_time_day_slot(char* day, int* slot) {
    time_t now = static_cast<time_t>(WallClockSeconds());
    struct tm local;
    localtime_r(&now, &local);
    return DaySlotOf(local, day, slot);
}

}  // namespace preload
