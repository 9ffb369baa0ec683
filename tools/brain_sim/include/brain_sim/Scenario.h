// A closed-loop scenario of the simulated handset: the display's refresh rate, the app's scenes
// in order (their work per frame and its variation), a skin-temperature ramp, thermal limits and
// the render thread's changes. Times are seconds of simulated time from the scenario's start.
//
// Text format, one directive per line, '#' starts a comment:
//   refresh_hz 60
//   seed 7
//   package com.example.racer
//   model_noise 0.03                        relative noise of a frame's runtime around the physics
//   ipc <c0> <c1> ...                       the render thread's instructions per cycle on each
//                                           cluster
//   l2_miss_cycles <n>                      CPU cycles an L2 miss costs (served by the L3)
//   l3_miss_ns <top> <lowest>               ns an L3 miss costs at the top and at the lowest DDR
//                                           frequency, linear in the DDR clock period between
//   frame_overhead_us <us>                  fixed time of every frame (driver, queueing)
//   scene <name> duration_s=<s> inst=<n> l2=<n> l3=<n> [var=<r>] [swing=<r>]
//         [swing_period_s=<s>] [fps=<n>]   per-frame work: instructions, L2 and L3 misses of the
//         [ipc=<c0>,<c1>,...]               render thread; var is the relative frame-to-frame
//                                           noise, swing a slow sine of that relative amplitude;
//                                           fps caps the app's own frame rate; ipc replaces the
//                                           handset's for this scene
//   temperature <t_s> <celsius>             a point of the skin-temperature ramp (linear between)
//   throttle <celsius> <max_khz>            from that skin temperature on, no CPU runs above
//   render_thread <t_s> <tid>               the render thread is <tid> from t_s on
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brain_sim {

struct Scene {
    std::string name;
    double duration_s = 0;
    double inst = 0;
    double l2 = 0;
    double l3 = 0;
    double var = 0;
    double swing = 0;
    double swing_period_s = 1;
    int fps = 0;              // 0: as fast as the display allows
    std::vector<double> ipc;  // empty: the handset's
};

// How long work takes on the handset (see World::Runtime_us).
struct Physics {
    std::vector<double> ipc = {1.0, 2.0, 2.2};
    double l2_miss_cycles = 20.0;
    double l3_miss_top_ns = 100.0;
    double l3_miss_lowest_ns = 270.0;
    double frame_overhead_us = 230.0;
};

struct Scenario {
    int refresh_hz = 60;
    uint32_t seed = 1;
    std::string package = "com.example.racer";
    double model_noise = 0.03;
    Physics physics;
    std::vector<Scene> scenes;
    std::vector<std::pair<double, double>> temperature;  // (t_s, celsius), ascending t
    std::vector<std::pair<double, int>> throttle;        // (celsius, max kHz), ascending celsius
    std::vector<std::pair<double, uint32_t>> render_threads;  // (t_s, tid), ascending t

    double Duration_s() const;
    // The scene at t (within one pass; t beyond the end gives the last scene).
    const Scene& SceneAt(double t_s) const;
    double TemperatureAt(double t_s) const;
    // The CPU cap at a temperature; 0 when none applies.
    int ThrottleKhzAt(double celsius) const;
    uint32_t RenderTidAt(double t_s) const;
};

// Parses a scenario text. False with a message naming the line when it is malformed or has no
// scene.
bool ParseScenario(const std::string& text, Scenario* out, std::string* error);

}  // namespace brain_sim
