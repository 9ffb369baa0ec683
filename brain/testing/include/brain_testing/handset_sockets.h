// The handset's ends of the two sockets through which the brain service meets it, both bound
// under the platform root; served by the handset simulator, and by the brain's tests in its
// place:
//   SampleDevice   <root>/dev/kt_ctl, AF_UNIX SOCK_SEQPACKET: the kernel module's sample device.
//                  The service's device layer connects to it; each sample is one 1032-byte record.
//   ControlSocket  <root>/dev/socket/control_daemon, AF_UNIX SOCK_DGRAM: where the service's
//                  ControlDaemon client sends its requests, one datagram each.
// Both unlink a stale socket file before binding and remove theirs on Close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <kestrel/kt_interface.h>

namespace brain_testing {

class SampleDevice {
  public:
    SampleDevice() = default;
    ~SampleDevice() { Close(); }
    SampleDevice(const SampleDevice&) = delete;
    SampleDevice& operator=(const SampleDevice&) = delete;

    // Binds and listens at the system path (default /dev/kt_ctl) under the root.
    bool Open(const std::string& systemPath = kestrel::kDevicePath);
    // Waits up to timeout_ms for a reader to connect; true when one is connected.
    bool WaitForReader(int timeout_ms);
    // Sends one sample to the connected reader, taking over a newer connection when the reader
    // reconnected. False when no reader is connected (the sample is lost, as a module's would be
    // with nobody reading).
    bool Send(const android::durazozavid::PERF_SAMPLE& sample);
    // Waits up to timeout_ms until the reader has taken every sample sent so far (none is left
    // in the connection); true when it has.
    bool WaitUntilRead(int timeout_ms);
    // Drops the reader's connection (its reads fail) but keeps listening.
    void DropReader();
    void Close();

  private:
    bool acceptPending(int timeout_ms);

    int listenFd_ = -1;
    int clientFd_ = -1;
    std::string path_;
};

class ControlSocket {
  public:
    ControlSocket() = default;
    ~ControlSocket() { Close(); }
    ControlSocket(const ControlSocket&) = delete;
    ControlSocket& operator=(const ControlSocket&) = delete;

    bool Open(const std::string& systemPath = "/dev/socket/control_daemon");
    // Waits up to timeout_us for a datagram; true when one is waiting.
    bool WaitReadable(int64_t timeout_us);
    // Appends every waiting datagram, in arrival order, without blocking.
    size_t ReceiveAll(std::vector<std::string>* out);
    void Close();

  private:
    int fd_ = -1;
    std::string path_;
};

// Sends one datagram to the control socket under the root (a "mark <text>" line, for example).
bool SendControlDatagram(const std::string& text,
                         const std::string& systemPath = "/dev/socket/control_daemon");

}  // namespace brain_testing
