// A file descriptor closed when it goes out of scope.
#pragma once

#include <unistd.h>

namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation {

class ScopedFd {
  public:
    explicit ScopedFd(int fd) : fd_(fd) {}
    ~ScopedFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;

    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation
