// The performance kernel module's sample device, behind a thin layer the service opens and
// queries exactly as it would the module's character device:
//
//   int fd = kestrel::OpenDevice(kestrel::kDevicePath, O_WRONLY);
//   kestrel::DeviceIoctl(fd, kPerfSampleRequest, &sample);  // blocks until the next frame's
//                                                          // sample (kt_interface.h)
//
// The path resolves under the platform root. On a real character device both calls are the
// plain open(2) and ioctl(2). Our simulated device is an AF_UNIX SOCK_SEQPACKET socket bound at
// that path: OpenDevice connects to it, and each DeviceIoctl receives exactly one record of the
// request's size (1032 bytes for the sample request), blocking until the simulator sends the next
// frame. A short or long record, a failed receive or the end of the stream is a failed ioctl
// (-1, errno EIO). After an end of stream the layer reconnects the same descriptor number, so a
// caller that keeps its descriptor for the life of the process reaches a restarted simulator.
// A simulator that is not (yet) back makes the call fail after a short pause, never spin.
#pragma once

#include "kestrel/kt_interface.h"

namespace kestrel {

// Opens the device at the system path `path`. Returns a descriptor or -1 with errno set.
int OpenDevice(const char* path, int flags);
// The device's ioctl. Returns 0 (or the real ioctl's result) or -1 with errno set.
int DeviceIoctl(int fd, unsigned long request, void* arg);
// Closes a descriptor from OpenDevice.
int CloseDevice(int fd);

}  // namespace kestrel
