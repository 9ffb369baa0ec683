/*
 * Owns two equal-sized zeroed pixel blocks, freed by Release or destruction; Swap exchanges which
 * block is previous and which is current without copying, so bytes() stays the same.
 */
#include "frame_buffers.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace vdsrv {

bool FrameBuffers::Allocate(uint32_t width, uint32_t height) {
    const size_t bytes = size_t(width) * height * 4;
    // One byte for an empty frame, so that allocated() still tells the frames exist.
    auto* previous = static_cast<uint8_t*>(calloc(bytes ? bytes : 1, 1));
    auto* current = static_cast<uint8_t*>(calloc(bytes ? bytes : 1, 1));
    if (!previous || !current) {
        free(previous);
        free(current);
        return false;
    }
    // The old frames are freed only after both new ones exist, so a failed Allocate leaves the
    // held frames and size untouched.
    Release();
    previous_ = previous;
    current_ = current;
    bytes_ = bytes;
    return true;
}

void FrameBuffers::Release() {
    free(previous_);
    free(current_);
    previous_ = current_ = nullptr;
    bytes_ = 0;
}

void FrameBuffers::Clear() {
    if (!allocated()) return;
    memset(previous_, 0, bytes_);
    memset(current_, 0, bytes_);
}

void FrameBuffers::Swap() {
    std::swap(previous_, current_);
}

}  // namespace vdsrv
