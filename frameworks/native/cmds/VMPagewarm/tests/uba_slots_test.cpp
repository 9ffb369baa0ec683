/*
 * Checks how preload::DaySlotOf sorts a struct tm. Monday to Friday give day "true" and Saturday
 * and Sunday give "false". The hour picks slot 1 from 04:00, slot 2 from 12:00, slot 3 from 17:00
 * and slot 4 from 21:00 through 03:59.
 */
#include <string>

#include <gtest/gtest.h>

#include "uba_slots.h"

namespace {

TEST(DaySlots, WeekdayKindAndSlotBoundaries) {
    struct Case {
        int wday;
        int hour;
        int minute;
        const char* day;
        int slot;
    };
    const Case cases[] = {
        {6, 13, 30, "false", 2},  // Saturday 13:30
        {1, 3, 59, "true", 4},    // Monday 03:59
        {5, 4, 0, "true", 1},     // Friday 04:00
        {0, 11, 59, "false", 1},  // Sunday 11:59
        {3, 12, 0, "true", 2},   {3, 16, 59, "true", 2}, {3, 17, 0, "true", 3},
        {3, 20, 59, "true", 3},  {3, 21, 0, "true", 4},  {3, 0, 0, "true", 4},
    };
    for (const Case& c : cases) {
        struct tm t = {};
        t.tm_wday = c.wday;
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        // Six bytes hold "false" with its terminator; the returned length is the day string's
        // length.
        char day[6];
        int slot = 0;
        int len = preload::DaySlotOf(t, day, &slot);
        EXPECT_STREQ(day, c.day);
        EXPECT_EQ(len, static_cast<int>(std::string(c.day).size()));
        EXPECT_EQ(slot, c.slot) << c.wday << " " << c.hour << ":" << c.minute;
    }
}

}  // namespace
