// The simulated handset's side of the control daemon: what the requests of the service's
// ControlDaemon client do to the CPU clusters and the DDR.
//
// A request replaces the earlier request of its category, a release withdraws it, and a request
// that is not renewed ends after its time-out (microseconds; 0xFFFFFFFF marks a release and never
// expires). Releasing a category that holds nothing is harmless. Time is the simulated clock in
// microseconds. Not thread-safe: the simulator's loop owns it.
#pragma once

#include <control_daemon_backend.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace brain_sim {

// One datagram of the control-daemon wire: an adjust or group request, or a "mark <text>" line
// that a test or tool inserts into the request stream.
struct ControlMessage {
    enum Kind { kRequest, kMark } kind = kRequest;
    control_daemon::Request request;
    std::string mark;
};

// Parses one datagram; nullopt when it is malformed.
std::optional<ControlMessage> ParseControlMessage(const std::string& wire);

class RequestTable {
  public:
    struct Active {
        unsigned long minimum;  // value 1: the minimum CPU frequency, or the DDR frequency
        unsigned long maximum;  // value 2: the maximum CPU frequency (CPU categories)
        int prio;
        uint64_t expires_us;
        uint64_t since_us;  // when this request arrived
    };

    // Applies an adjust request at `now_us`; group requests change nothing.
    void Apply(const control_daemon::Request& request, uint64_t now_us);
    // The request of `category` still in force at `now_us` (expired ones are dropped).
    const Active* Find(int category, uint64_t now_us);
    // The CPU cluster category whose request is in force and arrived last; -1 when none.
    int NewestCpuCategory(uint64_t now_us, int clusters);
    void Clear() { active_.clear(); }

  private:
    std::map<int, Active> active_;
};

}  // namespace brain_sim
