// Test images: planes with padded pitches, surrounded by guard bytes, so a
// comparison of whole buffers also catches writes outside the pixels.
#pragma once

#include <stdint.h>

#include <random>
#include <vector>

#include "mcv_image.h"

namespace mcv_test {

struct PlaneShape {
    int row_bytes;  // bytes of pixel data per row
    int rows;
};

// Plane shapes of a format at a given size (rows laid out as the format says).
std::vector<PlaneShape> PlaneShapes(uint32_t format, int width, int height);

// One image: a buffer per plane with `pad` bytes after each row and guard
// bytes before and after the plane. With pad < 0 the buffers are exact-size
// heap blocks (no guards), so AddressSanitizer sees any over-read.
class TestImage {
  public:
    TestImage(uint32_t format, int width, int height, int pad, uint32_t seed);
    McvImage* desc() { return &desc_; }
    const McvImage* desc() const { return &desc_; }
    // Pixel data and the bytes around it, for exact comparisons.
    const std::vector<std::vector<uint8_t>>& buffers() const { return buffers_; }
    std::vector<std::vector<uint8_t>>& buffers() { return buffers_; }
    TestImage(const TestImage& other);
    TestImage& operator=(const TestImage&) = delete;

  private:
    void Point();
    McvImage desc_{};
    std::vector<std::vector<uint8_t>> buffers_;
    std::vector<PlaneShape> shapes_;
    int pad_;
    static constexpr int kGuard = 64;
};

}  // namespace mcv_test
