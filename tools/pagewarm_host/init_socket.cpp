/*
 * Imitates init's handling of a service control socket and provides a matching client.
 * PublishControlSocket binds a Unix stream socket under the root-resolved socket directory, sets
 * mode 0660, and stores the descriptor number in the environment; SendCommand connects to the same
 * path, writes a native 16-bit length and the text, then reads until the server closes.
 * FillAddress builds the shared path for both.
 */
#include "init_socket.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cutils/sockets.h>
#include <platform/fs.h>
#include <platform/root.h>

namespace pagewarm_host {
namespace {

bool FillAddress(const std::string& name, sockaddr_un* addr) {
    std::string path = platform::RootPath(std::string(ANDROID_SOCKET_DIR) + "/" + name);
    // sun_path must also hold the terminating NUL, so a path exactly as long as the array is
    // refused.
    if (path.size() >= sizeof(addr->sun_path)) return false;
    memset(addr, 0, sizeof(*addr));
    addr->sun_family = AF_UNIX;
    memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool WriteAll(int fd, const void* data, size_t size) {
    auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, bytes, size);
        // A write that returns 0 or an error ends the send; short writes are continued from where
        // they stopped.
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int PublishControlSocket(const std::string& name) {
    sockaddr_un addr;
    if (!FillAddress(name, &addr)) return -1;
    platform::MakeDirs(platform::RootPath(ANDROID_SOCKET_DIR), 0755);
    // Unlike the client socket, this one is created without close-on-exec, so the descriptor named
    // in the environment survives an exec.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    // A socket file left from an earlier run would make bind fail, so it is removed first.
    unlink(addr.sun_path);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        chmod(addr.sun_path, 0660) != 0) {
        close(fd);
        return -1;
    }
    std::string key = std::string(ANDROID_SOCKET_ENV_PREFIX) + name;
    setenv(key.c_str(), std::to_string(fd).c_str(), 1);
    return fd;
}

int SendCommand(const std::string& name, int length, const std::string& text) {
    sockaddr_un addr;
    if (!FillAddress(name, &addr)) return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return -1;
    }
    // Only 16 bits go on the wire: a length of 40000 arrives as -25536.
    int16_t wire_length = static_cast<int16_t>(length);
    bool sent =
        WriteAll(fd, &wire_length, sizeof(wire_length)) && WriteAll(fd, text.data(), text.size());
    // The server never answers: it closes once it has read the command.
    char byte;
    // Reads and discards until the server closes (read returns 0) or an error occurs; the result
    // depends only on whether both writes succeeded.
    while (read(fd, &byte, 1) > 0) {
    }
    close(fd);
    return sent ? 0 : -1;
}

}  // namespace pagewarm_host
