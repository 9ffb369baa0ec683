// The 8-bit luma plane of a client image, as detection takes it: RGB888 and BGR888 images go
// through the image support library's NV21 converters, any other format is taken as having its
// 8-bit luma plane first and is used in place.
#pragma once

#include <mcv_image.h>
#include <stdint.h>

namespace rigcal {

class LumaImage {
  public:
    LumaImage() = default;
    ~LumaImage();
    LumaImage(const LumaImage&) = delete;
    LumaImage& operator=(const LumaImage&) = delete;

    // Takes the luma of `image`, converting it when its format is RGB888 (0x204) or BGR888
    // (0x201) into an NV21 image of its own size (one heap buffer, VU plane at w * h; for even
    // sizes (unsigned)(h * 1.5 * w) bytes with both pitches w, for odd ones room for the last
    // chroma column and row). Returns 0; RIGCAL_ERR_NULL_IMAGE for a null
    // image or when the converter reports a null descriptor; RIGCAL_ERR_CONVERSION for any
    // other converter failure or when the NV21 buffer cannot be had. On failure nothing is kept.
    int take(const McvImage* image);

    // Valid after a successful take(), until the next take() or destruction; a luma plane used
    // in place belongs to the client.
    const uint8_t* data() const { return luma_; }
    int pitch() const { return pitch_; }
    int width() const { return width_; }
    int height() const { return height_; }
    bool converted() const { return buffer_ != nullptr; }

  private:
    void release();

    uint8_t* buffer_ = nullptr;  // the NV21 image when converted
    const uint8_t* luma_ = nullptr;
    int pitch_ = 0;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace rigcal
