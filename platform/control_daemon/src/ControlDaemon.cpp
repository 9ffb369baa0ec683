/*
 * Sends each ControlDaemon request to the process-wide backend when SetBackend has installed one,
 * and otherwise formats it with Request::ToWire and sends it as one non-blocking datagram to the
 * simulator socket under the root. Each ControlDaemon owns one unbound datagram socket, made in
 * its constructor and closed in its destructor, which is used only as the sender. Dispatch reads
 * the backend pointer again for every request, so installing or removing a backend affects daemons
 * that already exist. RecordingBackend keeps requests in arrival order under its own mutex.
 */
#include "ControlDaemon.h"

#include <platform/root.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "control_daemon_backend.h"

namespace control_daemon {

// Kept relative; platform::RootPath joins it to the root at every send.
const char* const kSimulatorSocket = "/dev/socket/control_daemon";

namespace {

// Null selects the datagram default; the caller of SetBackend owns whatever it points to.
std::atomic<Backend*> gBackend{nullptr};

// Sends one datagram to the simulator; nothing listening is not an error.
void SendDatagram(int fd, const Request& request) {
    // fd_ is -1 when socket() failed in the constructor, and then the request is dropped.
    if (fd < 0) return;
    const std::string path = platform::RootPath(kSimulatorSocket);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path must hold the path and its terminator; a longer path is dropped rather than cut
    // into a different address.
    if (path.size() >= sizeof(addr.sun_path)) return;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // MSG_DONTWAIT keeps a full receiver from blocking the caller, MSG_NOSIGNAL avoids a signal,
    // and the result is ignored, so a missing listener leaves no trace.
    const std::string wire = request.ToWire();
    (void)sendto(fd, wire.data(), wire.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
}

}  // namespace

// No line end is added, e.g. "group 1" or "adjust 1 4 1 300000 1800000 1800000 0 0".
std::string Request::ToWire() const {
    if (kind == kSetGroup) return "group " + std::to_string(group);
    std::string text = "adjust " + std::to_string(category) + " " + std::to_string(type) + " " +
                       std::to_string(prio) + " " + std::to_string(timeout);
    // All four values are written even when they are zero.
    for (unsigned long v : values) text += " " + std::to_string(v);
    return text;
}

// kind and group are compared too, so a SetGroup request never equals an Adjust request with the
// same other fields.
bool Request::operator==(const Request& o) const {
    return kind == o.kind && category == o.category && type == o.type && prio == o.prio &&
           timeout == o.timeout && group == o.group &&
           std::memcmp(values, o.values, sizeof(values)) == 0;
}

// group stays 0, as in the request Adjust builds, so records from the recording backend compare
// equal to these.
Request AdjustRequest(int category, int type, int prio, unsigned int timeout, unsigned long value1,
                      unsigned long value2, unsigned long value3, unsigned long value4) {
    Request r;
    r.kind = Request::kAdjust;
    r.category = category;
    r.type = type;
    r.prio = prio;
    r.timeout = timeout;
    r.values[0] = value1;
    r.values[1] = value2;
    r.values[2] = value3;
    r.values[3] = value4;
    return r;
}

// Takes effect at the next Dispatch of any ControlDaemon.
void SetBackend(Backend* backend) {
    gBackend.store(backend);
}

void RecordingBackend::Send(const Request& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
}

// Returns a copy, so the caller can iterate while other threads keep sending.
std::vector<Request> RecordingBackend::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<Request> RecordingBackend::Adjusts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Request> adjusts;
    for (const Request& r : requests_) {
        if (r.kind == Request::kAdjust) adjusts.push_back(r);
    }
    return adjusts;
}

void RecordingBackend::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

// Loads the pointer once, so a request goes to exactly one destination.
static void Dispatch(int fd, const Request& request) {
    if (Backend* backend = gBackend.load()) {
        backend->Send(request);
    } else {
        SendDatagram(fd, request);
    }
}

}  // namespace control_daemon

ControlDaemon::ControlDaemon() : fd_(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}

ControlDaemon::~ControlDaemon() {
    if (fd_ >= 0) close(fd_);
}

void ControlDaemon::SetGroup(CC_CTL_GROUP group) {
    control_daemon::Request r;
    r.kind = control_daemon::Request::kSetGroup;
    r.group = group;
    control_daemon::Dispatch(fd_, r);
}

int ControlDaemon::Adjust(CC_CTL_CATEGORY category, CC_CTL_TYPE type, CC_PRIO prio,
                          unsigned int timeout, unsigned long value1, unsigned long value2,
                          unsigned long value3, unsigned long value4) {
    control_daemon::Dispatch(fd_, control_daemon::AdjustRequest(category, type, prio, timeout,
                                                                value1, value2, value3, value4));
    // 0 whatever happened to the request.
    return 0;
}
