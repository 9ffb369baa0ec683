// Runs hwservicemanager for a test.
#include <hidl/testing/ServiceManagerProcess.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

extern char** environ;

namespace android {
namespace hardware {
namespace testing {

const char* serviceManagerPath() {
    return HWSERVICEMANAGER_PATH;
}

const char* lshalPath() {
    return LSHAL_PATH;
}

// A failed pipe or spawn leaves mReady false; mReady becomes true only if the daemon writes a byte
// to descriptor 3 within 20 seconds.
ServiceManagerProcess::ServiceManagerProcess() {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    // The daemon gets the write end as descriptor 3 and reports there once it serves.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 in the child leaves descriptor 3 without O_CLOEXEC, so that copy of the write end
    // survives exec while the original closes.
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    std::string path = serviceManagerPath();
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("--ready-fd"),
                    const_cast<char*>("3"), nullptr};
    int err = posix_spawn(&mPid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, a daemon that exits without reporting makes poll see the
    // hang-up and read return 0, instead of the wait running out the full 20 seconds.
    close(ready[1]);
    if (err != 0) {
        mPid = -1;
        close(ready[0]);
        return;
    }
    pollfd p{ready[0], POLLIN, 0};
    char byte = 0;
    mReady = poll(&p, 1, 20000) == 1 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
}

ServiceManagerProcess::~ServiceManagerProcess() {
    kill();
}

void ServiceManagerProcess::kill() {
    // After the first call mPid is -1, so the destructor after an explicit kill() does nothing;
    // waitpid reaps the daemon so it leaves no zombie.
    if (mPid <= 0) return;
    ::kill(mPid, SIGKILL);
    int status;
    while (waitpid(mPid, &status, 0) < 0 && errno == EINTR) {
    }
    mPid = -1;
    mReady = false;
}

}  // namespace testing
}  // namespace hardware
}  // namespace android
