/*
 * Drives the device layer against SampleServer, an in-process SOCK_SEQPACKET listener, through the
 * same calls the service makes. Each test opens the device first and accepts second, because the
 * connect waits in the listener's backlog until Accept. Samples are then sent and read one record
 * at a time. The cases cover blocking per record, records of the wrong size, refused requests,
 * reconnection after the simulator stops, and the real ioctl on an ordinary file.
 */
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <platform/fs.h>
#include <platform/temp_root.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "kestrel/kt_device.h"

namespace {

using android::durazozavid::kPerfSampleRequest;
using android::durazozavid::PERF_SAMPLE;

// A small simulator: a SOCK_SEQPACKET listener at the root's /dev/kt_ctl.
class SampleServer {
  public:
    // Makes the parent folder and unlinks any stale socket first, since bind fails on an existing
    // path; ok_ records whether both bind and listen succeeded.
    explicit SampleServer(const platform::TempRoot& root) : path_(root.Path(kestrel::kDevicePath)) {
        platform::MakeDirs(path_.substr(0, path_.rfind('/')));
        listener_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path_.c_str(), sizeof(addr.sun_path) - 1);
        unlink(path_.c_str());
        ok_ = bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
              listen(listener_, 4) == 0;
    }
    ~SampleServer() {
        DropClient();
        close(listener_);
        unlink(path_.c_str());
    }
    bool ok() const { return ok_; }
    bool Accept() {
        // Takes one pending connection, either the one OpenDevice made or one made by a reconnect.
        client_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return client_ >= 0;
    }
    bool SendSample(uint32_t pid, uint64_t timestamp_us) {
        PERF_SAMPLE s{};
        s.pid = pid;
        s.timestamp_us = timestamp_us;
        // The rest of the record stays zero, and MSG_NOSIGNAL turns a vanished peer into a failed
        // send instead of SIGPIPE.
        return send(client_, &s, sizeof(s), MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof(s));
    }
    bool SendBytes(size_t n) {
        std::string bytes(n, '\x7');
        return send(client_, bytes.data(), n, MSG_NOSIGNAL) == static_cast<ssize_t>(n);
    }
    void DropClient() {
        // The device sees the closing of this client as end of stream.
        if (client_ >= 0) close(client_);
        client_ = -1;
    }

  private:
    std::string path_;
    int listener_ = -1;
    int client_ = -1;
    bool ok_ = false;
};

class KestrelDeviceTest : public ::testing::Test {
  protected:
    // Sends the 1032-byte read request and returns DeviceIoctl's 0 or -1.
    int Read(int fd, PERF_SAMPLE& s) { return kestrel::DeviceIoctl(fd, kPerfSampleRequest, &s); }
    platform::TempRoot root_;
};

TEST_F(KestrelDeviceTest, EachCallReceivesOneSampleAndBlocksForTheNext) {
    SampleServer server(root_);
    ASSERT_TRUE(server.ok());
    const int fd = kestrel::OpenDevice(kestrel::kDevicePath, O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(server.SendSample(101, 1));
    // Two queued records come back one per call, in the order they were sent.
    ASSERT_TRUE(server.SendSample(102, 2));
    PERF_SAMPLE s{};
    ASSERT_EQ(Read(fd, s), 0);
    EXPECT_EQ(s.pid, 101u);
    ASSERT_EQ(Read(fd, s), 0);
    EXPECT_EQ(s.pid, 102u);

    // Nothing queued: the call waits until the simulator sends the next frame.
    std::atomic<bool> returned{false};
    PERF_SAMPLE next{};
    std::thread reader([&] {
        EXPECT_EQ(Read(fd, next), 0);
        returned = true;
    });
    // Nothing has been sent yet, so the reader must still be blocked.
    EXPECT_FALSE(returned.load());
    ASSERT_TRUE(server.SendSample(103, 3));
    reader.join();
    EXPECT_EQ(next.pid, 103u);
    kestrel::CloseDevice(fd);
}

TEST_F(KestrelDeviceTest, ShortRecordsAndAStoppedSimulatorFailTheCall) {
    SampleServer server(root_);
    const int fd = kestrel::OpenDevice(kestrel::kDevicePath, O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(server.Accept());
    PERF_SAMPLE s{};
    // 100 bytes is a short record, and 1040 is a long one that MSG_TRUNC reports as 1040. Neither
    // matches 1032, so both reads fail without dropping the connection.
    for (size_t n : {size_t{100}, sizeof(PERF_SAMPLE) + 8}) {
        ASSERT_TRUE(server.SendBytes(n));
        errno = 0;
        EXPECT_EQ(Read(fd, s), -1) << n;
        EXPECT_EQ(errno, EIO);
    }
    // Requests other than a read of a record are refused.
    EXPECT_EQ(kestrel::DeviceIoctl(fd, 0x1234, &s), -1);
    // The refused request consumed nothing and the connection survived, so this sample is the next
    // one read.
    ASSERT_TRUE(server.SendSample(7, 7));
    ASSERT_EQ(Read(fd, s), 0);
    EXPECT_EQ(s.pid, 7u);
    kestrel::CloseDevice(fd);
}

TEST_F(KestrelDeviceTest, ReconnectsTheSameDescriptorToARestartedSimulator) {
    int fd = -1;
    {
        SampleServer first(root_);
        fd = kestrel::OpenDevice(kestrel::kDevicePath, O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(first.Accept());
        ASSERT_TRUE(first.SendSample(1, 1));
        PERF_SAMPLE s{};
        ASSERT_EQ(Read(fd, s), 0);
    }  // the simulator stops: end of stream
    PERF_SAMPLE s{};
    EXPECT_EQ(Read(fd, s), -1);  // end of stream; the simulator is not back yet
    // The first failed read found no listener and paused, so the descriptor still holds the ended
    // stream.
    SampleServer second(root_);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(Read(fd, s), -1);  // still the old, ended stream: this call reconnects
    // The reconnect's connect waited in the backlog until this accept.
    ASSERT_TRUE(second.Accept());
    ASSERT_TRUE(second.SendSample(2, 2));
    ASSERT_EQ(Read(fd, s), 0);
    EXPECT_EQ(s.pid, 2u);
    kestrel::CloseDevice(fd);
}

TEST_F(KestrelDeviceTest, RealFilesGetARealIoctl) {
    EXPECT_EQ(kestrel::OpenDevice(kestrel::kDevicePath, O_WRONLY), -1);  // nothing there
    ASSERT_TRUE(root_.WriteFile(kestrel::kDevicePath, ""));
    // An empty regular file is not a socket, so OpenDevice opens it and DeviceIoctl passes the
    // request to ioctl.
    const int fd = kestrel::OpenDevice(kestrel::kDevicePath, O_WRONLY);
    ASSERT_GE(fd, 0);
    PERF_SAMPLE s{};
    errno = 0;
    EXPECT_EQ(Read(fd, s), -1);
    EXPECT_EQ(errno, ENOTTY);  // the kernel answered the ioctl itself
    kestrel::CloseDevice(fd);
}

}  // namespace
