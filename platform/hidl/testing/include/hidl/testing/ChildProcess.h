// Test support: a forked child that runs a function, and one-byte signals between processes.
//
// The transport starts afresh in a forked child, so a test can fork a server after it has
// used the transport itself.
#pragma once

#include <sys/types.h>
#include <functional>
#include <string>

namespace android {
namespace hardware {
namespace testing {

class ChildProcess {
  public:
    // Forks; the child runs body and ends with its result (_exit, no destructors).
    explicit ChildProcess(std::function<int()> body);
    // Kills the child if it still runs, and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return mPid; }
    void kill(int sig = 9);
    // Waits for the end: the exit code, or 128 + the signal that ended it.
    int wait();

  private:
    pid_t mPid = -1;
    int mStatus = -1;
};

// A pipe that carries bytes from one process to another (made before fork, used on both
// sides). Reads give up after timeoutMs so that a broken test fails instead of hanging.
class PipeSignal {
  public:
    PipeSignal();
    ~PipeSignal();
    PipeSignal(const PipeSignal&) = delete;
    PipeSignal& operator=(const PipeSignal&) = delete;

    void send(char c = 1);
    void sendLine(const std::string& line);
    // The next byte, or -1 after timeoutMs (or at the end of the pipe).
    int receive(int timeoutMs = 10000);
    // The next line without its newline; false after timeoutMs.
    bool receiveLine(std::string* line, int timeoutMs = 10000);

  private:
    int mFds[2];
};

}  // namespace testing
}  // namespace hardware
}  // namespace android
