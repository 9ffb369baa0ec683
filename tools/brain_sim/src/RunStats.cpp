/*
 * Aggregates frame records in two ways. Each frame falls into a per-second bucket that is handed
 * to the onSecond_ callback once a frame from another second arrives or Finish is called.
 * Whole-run totals leave out frames that start before the warm-up time. Finish must follow the
 * last Add, or the final second is never reported.
 */
#include "brain_sim/RunStats.h"

#include <cstdio>

namespace brain_sim {

void RunStats::Add(const FrameRecord& f) {
    // The bucket comes from truncating the start time, so a frame starting at 2.97 s counts in
    // second 2.
    const uint64_t second = static_cast<uint64_t>(f.start_s);
    if (!open_ || second != current_.second) {
        Finish();
        current_ = SecondStats{};
        current_.second = second;
        open_ = true;
    }
    current_.frames += 1;
    current_.janks += f.jank ? 1 : 0;
    current_.energy_uj += f.energy_uj;
    current_.inst += f.inst;
    // These are overwritten on every frame, so a bucket reports the point, scene and temperature
    // of its latest frame.
    current_.last_point = f.point;
    current_.scene = f.scene;
    current_.temperature_c = f.temperature_c;

    if (f.start_s < warmup_s_) return;
    if (first_s_ < 0) first_s_ = f.start_s;
    // The run length spans from the first counted frame's start to the latest counted frame's end.
    last_s_ = f.end_s;
    frames_ += 1;
    janks_ += f.jank ? 1 : 0;
    energy_uj_ += f.energy_uj;
}

void RunStats::Finish() {
    if (open_ && onSecond_) onSecond_(current_);
    open_ = false;
}

std::string RunStats::Summary(const std::string& policy) const {
    const double seconds = first_s_ < 0 ? 0.0 : last_s_ - first_s_;
    // For example, 100 counted frames with 5 janks give 95.00; with no counted frames the result
    // is 0.
    const double onTime = frames_ == 0 ? 0.0 : 100.0 * (frames_ - janks_) / frames_;
    char line[256];
    std::snprintf(line, sizeof(line),
                  "summary policy=%s frames=%llu on_time_pct=%.2f janks=%llu energy_mj=%.1f "
                  "avg_ofps=%.2f seconds=%.2f",
                  policy.c_str(), static_cast<unsigned long long>(frames_), onTime,
                  static_cast<unsigned long long>(janks_), energy_uj_ / 1000.0,
                  seconds > 0 ? frames_ / seconds : 0.0, seconds);
    return line;
}

std::string FormatSecond(const SecondStats& s) {
    char line[256];
    std::snprintf(line, sizeof(line),
                  "second %llu scene=%s frames=%d janks=%d energy_mj=%.2f inst_mean=%.0f "
                  "cluster=%d cpu=%d ddr=%d temp=%.1f",
                  static_cast<unsigned long long>(s.second), s.scene.c_str(), s.frames, s.janks,
                  s.energy_uj / 1000.0, s.frames ? s.inst / s.frames : 0.0, s.last_point.cluster,
                  s.last_point.cpu_khz, s.last_point.ddr_mhz, s.temperature_c);
    return line;
}

}  // namespace brain_sim
