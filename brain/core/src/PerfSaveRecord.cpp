/*
 * Builds the CSV header and one CSV row per PERF_SAVE_RECORD for the dump file. DumpLine emits its
 * values in the header's column order, through LineBuilder, which joins values with commas. The
 * header fixes 8 util, 8 bt and 9 thread column groups. A row's width follows the record's arrays
 * and its clamped thread_count.
 */
#include "PerfSaveRecord.h"

#include <algorithm>
#include <cstdio>

#include "StringHelpers.h"

namespace android {
namespace durazozavid {

std::string DumpHeaderLine() {
    std::string header =
        "timediff,instruction,cycle,cachemiss_L2,cachemiss_L3,schedstat,"
        "fps_align_ns,cpu, clus, CLUS0 freq,CLUS1 freq,CLUS2 freq,"
        "CLUS0 req_freq,CLUS1 req_freq,CLUS2 req_freq,"
        "CLUS1 cc_min,CLUS1 cc_max,CLUS1 orig_min,CLUS1 orig_max,"
        "DDR freq,GPU freq,volt,current,Predict Inst,"
        "Predict L2 Cache miss,Predict L3 Cache miss,"
        "[Sel]cluster,[Sel]CPU freq,[Sel]DDR freq,"
        "allow time,calibrator_info,efps_detector_info,"
        "fps_long_term_info,fps_short_term_info,EFPS,OFPS,frames/sec";
    // 32 bytes is ample for the longest piece written, such as "util_7" or "bt_7_".
    char piece[32];
    for (int i = 0; i < 8; ++i) {
        std::snprintf(piece, sizeof(piece), "util_%d", i);
        header += std::string(",") + piece;
    }
    header += ",skin_temp,boost count,notify_start_ts_us,notify_end_ts_us";
    for (int i = 0; i < 8; ++i) {
        std::snprintf(piece, sizeof(piece), "bt_%d_", i);
        const std::string p = piece;
        // For i = 0 this appends ",bt_0_pid,bt_0_type,bt_0_ts_us,bt_0_min,bt_0_max", five columns
        // per boost trace.
        header += "," + p + "pid," + p + "type," + p + "ts_us," + p + "min," + p + "max";
    }
    header += ",calibrator_multithread";
    // Numbering starts at 1 because thread 0's counters fill the leading columns.
    for (int i = 1; i <= 9; ++i) {
        std::snprintf(piece, sizeof(piece), "%d_", i);
        const std::string q = piece;
        header += "," + q + "tid," + q + "schedstat";
    }
    return header;
}

namespace {

class LineBuilder {
  public:
    template <typename T>
    LineBuilder& operator<<(T value) {
        // A comma goes before every value except the first, so a line never starts with one.
        if (!line_.empty()) line_ += ',';
        // if constexpr chooses at compile time: float and double go through ToString, and integer
        // types go through std::to_string.
        if constexpr (std::is_floating_point<T>::value) {
            line_ += ToString(value);
        } else {
            line_ += std::to_string(value);
        }
        return *this;
    }
    // An empty column.
    LineBuilder& Empty() {
        // This appends only a separator, so the value before it and the next value end up with
        // nothing between them: "5" becomes "5," and then "5,,7".
        line_ += ',';
        return *this;
    }
    // The row carries its own newline because WriteFile writes rows back to back with fputs.
    std::string Finish() { return line_ + "\n"; }

  private:
    std::string line_;
};

}  // namespace

std::string DumpLine(const PERF_SAVE_RECORD& r) {
    LineBuilder line;
    const PerfThreadInfo& t0 = r.threads[0];
    // timediff holds a microsecond difference, so dividing by 1000 gives milliseconds: 16667
    // becomes 16.667.
    line << static_cast<float>(r.timediff) / 1000.0f << t0.instruction << t0.cycle
         << t0.cachemiss_L2 << t0.cachemiss_L3 << t0.schedstat << r.fps_align_ns << r.cpu << r.clus;
    for (uint32_t f : r.clus_freq) line << f;
    for (uint32_t f : r.clus_req_freq) line << f;
    line << r.clus1_cc_min << r.clus1_cc_max << r.clus1_orig_min << r.clus1_orig_max << r.ddr_freq
         << r.gpu_freq << r.volt << r.current << static_cast<uint64_t>(r.inst)
         << static_cast<uint64_t>(r.cachemiss_L2) << static_cast<uint64_t>(r.cachemiss_L3)
         << r.sel_cluster << r.sel_cpu_freq << r.sel_ddr_freq << r.allow_time << r.calibrator_info
         << r.efps_detector_info << r.fps_long_term_info << r.fps_short_term_info << r.efps
         << r.ofps;
    // Zero means no per-second frame count was closed for this row, so the column is left empty
    // instead of showing 0.
    if (r.frames_per_sec != 0) {
        line << r.frames_per_sec;
    } else {
        line.Empty();
    }
    for (uint64_t u : r.util) line << u;
    line << r.skin_temp << r.boost_count << r.notify_start_ts_us << r.notify_end_ts_us;
    for (const BoostTrace& b : r.bt) line << b.pid << b.type << b.ts_us << b.min << b.max;
    line << r.calibrator_multithread;
    // thread_count is clamped to kMaxPerfThreads, and threads[0] is already written, so a count of
    // 3 gives two tid/schedstat pairs and a count of 0 or 1 gives none.
    const uint32_t threads = std::min(r.thread_count, kMaxPerfThreads);
    for (uint32_t i = 1; i < threads; ++i) line << r.threads[i].tid << r.threads[i].schedstat;
    return line.Finish();
}

}  // namespace durazozavid
}  // namespace android
