// Whole reads: pieces are joined, and the end of the stream, a failed read and a passed
// deadline are told apart.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include <platform/read_fully.h>

namespace {

using platform::ReadFully;
using platform::ReadResult;

// Gives each test a connected stream socket pair; tests read from fds_[0] and write to fds_[1],
// and a closed end is marked -1 so TearDown skips it.
class SocketPair : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0); }
    void TearDown() override {
        for (int fd : fds_) {
            if (fd >= 0) close(fd);
        }
    }
    void Send(const std::string& text) {
        ASSERT_EQ(write(fds_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void CloseWriter() {
        close(fds_[1]);
        fds_[1] = -1;
    }
    int reader() const { return fds_[0]; }

  private:
    int fds_[2] = {-1, -1};
};

TEST_F(SocketPair, PiecesAreJoinedWithAndWithoutADeadline) {
    const platform::Deadline later = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // Runs the same read with no deadline (nullptr) and with one a minute away; the five bytes
    // come in two writes, so one read may see only "wh" and the rest must be joined.
    for (const platform::Deadline* deadline :
         {static_cast<const platform::Deadline*>(nullptr), &later}) {
        std::thread writer([this] {
            Send("wh");
            Send("ole");
        });
        char text[6] = {};
        EXPECT_EQ(ReadFully(reader(), text, 5, deadline), ReadResult::kDone);
        EXPECT_STREQ(text, "whole");
        writer.join();
    }
}

TEST_F(SocketPair, APassedDeadlineEndsTheReadEvenWithInputWaiting) {
    Send("ab");
    // A deadline equal to the moment it was taken is over by the time of the read, so kTimedOut
    // must win even with two bytes waiting.
    const platform::Deadline passed = std::chrono::steady_clock::now();
    char text[4];
    EXPECT_EQ(ReadFully(reader(), text, 4, &passed), ReadResult::kTimedOut);
    EXPECT_FALSE(platform::WaitReadable(reader(), passed));
}

TEST_F(SocketPair, TheEndOfTheStreamAndAFailedReadAreToldApart) {
    Send("ab");
    CloseWriter();
    char text[4];
    // Only two of four bytes arrive before the writer closes: a short stream gives kEnd, not
    // kError.
    EXPECT_EQ(ReadFully(reader(), text, 4, nullptr), ReadResult::kEnd);
    errno = 0;
    // An invalid descriptor gives kError, and errno must be EBADF afterwards.
    EXPECT_EQ(ReadFully(-1, text, 4, nullptr), ReadResult::kError);
    EXPECT_EQ(errno, EBADF);
}

}  // namespace
