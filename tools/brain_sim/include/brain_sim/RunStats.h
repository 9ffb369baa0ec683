// Totals of a simulated run: per simulated second and, after the warm-up, for the whole run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "brain_sim/World.h"

namespace brain_sim {

struct SecondStats {
    uint64_t second = 0;
    int frames = 0;
    int janks = 0;
    double energy_uj = 0;
    double inst = 0;
    OperatingPoint last_point;
    std::string scene;
    double temperature_c = 0;
};

class RunStats {
  public:
    // warmup_s: frames that start before this simulated time count only per second.
    // onSecond: called with each finished second.
    RunStats(double warmup_s, std::function<void(const SecondStats&)> onSecond)
        : warmup_s_(warmup_s), onSecond_(std::move(onSecond)) {}

    void Add(const FrameRecord& frame);
    // Closes the current second (end of run).
    void Finish();

    // "summary policy=<p> frames=<n> on_time_pct=<x> janks=<n> energy_mj=<x> avg_ofps=<x>
    //  seconds=<x>" over the frames after the warm-up.
    std::string Summary(const std::string& policy) const;

    uint64_t Frames() const { return frames_; }
    uint64_t Janks() const { return janks_; }
    double Energy_uj() const { return energy_uj_; }

  private:
    double warmup_s_;
    std::function<void(const SecondStats&)> onSecond_;
    SecondStats current_;
    bool open_ = false;
    uint64_t frames_ = 0;
    uint64_t janks_ = 0;
    double energy_uj_ = 0;
    double first_s_ = -1;
    double last_s_ = 0;
};

// One "second ..." log line.
std::string FormatSecond(const SecondStats& s);

}  // namespace brain_sim
