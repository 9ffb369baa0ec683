// Decoder of the format in ../README.md. A rectangle held whole and one whose bytes arrive in
// pieces go through the same stream: a run found whole in the input is decoded in place, and
// only a run cut at a piece's end is kept until the rest comes.
#include <algorithm>
#include <cstring>

#include "rle/rle.h"

namespace {

uint64_t Total(const RleStream& s) {
    return uint64_t(s.width) * s.height;
}

// The bytes of the run that starts with this control byte, the control byte included.
uint32_t RunSize(uint8_t control, uint32_t bytes_per_pixel) {
    return 1 + rle_run_bytes(control, bytes_per_pixel, nullptr);
}

// Writes `count` copies of one pixel value. The pixel size is fixed per case so the copies
// compile to plain stores rather than a call each.
template <uint32_t kBytes>
void FillPixels(uint8_t* out, const uint8_t* value, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) memcpy(out + size_t(i) * kBytes, value, kBytes);
}

void Fill(uint8_t* out, const uint8_t* value, uint32_t count, uint32_t bytes_per_pixel) {
    switch (bytes_per_pixel) {
        case 1:
            memset(out, value[0], count);
            break;
        case 2:
            FillPixels<2>(out, value, count);
            break;
        default:
            FillPixels<4>(out, value, count);
            break;
    }
}

// Writes one whole run (control byte first) at the stream's position. A run that reaches past
// the rectangle is cut at its end: the rectangle's size bounds what is written, whatever the
// bytes say; pixels outside the frame are dropped. The run is written a row segment at a time
// (the position is worked out once a run, not once a pixel: a full frame of short runs is
// hundreds of thousands of pixels, and a viewer decodes it while the next frame waits).
void Decode(RleStream* s, const uint8_t* run) {
    const RleFrame& f = s->frame;
    const uint32_t bpp = f.bytes_per_pixel;
    const uint8_t control = run[0];
    const bool fill = control & 0x80;
    const uint8_t* values = run + 1;
    uint32_t pixels;
    rle_run_bytes(control, bpp, &pixels);
    const uint64_t left = Total(*s) - s->done;
    if (pixels > left) pixels = static_cast<uint32_t>(left);
    uint64_t in_row = s->done % s->width;
    uint64_t row = s->y + s->done / s->width;
    for (uint32_t k = 0; k < pixels;) {
        const uint32_t span =
            static_cast<uint32_t>(std::min<uint64_t>(pixels - k, s->width - in_row));
        const uint64_t col = s->x + in_row;
        if (row < f.height && col < f.width) {
            const uint32_t shown = static_cast<uint32_t>(std::min<uint64_t>(span, f.width - col));
            uint8_t* out = f.pixels + row * f.stride + col * bpp;
            if (fill) {
                Fill(out, values, shown, bpp);
            } else {
                memcpy(out, values + size_t(k) * bpp, size_t(shown) * bpp);
            }
        }
        k += span;
        in_row += span;
        if (in_row == s->width) {
            in_row = 0;
            ++row;
        }
    }
    s->done += pixels;
}

}  // namespace

extern "C" uint32_t rle_run_bytes(uint8_t control, uint32_t bytes_per_pixel, uint32_t* pixels) {
    uint32_t count = (control & 0x7F) + 1u;
    if (pixels) *pixels = count;
    return control & 0x80 ? bytes_per_pixel : count * bytes_per_pixel;
}

extern "C" int rle_stream_start(RleStream* stream, const RleFrame* frame, uint32_t x, uint32_t y,
                                uint32_t width, uint32_t height) {
    if (!stream || !frame || !frame->pixels) return -2;
    const uint32_t bpp = frame->bytes_per_pixel;
    if (bpp != 1 && bpp != 2 && bpp != 4) return -2;
    if (frame->stride < size_t(frame->width) * bpp) return -2;
    stream->frame = *frame;
    stream->x = x;
    stream->y = y;
    stream->width = width;
    stream->height = height;
    stream->done = 0;
    stream->held = 0;
    return 0;
}

extern "C" size_t rle_stream_wanted(const RleStream* stream) {
    if (!stream || stream->done >= Total(*stream)) return 0;
    if (stream->held == 0) return 1;
    return RunSize(stream->run[0], stream->frame.bytes_per_pixel) - stream->held;
}

extern "C" int rle_stream_feed(RleStream* stream, const uint8_t* in, size_t in_size,
                               size_t* consumed) {
    if (!stream || (!in && in_size) || !consumed) return -2;
    const uint32_t bpp = stream->frame.bytes_per_pixel;
    size_t pos = 0;
    while (stream->done < Total(*stream) && pos < in_size) {
        const size_t available = in_size - pos;
        if (stream->held == 0 && available >= RunSize(in[pos], bpp)) {
            Decode(stream, in + pos);
            pos += RunSize(in[pos], bpp);
            continue;
        }
        // A run cut at the end of this piece, or the rest of one cut at the end of the last.
        const uint8_t control = stream->held ? stream->run[0] : in[pos];
        const size_t missing = RunSize(control, bpp) - stream->held;
        const size_t take = missing < available ? missing : available;
        memcpy(stream->run + stream->held, in + pos, take);
        stream->held += static_cast<uint32_t>(take);
        pos += take;
        if (take == missing) {
            stream->held = 0;
            Decode(stream, stream->run);
        }
    }
    *consumed = pos;
    return stream->done >= Total(*stream) ? 1 : 0;
}

extern "C" int rle_stream_read(RleStream* stream, RleRead read, void* source) {
    if (!stream || !read) return -2;
    uint8_t piece[RLE_MAX_RUN_BYTES];
    for (size_t n; (n = rle_stream_wanted(stream)) > 0;) {
        if (read(source, piece, n) != 0) return -1;
        size_t used;
        rle_stream_feed(stream, piece, n, &used);
    }
    return 0;
}

extern "C" int rle_decode_rectangle(const uint8_t* in, size_t in_size, uint32_t width,
                                    uint32_t height, uint32_t bytes_per_pixel, uint8_t* out,
                                    size_t out_stride, size_t* consumed) {
    if ((!in && in_size) || !consumed) return -2;
    const RleFrame frame = {out, width, height, out_stride, bytes_per_pixel};
    RleStream stream;
    if (rle_stream_start(&stream, &frame, 0, 0, width, height) != 0) return -2;
    size_t used;
    if (rle_stream_feed(&stream, in, in_size, &used) != 1) return -1;
    *consumed = used;
    return 0;
}
