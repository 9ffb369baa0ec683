// brain_sim: a simulated handset for the brain service (see brain_sim/Simulator.h).
//
//   brain_sim (--scenario FILE | --replay FILE) [--policy service|max|schedutil|oracle]
//             [--speed X] [--loop] [--duration-s S] [--warmup-s S] [--grace-us N]
//             [--frames N] [--record FILE] [--log FILE]
//   brain_sim --help
//
// Paths of the handset (device, parameters, control socket, tables) live under VENDOR_ROOT.
// SIGTERM or SIGINT ends the run with its summary.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "brain_sim/Simulator.h"

namespace {

// Set only by OnSignal and handed by reference to Simulator::Run, which watches it to end the run;
// it is atomic so the handler's store is seen by the running loop.
std::atomic<bool> gStop{false};

// Does nothing but raise the flag; ending the run and printing the summary are left to Run.
void OnSignal(int) {
    gStop.store(true);
}

constexpr char kUsage[] =
    "usage: brain_sim (--scenario FILE | --replay FILE) [--policy service|max|schedutil|oracle]\n"
    "                 [--speed X] [--loop] [--duration-s S] [--warmup-s S] [--grace-us N]\n"
    "                 [--frames N] [--record FILE] [--log FILE]\n"
    "Plays a simulated handset for the brain service under VENDOR_ROOT: the performance\n"
    "module's sample device and parameters, and the control daemon's socket.\n";

// Exit code 2 marks bad arguments, kept apart from 1, which main returns when the log cannot be
// opened or Setup fails.
int Usage() {
    std::fprintf(stderr, "brain_sim: wrong arguments\n%s", kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    brain_sim::SimOptions options;
    std::string logPath;
    // --help or -h counts only as the sole argument; given with other options it reaches the loop
    // and is refused there.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Every option except --loop consumes the next word as its value, so a value-taking option
        // in last place, or any unknown last word, ends in Usage.
        const bool hasValue = i + 1 < argc;
        if (arg == "--loop") {
            options.loop = true;
        } else if (!hasValue) {
            return Usage();
        } else if (arg == "--scenario") {
            options.scenario_path = argv[++i];
        } else if (arg == "--replay") {
            options.replay_path = argv[++i];
        } else if (arg == "--policy") {
            if (!brain_sim::ParsePolicy(argv[++i], &options.policy)) return Usage();
        } else if (arg == "--speed") {
            options.speed = std::atof(argv[++i]);
        } else if (arg == "--duration-s") {
            options.duration_s = std::atof(argv[++i]);
        } else if (arg == "--warmup-s") {
            options.warmup_s = std::atof(argv[++i]);
        } else if (arg == "--grace-us") {
            options.grace_us = std::atoll(argv[++i]);
        } else if (arg == "--frames") {
            options.frames = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--record") {
            options.record_path = argv[++i];
        } else if (arg == "--log") {
            logPath = argv[++i];
        } else {
            return Usage();
        }
    }
    // Exactly one input must be chosen: giving neither --scenario nor --replay, or both, is
    // refused.
    if (options.scenario_path.empty() == options.replay_path.empty()) return Usage();

    // The log stays stdout unless --log names a file, which is opened for writing and so
    // truncated.
    FILE* log = stdout;
    if (!logPath.empty() && (log = std::fopen(logPath.c_str(), "w")) == nullptr) {
        std::fprintf(stderr, "brain_sim: cannot write %s\n", logPath.c_str());
        return 1;
    }
    // Value-initialised, so the handler runs with an empty mask and no flags.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // With SIGPIPE ignored, writing to a peer that has gone away returns EPIPE instead of killing
    // the process before its summary.
    signal(SIGPIPE, SIG_IGN);

    brain_sim::Simulator simulator(options, log);
    std::string error;
    if (!simulator.Setup(&error)) {
        std::fprintf(stderr, "brain_sim: %s\n", error.c_str());
        return 1;
    }
    // Run's status is the exit code; the log is closed only when it is a file opened above.
    const int status = simulator.Run(gStop);
    if (log != stdout) std::fclose(log);
    return status;
}
