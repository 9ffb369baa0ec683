// The control socket end to end: pagewarm_host loads libpreload.so, gets the
// socket the way init hands it over, and the test talks to it as a client.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "preload/preload.h"
#include "preload_test_root.h"

namespace preload_test {
namespace {

class ControlSocket : public ::testing::Test {
  protected:
    void SetUp() override {
        log_path_ = root_.dir() + "/host.log";
        host_ = fork();
        ASSERT_GE(host_, 0);
        if (host_ == 0) {
            int fd = open(log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 2);
            execl(PAGEWARM_HOST, PAGEWARM_HOST, "serve", PRELOAD_LIBRARY, nullptr);
            _exit(127);
        }
        ASSERT_TRUE(platform::WaitUntil(
            [&] { return LogHas("pagewarm Server socket create successfully!"); }, kWaitLimit,
            kPollStep))
            << Log();
    }
    void TearDown() override {
        if (host_ > 0) {
            kill(host_, SIGKILL);
            waitpid(host_, nullptr, 0);
        }
    }

    std::string Log() const {
        std::ifstream in(log_path_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool LogHas(const std::string& part) const { return Log().find(part) != std::string::npos; }

    int Connect() const {
        sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        snprintf(addr.sun_path, sizeof(addr.sun_path), "%s",
                 root_.Path("/dev/socket/pagewarm").c_str());
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        return fd;
    }
    // A command as the client sends it: the 16-bit length, then the text.
    static std::string Wire(int16_t length, const std::string& text) {
        return std::string(reinterpret_cast<const char*>(&length), 2) + text;
    }
    static std::string Wire(const std::string& text) {
        return Wire(static_cast<int16_t>(text.size()), text);
    }
    // Writes the length and the text; returns the connected socket. The server
    // may close first (a command it will not read), so a failed write is no error.
    int SendOnly(int16_t length, const std::string& text) const {
        int fd = Connect();
        const std::string wire = Wire(length, text);
        (void)send(fd, wire.data(), wire.size(), MSG_NOSIGNAL);
        return fd;
    }
    // True when the server closed the connection without writing anything:
    // end of file, or a reset when it left bytes unread.
    static bool ClosedWithoutReply(int fd) {
        char byte;
        ssize_t n = read(fd, &byte, 1);
        bool reset = n < 0 && errno == ECONNRESET;
        close(fd);
        return n == 0 || reset;
    }
    // True when the server closes the connection within ms, without writing anything.
    static bool ClosedWithin(int fd, int ms) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) != 1) {
            close(fd);
            return false;
        }
        return ClosedWithoutReply(fd);
    }
    // Sends bytes one at a time, interval_ms apart, until the server closes the connection
    // (it never writes, so anything readable is its close); returns how many went out.
    static size_t DripUntilClosed(int fd, const std::string& bytes, int interval_ms) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            if (send(fd, &bytes[sent], 1, MSG_NOSIGNAL) != 1) break;
            ++sent;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, interval_ms) == 1) break;
        }
        return sent;
    }
    bool Send(int16_t length, const std::string& text) const {
        return ClosedWithoutReply(SendOnly(length, text));
    }
    bool Send(const std::string& text) const {
        return Send(static_cast<int16_t>(text.size()), text);
    }
    void BootAndStart() {
        SetProperty("sys.boot_completed", "1");
        ASSERT_TRUE(Send("iop_record com.warmup"));
        ASSERT_TRUE(platform::WaitUntil([&] { return LogHas("iop_record com.warmup 1"); },
                                        kWaitLimit, kPollStep))
            << Log();
    }
    // After a connection was closed at its limit of `ms`: the time-out is logged, the command
    // (named by `unread`) never ran, and the host still serves the next one.
    void ExpectTimedOutUnreadAndStillServing(int ms, const std::string& unread) const {
        const std::string timed_out =
            "pagewarm cmd not complete within " + std::to_string(ms) + " ms, closed";
        EXPECT_TRUE(platform::WaitUntil([&] { return LogHas(timed_out); }, kWaitLimit, kPollStep))
            << Log();
        EXPECT_FALSE(LogHas(unread));
        EXPECT_TRUE(Send("iop_record com.after"));
        EXPECT_TRUE(platform::WaitUntil([&] { return LogHas("iop_record com.after 1"); },
                                        kWaitLimit, kPollStep))
            << Log();
    }
    bool HostHasOpen(const std::string& path) const {
        std::string dir = "/proc/" + std::to_string(host_) + "/fd";
        bool found = false;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                char target[4096];
                ssize_t n = readlink((dir + "/" + e->d_name).c_str(), target, sizeof(target) - 1);
                if (n > 0) found = found || std::string(target, static_cast<size_t>(n)) == path;
            }
            closedir(d);
        }
        return found;
    }
    int HostDescriptors() const {
        int n = 0;
        std::string dir = "/proc/" + std::to_string(host_) + "/fd";
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
            closedir(d);
        }
        return n;
    }
    bool HostHasThread(const std::string& name) const {
        std::string dir = "/proc/" + std::to_string(host_) + "/task";
        bool found = false;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                std::ifstream comm(dir + "/" + e->d_name + "/comm");
                std::string line;
                std::getline(comm, line);
                found = found || line == name;
            }
            closedir(d);
        }
        return found;
    }

    PreloadRoot root_;
    std::string log_path_;
    pid_t host_ = -1;
};

TEST_F(ControlSocket, CommandsBeforeBootAreClosedUnreadAndTheFirstAfterStartsTheService) {
    struct stat st;
    EXPECT_TRUE(Send("iop_record com.early"));
    ASSERT_TRUE(platform::WaitUntil(
        [&] { return LogHas("pagewarm is disabled waiting for boot_completed"); }, kWaitLimit,
        kPollStep));
    EXPECT_FALSE(LogHas("com.early"));
    EXPECT_NE(stat(root_.Path(_dbpath).c_str(), &st), 0);
    EXPECT_FALSE(HostHasThread("pagewarm_listen"));

    SetProperty("sys.boot_completed", "1");
    EXPECT_TRUE(Send("not_a_command"));
    ASSERT_TRUE(platform::WaitUntil(
        [&] { return LogHas("pagewarm cmd_len = 13 cmd: not_a_command"); }, kWaitLimit, kPollStep));
    EXPECT_EQ(stat(root_.Path(_dbpath).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
    EXPECT_TRUE(platform::WaitUntil([&] { return HostHasThread("pagewarm_listen"); }, kWaitLimit,
                                    kPollStep));
    EXPECT_TRUE(Send("iop_record com.late"));
    EXPECT_TRUE(
        platform::WaitUntil([&] { return LogHas("iop_record com.late 1"); }, kWaitLimit, kPollStep))
        << Log();
}

TEST_F(ControlSocket, LengthsOutsideOneTo2048AreDropped) {
    BootAndStart();
    EXPECT_TRUE(Send(0, ""));
    EXPECT_TRUE(Send(-4, ""));
    EXPECT_TRUE(Send(2049, std::string(2049, 'x')));
    std::string longest = "iop_record " + std::string(2048 - 11, 'p');
    EXPECT_TRUE(Send(longest));
    ASSERT_TRUE(
        platform::WaitUntil([&] { return LogHas("iop_record " + std::string(2037, 'p') + " 1"); },
                            kWaitLimit, kPollStep));
    EXPECT_TRUE(LogHas("pagewarm cmd length is not right len = 0"));
    EXPECT_TRUE(LogHas("pagewarm cmd length is not right len = -4"));
    EXPECT_TRUE(LogHas("pagewarm cmd length is not right len = 2049"));
    EXPECT_TRUE(LogHas("pagewarm cmd_len = 2048 cmd: " + longest));

    int fd = SendOnly(10, "");
    shutdown(fd, SHUT_WR);
    EXPECT_TRUE(ClosedWithoutReply(fd));
    EXPECT_TRUE(
        platform::WaitUntil([&] { return LogHas("read the end of file"); }, kWaitLimit, kPollStep));
    EXPECT_TRUE(platform::WaitUntil([&] { return LogHas("pagewarm read cmd fail cmd:"); },
                                    kWaitLimit, kPollStep));
    EXPECT_TRUE(Send("iop_record com.a extra"));
    EXPECT_TRUE(
        platform::WaitUntil([&] { return LogHas("cmds args is not map"); }, kWaitLimit, kPollStep));
}

TEST_F(ControlSocket, BurstOfConnectionsLosesNothingAndLeaksNoDescriptor) {
    BootAndStart();
    ASSERT_TRUE(platform::WaitUntil([&] { return HostHasThread("pagewarm_listen"); }, kWaitLimit,
                                    kPollStep));
    // The maintainer's first pass opens the shared database connection: count after it.
    ASSERT_TRUE(platform::WaitUntil([&] { return HostHasOpen(root_.Path(_dbpath)); }, kWaitLimit,
                                    kPollStep));
    const int before = HostDescriptors();
    std::vector<int> clients;
    for (int i = 0; i < 50; ++i) {
        std::string text = "iop_record com.burst.n" + std::to_string(i);
        clients.push_back(SendOnly(static_cast<int16_t>(text.size()), text));
    }
    for (int fd : clients) EXPECT_TRUE(ClosedWithoutReply(fd));
    for (int i = 0; i < 50; ++i) {
        std::string line = "iop_record com.burst.n" + std::to_string(i) + " 1";
        EXPECT_TRUE(platform::WaitUntil([&] { return LogHas(line); }, kWaitLimit, kPollStep))
            << line;
    }
    EXPECT_TRUE(
        platform::WaitUntil([&] { return HostDescriptors() == before; }, kWaitLimit, kPollStep))
        << before << " descriptors before, " << HostDescriptors() << " after";
}

TEST_F(ControlSocket, AConnectionWithoutAWholeCommandIsClosedAtItsDeadline) {
    SetProperty("persist.sys.pagewarm.cmd_timeout_ms", "400");
    BootAndStart();
    int silent = Connect();
    int halting = SendOnly(40, "iop_record com.halting");  // 22 of 40 bytes, then nothing
    EXPECT_TRUE(ClosedWithin(silent, 10000));
    EXPECT_TRUE(ClosedWithin(halting, 10000));
    ExpectTimedOutUnreadAndStillServing(400, "com.halting");
}

TEST_F(ControlSocket, ACommandDrippedFasterThanItsDeadlineIsClosedWhenTheDeadlineEnds) {
    SetProperty("persist.sys.pagewarm.cmd_timeout_ms", "400");
    BootAndStart();
    // Every byte comes well within the limit, but the 44 take over two seconds: a limit
    // renewed by each byte would let the command through.
    const std::string wire = Wire("iop_record com.dripping.a.byte.at.a.time");
    int fd = Connect();
    EXPECT_LT(DripUntilClosed(fd, wire, 50), wire.size()) << "the whole command went in";
    EXPECT_TRUE(ClosedWithin(fd, 10000));
    ExpectTimedOutUnreadAndStillServing(400, "com.dripping");
}

TEST_F(ControlSocket, ALengthInTimeDoesNotRenewTheDeadlineForTheBody) {
    SetProperty("persist.sys.pagewarm.cmd_timeout_ms", "1000");
    BootAndStart();
    // The length at 700 ms and the text at 1400 ms: each comes within 1000 ms of the last, but
    // the command as a whole does not. A limit started again after the length would take it.
    const std::string wire = Wire("iop_record com.body.after.the.limit");
    int fd = Connect();
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 700), 0) << "closed before the limit";
    ASSERT_EQ(send(fd, wire.data(), 2, MSG_NOSIGNAL), 2);
    (void)poll(&p, 1, 700);  // the close at the limit (1000 ms) ends this wait early
    (void)send(fd, wire.data() + 2, wire.size() - 2, MSG_NOSIGNAL);
    EXPECT_TRUE(ClosedWithin(fd, 10000));
    ExpectTimedOutUnreadAndStillServing(1000, "com.body.after.the.limit");
}

}  // namespace
}  // namespace preload_test
