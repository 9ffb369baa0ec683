// A client of raw bytes on loopback, for what libvncclient will not do: stall its handshakes,
// answer them late, or stop reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vdsrv_test {

class RawClient {
  public:
    // Connects to port on loopback, retrying for up to 10 s (the server may not listen yet).
    // receive_buffer non-zero sets the socket's receive buffer before the connect, which is
    // what bounds the window the server may fill.
    explicit RawClient(uint16_t port, int receive_buffer = 0);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    // Up to n bytes: fewer when the server closes or sends nothing more for 10 s.
    std::string Read(size_t n);
    void Write(const std::string& bytes);
    // Runs the handshakes up to and including ServerInit, whose desktop name it skips: true
    // when every step came as expected.
    bool Handshake();
    // True when the server ends the connection (end of stream or reset) before sending
    // another byte; false when a byte comes or nothing happens for 10 s.
    bool ClosedWithoutAnotherByte();
    // Closes the socket now (the destructor does nothing more then).
    void Close();

  private:
    int fd_ = -1;
};

// A FramebufferUpdateRequest for the area, as the client sends it.
std::string UpdateRequest(bool incremental, uint16_t x, uint16_t y, uint16_t width,
                          uint16_t height);

}  // namespace vdsrv_test
