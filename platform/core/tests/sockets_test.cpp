/*
 * Checks android_get_control_socket and local sockets in the reserved namespace. The
 * control-socket test stores descriptor numbers in ANDROID_SOCKET_pagewarm and expects only an
 * open socket descriptor back; TearDown unsets the variable. Server and client tests run under
 * platform::TempRoot, so /dev/socket/<name> lies inside the temporary root. They check the file's
 * type and modes, a client exchange, replacement of a leftover socket file, and refusal of bad or
 * too-long names.
 */
#include <cutils/sockets.h>
#include <selinux/android.h>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/temp_root.h"

namespace {

class SocketsTest : public ::testing::Test {
  protected:
    void TearDown() override { unsetenv("ANDROID_SOCKET_pagewarm"); }
    platform::TempRoot root_;
};

TEST_F(SocketsTest, ControlSocketComesFromTheEnvironment) {
    int pair[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    EXPECT_EQ(-1, android_get_control_socket("pagewarm"));
    setenv("ANDROID_SOCKET_pagewarm", std::to_string(pair[0]).c_str(), 1);
    EXPECT_EQ(pair[0], android_get_control_socket("pagewarm"));

    int pipe_fds[2];
    ASSERT_EQ(0, pipe(pipe_fds));
    // Each value must give -1: empty, non-numeric, trailing text, negative, a descriptor that is a
    // pipe rather than a socket, and a number expected to name no open descriptor.
    const std::string bad[] = {"", "abc", "12x", "-1", std::to_string(pipe_fds[0]), "99999"};
    for (const std::string& value : bad) {
        setenv("ANDROID_SOCKET_pagewarm", value.c_str(), 1);
        EXPECT_EQ(-1, android_get_control_socket("pagewarm")) << value;
    }
    for (int fd : {pair[0], pair[1], pipe_fds[0], pipe_fds[1]}) close(fd);
}

TEST_F(SocketsTest, ReservedServerListensUnderTheRootWithAFixedMode) {
    // With umask 0 no permission bit would be cleared, so the expected 0660 and 0755 show the
    // modes do not depend on the umask.
    mode_t old = umask(0);
    int server = socket_local_server("pagewarm", ANDROID_SOCKET_NAMESPACE_RESERVED, SOCK_STREAM);
    umask(old);
    ASSERT_GE(server, 0) << strerror(errno);
    struct stat st;
    ASSERT_EQ(0, stat(root_.Path("/dev/socket/pagewarm").c_str(), &st));
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(0660u, st.st_mode & 07777);
    ASSERT_EQ(0, stat(root_.Path("/dev/socket").c_str(), &st));
    EXPECT_EQ(0755u, st.st_mode & 07777);
    EXPECT_EQ(0, selinux_android_restorecon(root_.Path("/dev/socket/pagewarm").c_str(), 0));

    int client = socket_local_client("pagewarm", ANDROID_SOCKET_NAMESPACE_RESERVED, SOCK_STREAM);
    ASSERT_GE(client, 0);
    int accepted = accept(server, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    ASSERT_EQ(4, write(client, "ping", 4));
    char buf[4];
    ASSERT_EQ(4, read(accepted, buf, 4));
    EXPECT_EQ(0, memcmp(buf, "ping", 4));
    for (int fd : {client, accepted, server}) close(fd);

    // A stale socket file from an earlier run is replaced.
    int again = socket_local_server("pagewarm", ANDROID_SOCKET_NAMESPACE_RESERVED, SOCK_STREAM);
    EXPECT_GE(again, 0);
    close(again);
}

TEST_F(SocketsTest, BadNamesAndOverlongPathsAreRefused) {
    errno = 0;
    // 120 bytes plus the /dev/socket/ prefix and the root cannot fit in the 108-byte Linux
    // sun_path, so the server must fail with ENAMETOOLONG.
    std::string long_name(120, 'n');
    EXPECT_EQ(
        -1, socket_local_server(long_name.c_str(), ANDROID_SOCKET_NAMESPACE_RESERVED, SOCK_STREAM));
    EXPECT_EQ(ENAMETOOLONG, errno);
    EXPECT_EQ(-1, socket_local_server("../x", ANDROID_SOCKET_NAMESPACE_RESERVED, SOCK_STREAM));
    EXPECT_EQ(-1, socket_local_server("", ANDROID_SOCKET_NAMESPACE_RESERVED, SOCK_STREAM));
    // Connecting to a name with no listening socket fails.
    EXPECT_EQ(-1, socket_local_client("absent", ANDROID_SOCKET_NAMESPACE_RESERVED, SOCK_STREAM));
}

}  // namespace
