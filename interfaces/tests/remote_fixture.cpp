/*
 * Runs the listing tool as a child process and collects its output, and forks the test server that
 * serves a recording engineer and brain. The listing tool's stdout goes into a pipe that is read
 * to end-of-file before the child is reaped. Every call the server records comes back through
 * `records_`, and `registered_` tells the parent that registration is done. Because `startServer`
 * blocks on `registered_`, tests can look up the services as soon as it returns.
 */
#include "remote_fixture.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace hidltest {

using ::android::OK;
using ::android::sp;

std::string RunLshal() {
    int out[2];
    if (pipe(out) != 0) return "lshal failed: no pipe";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Makes the child's descriptor 1 the pipe's write end, so everything the tool prints lands in
    // `out[0]`.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid;
    char* argv[] = {const_cast<char*>(::android::hardware::testing::lshalPath()), nullptr};
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end, or the read loop below would never see end-of-file
    // after the child exits.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return "lshal failed: not started";
    }
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof(buf))) > 0) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    // Reaping only after reading to end-of-file stops a child with more output than the pipe
    // buffer from blocking forever on a full pipe.
    waitpid(pid, &status, 0);
    // A signal death or a nonzero exit returns the captured output behind the "lshal failed: "
    // prefix, so callers can test one prefix for every failure.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "lshal failed: " + text;
    return text;
}

void RemoteTest::startServer(size_t threads) {
    server_ = std::make_unique<::android::hardware::testing::ChildProcess>([this, threads] {
        ::android::hardware::configureRpcThreadpool(threads, true);
        Recorder recorder = [this](const std::string& line) { records_.sendLine(line); };
        sp<RecordingEngineer> engineer = new RecordingEngineer(recorder);
        sp<RecordingBrain> brain = new RecordingBrain(recorder);
        // The child exits with 3 and never signals `registered_` when either registration fails.
        if (engineer->registerAsService() != OK || brain->registerAsService() != OK) return 3;
        registered_.send();
        ::android::hardware::joinRpcThreadpool();
        return 0;
    });
    ASSERT_EQ(registered_.receive(), 1);
}

std::string RemoteTest::nextRecord() {
    std::string line;
    EXPECT_TRUE(records_.receiveLine(&line)) << "no call recorded";
    return line;
}

}  // namespace hidltest
