// The sample record is shared with the kernel module: its size, offsets and request code are a
// contract, not an implementation detail.
#include <gtest/gtest.h>

#include <cstddef>

#include "PerfRecords.h"

namespace android {
namespace durazozavid {
namespace {

TEST(PerfSampleLayout, MatchesTheModuleContract) {
    // 1032 = 472 + 10 × 56: the threads array starts at 472 and holds ten PerfThreadInfo records,
    // matching the cap of 10 in ReadableThreadCount.
    EXPECT_EQ(sizeof(PERF_SAMPLE), 1032u);
    // bt runs from 216 to the threads array at 472, which is 256 bytes, or eight 32-byte
    // BoostTrace entries.
    EXPECT_EQ(sizeof(BoostTrace), 32u);
    EXPECT_EQ(sizeof(PerfThreadInfo), 56u);

    // The name is streamed into each failure, so a layout change reports which field moved.
    struct Field {
        const char* name;
        size_t actual;
        size_t expected;
    };
    const Field fields[] = {
        {"pid", offsetof(PERF_SAMPLE, pid), 0},
        {"reserved_04", offsetof(PERF_SAMPLE, reserved_04), 4},
        {"ofps", offsetof(PERF_SAMPLE, ofps), 8},
        {"fps_align_ns", offsetof(PERF_SAMPLE, fps_align_ns), 16},
        {"cpu", offsetof(PERF_SAMPLE, cpu), 24},
        {"clus", offsetof(PERF_SAMPLE, clus), 28},
        {"clus_freq", offsetof(PERF_SAMPLE, clus_freq), 32},
        {"clus_req_freq", offsetof(PERF_SAMPLE, clus_req_freq), 44},
        {"clus1_cc_min", offsetof(PERF_SAMPLE, clus1_cc_min), 56},
        {"clus1_cc_max", offsetof(PERF_SAMPLE, clus1_cc_max), 60},
        {"clus1_orig_min", offsetof(PERF_SAMPLE, clus1_orig_min), 64},
        {"clus1_orig_max", offsetof(PERF_SAMPLE, clus1_orig_max), 68},
        {"gpu_freq", offsetof(PERF_SAMPLE, gpu_freq), 72},
        {"ddr_freq", offsetof(PERF_SAMPLE, ddr_freq), 80},
        {"reserved_88", offsetof(PERF_SAMPLE, reserved_88), 88},
        {"volt", offsetof(PERF_SAMPLE, volt), 92},
        {"current", offsetof(PERF_SAMPLE, current), 96},
        {"timestamp_us", offsetof(PERF_SAMPLE, timestamp_us), 104},
        {"thread_count", offsetof(PERF_SAMPLE, thread_count), 120},
        {"boost_count", offsetof(PERF_SAMPLE, boost_count), 124},
        {"notify_start_ts_us", offsetof(PERF_SAMPLE, notify_start_ts_us), 128},
        {"notify_end_ts_us", offsetof(PERF_SAMPLE, notify_end_ts_us), 136},
        {"util", offsetof(PERF_SAMPLE, util), 144},
        {"skin_temp", offsetof(PERF_SAMPLE, skin_temp), 208},
        {"bt", offsetof(PERF_SAMPLE, bt), 216},
        {"threads", offsetof(PERF_SAMPLE, threads), 472},
        {"BoostTrace.type", offsetof(BoostTrace, type), 4},
        {"BoostTrace.ts_us", offsetof(BoostTrace, ts_us), 8},
        {"BoostTrace.min", offsetof(BoostTrace, min), 16},
        {"BoostTrace.max", offsetof(BoostTrace, max), 24},
        {"PerfThreadInfo.schedstat", offsetof(PerfThreadInfo, schedstat), 8},
        {"PerfThreadInfo.instruction", offsetof(PerfThreadInfo, instruction), 16},
        {"PerfThreadInfo.cycle", offsetof(PerfThreadInfo, cycle), 24},
        {"PerfThreadInfo.cachemiss", offsetof(PerfThreadInfo, cachemiss), 32},
        {"PerfThreadInfo.cachemiss_L2", offsetof(PerfThreadInfo, cachemiss_L2), 40},
        {"PerfThreadInfo.cachemiss_L3", offsetof(PerfThreadInfo, cachemiss_L3), 48},
    };
    for (const Field& f : fields) EXPECT_EQ(f.actual, f.expected) << f.name;
}

TEST(PerfSampleLayout, RequestCodeEncodesTheRecordType) {
    // Under the Linux _IOR encoding, 0x84086B00 carries direction read in the top bits, size 0x408
    // = 1032 in bits 16 to 29, type 'k' = 0x6B, and number 0.
    EXPECT_EQ(kPerfSampleRequest, 0x84086B00UL);
    // The size argument of _IOR is a type: passing the number 1032 would encode sizeof(int).
    EXPECT_EQ(static_cast<unsigned long>(_IOR('k', 0, 1032)), 0x80046B00UL);
}

TEST(PerfSampleLayout, ThreadWalksStayInsideTheArray) {
    PERF_SAMPLE sample{};
    const struct {
        uint32_t count;
        uint32_t readable;
    } cases[] = {{0, 0}, {1, 1}, {7, 7}, {10, 10}, {11, 10}, {0xFFFFFFFFu, 10}};
    for (const auto& c : cases) {
        sample.thread_count = c.count;
        EXPECT_EQ(ReadableThreadCount(sample), c.readable) << c.count;
        uint32_t visited = 0;
        // The walk starts at index 1, so at most kMaxPerfThreads − 1 entries are visited for any
        // count.
        for (uint32_t i = 1; i < ReadableThreadCount(sample); ++i) ++visited;
        EXPECT_LE(visited, kMaxPerfThreads - 1) << c.count;
    }
}

}  // namespace
}  // namespace durazozavid
}  // namespace android
