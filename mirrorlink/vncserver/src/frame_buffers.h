// The framebuffer thread's two frames: the previous one, which the RLE encoder compares with,
// and the current one, which holds the application's pixels of the update being made.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vdsrv {

class FrameBuffers {
  public:
    FrameBuffers() = default;
    ~FrameBuffers() { Release(); }
    FrameBuffers(const FrameBuffers&) = delete;
    FrameBuffers& operator=(const FrameBuffers&) = delete;

    // Replaces both with zeroed frames of width x height at 4 bytes a pixel (the widest
    // client format). When memory is short the frames held so far stay and it returns false.
    bool Allocate(uint32_t width, uint32_t height);
    void Release();
    // Zeroes both: the next RLE update then sends every pixel that is not black.
    void Clear();
    // After an update went out its frame is the one the next update is compared with.
    void Swap();

    bool allocated() const { return previous_ != nullptr; }
    uint8_t* previous() const { return previous_; }
    uint8_t* current() const { return current_; }
    size_t bytes() const { return bytes_; }

  private:
    uint8_t* previous_ = nullptr;
    uint8_t* current_ = nullptr;
    size_t bytes_ = 0;
};

}  // namespace vdsrv
