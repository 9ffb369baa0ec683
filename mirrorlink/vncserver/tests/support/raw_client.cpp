#include "raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace vdsrv_test {

namespace {
constexpr int kReadWaitMs = 10000;
}  // namespace

RawClient::RawClient(uint16_t port, int receive_buffer) {
    // 1000 tries, each refused connect followed by a 10 ms pause, come to about 10 s.
    for (int i = 0; i < 1000 && fd_ < 0; ++i) {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        if (receive_buffer > 0)
            setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            fd_ = s;
        } else {
            close(s);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

RawClient::~RawClient() {
    Close();
}

void RawClient::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

std::string RawClient::Read(size_t n) {
    std::string out(n, '\0');
    size_t got = 0;
    while (got < n) {
        pollfd p{fd_, POLLIN, 0};
        // A timeout, an error or the end of the stream ends the loop early, and the caller gets a
        // short string to compare with what it expected.
        if (poll(&p, 1, kReadWaitMs) <= 0) break;
        ssize_t r = recv(fd_, &out[got], n - got, 0);
        if (r <= 0) break;
        got += size_t(r);
    }
    out.resize(got);
    return out;
}

void RawClient::Write(const std::string& bytes) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE.
    send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

bool RawClient::Handshake() {
    if (Read(12) != "RFB 003.008\n") return false;
    Write("RFB 003.008\n");
    // Expects a list of one security type, type 1, and selects it; the four zero bytes that follow
    // are the success result.
    if (Read(2) != std::string("\x01\x01", 2)) return false;
    Write(std::string("\x01", 1));
    if (Read(4) != std::string(4, '\0')) return false;
    Write(std::string("\x01", 1));  // shared
    // ServerInit has 24 fixed bytes, the last four being the big-endian name length; 00 00 00 05,
    // for example, makes it read and drop a five-byte name.
    std::string init = Read(24);
    if (init.size() != 24) return false;
    const size_t name = size_t(uint8_t(init[20])) << 24 | size_t(uint8_t(init[21])) << 16 |
                        size_t(uint8_t(init[22])) << 8 | uint8_t(init[23]);
    return Read(name).size() == name;
}

bool RawClient::ClosedWithoutAnotherByte() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, kReadWaitMs) <= 0) return false;
    char byte;
    return recv(fd_, &byte, 1, 0) <= 0;
}

std::string UpdateRequest(bool incremental, uint16_t x, uint16_t y, uint16_t width,
                          uint16_t height) {
    // Message type 3, the incremental flag, then x, y, width and height as big-endian 16-bit
    // values; a width of 800 becomes 0x03 0x20.
    const char m[10] = {3,       char(incremental), char(x >> 8), char(x),           char(y >> 8),
                        char(y), char(width >> 8),  char(width),  char(height >> 8), char(height)};
    return std::string(m, sizeof m);
}

}  // namespace vdsrv_test
