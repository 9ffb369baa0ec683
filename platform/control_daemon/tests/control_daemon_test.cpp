/*
 * Tests the three delivery paths: datagrams read back from a socket bound at the simulator path
 * under a TempRoot, a silent drop when nothing is bound there, and in-order capture by a recording
 * backend. The datagram test depends on the daemon resolving the same path under the root that
 * SimulatorSocket binds.
 */
#include <gtest/gtest.h>
#include <platform/fs.h>
#include <platform/temp_root.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "ControlDaemon.h"
#include "control_daemon_backend.h"

namespace {

// A datagram server bound at the simulator socket under the test root.
class SimulatorSocket {
  public:
    explicit SimulatorSocket(const platform::TempRoot& root)
        : path_(root.Path(control_daemon::kSimulatorSocket)) {
        // bind does not create folders, so the parent of the socket path is made first.
        platform::MakeDirs(path_.substr(0, path_.rfind('/')));
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // addr is zeroed and at most size - 1 bytes are copied, so sun_path stays terminated.
        std::strncpy(addr.sun_path, path_.c_str(), sizeof(addr.sun_path) - 1);
        // The failure is recorded here so the test can assert on it.
        bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    }
    ~SimulatorSocket() {
        close(fd_);
        // The socket file outlives close; unlinking it lets a later bind on the same path succeed.
        unlink(path_.c_str());
    }
    bool bound() const { return bound_; }
    std::string Receive() {
        char buf[256];
        const ssize_t n = recv(fd_, buf, sizeof(buf), MSG_DONTWAIT);
        return n < 0 ? std::string("<none>") : std::string(buf, static_cast<size_t>(n));
    }

  private:
    std::string path_;
    int fd_ = -1;
    bool bound_ = false;
};

TEST(ControlDaemonTest, SendsEachRequestAsOneDatagramWhenTheSimulatorListens) {
    platform::TempRoot root;
    SimulatorSocket simulator(root);
    ASSERT_TRUE(simulator.bound());
    ControlDaemon daemon;
    daemon.SetGroup(CC_CTL_GROUP_AI);
    daemon.Adjust(CC_CTL_CATEGORY_CLUS_1_FREQ, CC_CTL_TYPE_REQUEST, CC_PRIO_MED, 300000, 1800000,
                  1800000, 0, 0);
    daemon.Adjust(CC_CTL_CATEGORY_DDR_VOTING_FREQ, CC_CTL_TYPE_RELEASE, CC_PRIO_LOW, 0xFFFFFFFFu, 0,
                  0, 0, 0);
    // Datagrams keep their boundaries and order, so the three sends come back as three exact texts
    // and then nothing.
    EXPECT_EQ(simulator.Receive(), "group 1");
    EXPECT_EQ(simulator.Receive(), "adjust 1 4 1 300000 1800000 1800000 0 0");
    // std::to_string prints the unsigned 0xFFFFFFFF time-out as 4294967295.
    EXPECT_EQ(simulator.Receive(), "adjust 4 5 0 4294967295 0 0 0 0");
    EXPECT_EQ(simulator.Receive(), "<none>");
}

TEST(ControlDaemonTest, DropsRequestsSilentlyWithoutASimulator) {
    platform::TempRoot root;
    // No socket is bound under this root, and Adjust must still return 0 without blocking.
    ControlDaemon daemon;
    EXPECT_EQ(daemon.Adjust(CC_CTL_CATEGORY_DDR_LOCK_FREQ, CC_CTL_TYPE_REQUEST, CC_PRIO_LOW, 10,
                            1017, 0, 0, 0),
              0);
}

TEST(ControlDaemonTest, RecordingBackendKeepsTheOrder) {
    // Installed for this test only; the destructor restores the datagram default for later tests.
    control_daemon::ScopedRecording recording;
    ControlDaemon daemon;
    daemon.SetGroup(CC_CTL_GROUP_AI);
    daemon.Adjust(CC_CTL_CATEGORY_CLUS_2_FREQ, CC_CTL_TYPE_REQUEST, CC_PRIO_HIGH, 5, 0, 2400000, 0,
                  0);
    daemon.Adjust(CC_CTL_CATEGORY_CLUS_0_FREQ, CC_CTL_TYPE_RELEASE, CC_PRIO_LOW, 0xFFFFFFFFu, 0, 0,
                  0, 0);
    ASSERT_EQ(recording.Requests().size(), 3u);
    EXPECT_EQ(recording.Requests()[0].kind, control_daemon::Request::kSetGroup);
    // Adjusts drops the leading SetGroup; omitted trailing values of AdjustRequest default to 0
    // and match the zeros passed to Adjust.
    EXPECT_EQ(recording.Adjusts(), (std::vector<control_daemon::Request>{
                                       control_daemon::AdjustRequest(2, 4, 2, 5, 0, 2400000),
                                       control_daemon::AdjustRequest(0, 5, 0, 0xFFFFFFFFu)}));
}

}  // namespace
