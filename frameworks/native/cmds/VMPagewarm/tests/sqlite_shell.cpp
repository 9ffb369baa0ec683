/*
 * Runs the sqlite3 command-line tool as a child over two pipes, one for its input and one for its
 * output and errors. Run writes the SQL followed by a SELECT of a numbered marker, then reads
 * until the output ends with that marker and returns what came before it. The destructor closes
 * the input so the tool ends, then waits for it and kills it if it lingers.
 */
#include "sqlite_shell.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

#include "preload_test_root.h"

// Passed to the child so sqlite3 inherits the test's environment.
extern char** environ;

namespace preload_test {

SqliteShell::SqliteShell(const std::string& db_file) {
    int in[2], out[2];
    // O_CLOEXEC keeps stray copies out of the child; the dup2'd descriptors 0, 1 and 2 do not
    // carry the flag.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipes for sqlite3";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // Errors go to the same pipe, so Run returns them with the statement's output.
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    const char* argv[] = {"sqlite3", db_file.c_str(), nullptr};
    if (posix_spawnp(&pid_, "sqlite3", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
        ADD_FAILURE() << "cannot start sqlite3";
        // pid_ -1 makes the destructor skip waiting.
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends, so reading from_tool_ sees end of file once the tool
    // exits.
    close(in[0]);
    close(out[1]);
    to_tool_ = in[1];
    from_tool_ = out[0];
}

SqliteShell::~SqliteShell() {
    // End of input makes sqlite3 exit.
    close(to_tool_);
    if (pid_ > 0) {
        // Polls with WNOHANG until kWaitLimit runs out.
        bool gone = platform::WaitUntil([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; },
                                        kWaitLimit, kPollStep);
        if (!gone) {
            ADD_FAILURE() << "sqlite3 did not end with its input";
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    close(from_tool_);
}

std::string SqliteShell::Run(const std::string& sql) {
    // A marker printed after the statement says that the tool has run it.
    const std::string marker = "-- done " + std::to_string(++rounds_) + "\n";
    // sqlite3 prints the selected text and a newline, which reproduces the marker exactly.
    const std::string input = sql + "\nSELECT '" + marker.substr(0, marker.size() - 1) + "';\n";
    if (write(to_tool_, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
        return "<no answer>";
    }
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    std::string got;
    // One deadline covers every read of this call.
    while (got.size() < marker.size() ||
           got.compare(got.size() - marker.size(), marker.size(), marker) != 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{from_tool_, POLLIN, 0};
        // A time-out or failed poll gives "<no answer>".
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1) {
            return "<no answer>";
        }
        char buf[256];
        ssize_t n = read(from_tool_, buf, sizeof(buf));
        // End of file means the tool has exited.
        if (n <= 0) return "<no answer>";
        got.append(buf, static_cast<size_t>(n));
    }
    return got.substr(0, got.size() - marker.size());
}

}  // namespace preload_test
