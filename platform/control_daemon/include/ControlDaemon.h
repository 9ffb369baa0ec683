// Stand-in for the maker's performance-control client library (libcontrol_daemon).
//
// A ControlDaemon sends frequency requests: Adjust(category, type, priority, time-out, four
// values) and SetGroup(group). A request replaces the earlier request of the same category, a
// release withdraws it, and an unrenewed request ends after its time-out; releasing a category
// that holds nothing is harmless. Errors are not reported (Adjust returns 0).
//
// Where the requests go is chosen by the process-wide backend (control_daemon_backend.h):
// by default each request is sent as one datagram to the simulator socket
// <root>/dev/socket/control_daemon when one listens, and dropped silently when none does.
#pragma once

#include <cstdint>

enum CC_CTL_CATEGORY : int {
    CC_CTL_CATEGORY_CLUS_0_FREQ = 0,  // CPU cluster N: category N
    CC_CTL_CATEGORY_CLUS_1_FREQ = 1,
    CC_CTL_CATEGORY_CLUS_2_FREQ = 2,
    CC_CTL_CATEGORY_DDR_VOTING_FREQ = 4,
    CC_CTL_CATEGORY_DDR_LOCK_FREQ = 5,
};

enum CC_CTL_TYPE : int {
    CC_CTL_TYPE_REQUEST = 4,
    CC_CTL_TYPE_RELEASE = 5,
};

enum CC_PRIO : int {
    CC_PRIO_LOW = 0,
    CC_PRIO_MED = 1,
    CC_PRIO_HIGH = 2,
};

enum CC_CTL_GROUP : int {
    CC_CTL_GROUP_DEFAULT = 0,
    CC_CTL_GROUP_AI = 1,
};

class ControlDaemon {
  public:
    ControlDaemon();
    ~ControlDaemon();
    ControlDaemon(const ControlDaemon&) = delete;
    ControlDaemon& operator=(const ControlDaemon&) = delete;

    void SetGroup(CC_CTL_GROUP group);
    // values[0] and values[1] are a minimum and a maximum (a CPU request) or values[0] alone a
    // DDR frequency; all four are 0 for a release. Returns 0.
    int Adjust(CC_CTL_CATEGORY category, CC_CTL_TYPE type, CC_PRIO prio, unsigned int timeout,
               unsigned long value1, unsigned long value2, unsigned long value3,
               unsigned long value4);

  private:
    int fd_;  // datagram socket of the default backend, -1 when it could not be made
};
