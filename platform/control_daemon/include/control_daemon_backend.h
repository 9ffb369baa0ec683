// Where ControlDaemon requests go: the process-wide backend of the stand-in library.
//
// The default backend sends each request as one datagram of text to the AF_UNIX datagram socket
// <root>/dev/socket/control_daemon ("adjust <category> <type> <prio> <timeout> <v1> <v2> <v3>
// <v4>" or "group <group>", no line end), and drops it silently when nothing listens there.
// Tests install a RecordingBackend instead. Thread-safe.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "ControlDaemon.h"

namespace control_daemon {

extern const char* const kSimulatorSocket;  // "/dev/socket/control_daemon"

struct Request {
    enum Kind { kAdjust, kSetGroup } kind = kAdjust;
    int category = 0;
    int type = 0;
    int prio = 0;
    unsigned int timeout = 0;
    unsigned long values[4] = {0, 0, 0, 0};
    int group = 0;

    // The datagram text of this request.
    std::string ToWire() const;
    bool operator==(const Request& other) const;
};

Request AdjustRequest(int category, int type, int prio, unsigned int timeout,
                      unsigned long value1 = 0, unsigned long value2 = 0, unsigned long value3 = 0,
                      unsigned long value4 = 0);

class Backend {
  public:
    virtual ~Backend() = default;
    virtual void Send(const Request& request) = 0;
};

// Installs `backend` for every ControlDaemon of the process; nullptr restores the default
// datagram client. The caller keeps the backend alive while it is installed.
void SetBackend(Backend* backend);

// Records every request in order.
class RecordingBackend : public Backend {
  public:
    void Send(const Request& request) override;
    std::vector<Request> Requests() const;
    // Only the Adjust requests, in order.
    std::vector<Request> Adjusts() const;
    void Clear();

  private:
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
};

// Installs a recording backend for its lifetime.
class ScopedRecording : public RecordingBackend {
  public:
    ScopedRecording() { SetBackend(this); }
    ~ScopedRecording() override { SetBackend(nullptr); }
};

}  // namespace control_daemon
