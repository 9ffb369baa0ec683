// The streaming decoder against the encoder's bytes: however the bytes are cut into pieces,
// the pixels are those of the frame encoded, and nothing past the rectangle is taken.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rle/rle.h"

namespace {

constexpr uint32_t kWidth = 13, kHeight = 11;

// 143 pixels: a repeat longer than one run holds (130), then a literal run broken by a repeat
// of four, so every kind of run and a run limit appear.
std::vector<uint8_t> Frame(uint32_t bpp) {
    std::vector<uint8_t> frame(size_t(kWidth) * kHeight * bpp);
    for (uint32_t i = 0; i < kWidth * kHeight; ++i) {
        uint32_t v = i < 130 ? 0x11223344u : (i >= 135 && i < 139) ? 0x55667788u : i * 0x01030507u;
        memcpy(&frame[size_t(i) * bpp], &v, bpp);
    }
    return frame;
}

std::vector<uint8_t> Encode(const std::vector<uint8_t>& frame, uint32_t bpp) {
    RleContext* context = rle_init();
    std::vector<uint8_t> bytes;
    if (rle_encode_frame_buffer(context, frame.data(), nullptr, kHeight, kWidth, 0, 0, kHeight,
                                kWidth, bpp * 8, 0, 0, -525) == 0 &&
        context->count == 1)
        bytes.assign(*context->rectangles[0]->data,
                     *context->rectangles[0]->data + context->rectangles[0]->size);
    rle_destroy(context);
    return bytes;
}

// A stream over a fresh frame of the test's size.
struct Decoding {
    explicit Decoding(uint32_t bpp) : pixels(size_t(kWidth) * kHeight * bpp, 0xEE) {
        const RleFrame frame = {pixels.data(), kWidth, kHeight, size_t(kWidth) * bpp, bpp};
        started = rle_stream_start(&stream, &frame, 0, 0, kWidth, kHeight);
    }
    // Feeds bytes [from, to) of in; returns what feed returned and checks what it took.
    int Feed(const std::vector<uint8_t>& in, size_t from, size_t to) {
        size_t used = 0;
        int rc = rle_stream_feed(&stream, in.data() + from, to - from, &used);
        taken += used;
        return rc;
    }
    std::vector<uint8_t> pixels;
    RleStream stream;
    int started;
    size_t taken = 0;
};

class RleStreamSplits : public ::testing::TestWithParam<uint32_t> {};

TEST_P(RleStreamSplits, EveryCutIntoThreePiecesGivesTheFrameAndTakesNothingPastTheRectangle) {
    const uint32_t bpp = GetParam();
    const std::vector<uint8_t> frame = Frame(bpp);
    const std::vector<uint8_t> encoding = Encode(frame, bpp);
    ASSERT_FALSE(encoding.empty());
    // The whole-buffer decoder agrees with the frame: the reference for the pieces.
    std::vector<uint8_t> whole(frame.size());
    size_t used = 0;
    ASSERT_EQ(rle_decode_rectangle(encoding.data(), encoding.size(), kWidth, kHeight, bpp,
                                   whole.data(), size_t(kWidth) * bpp, &used),
              0);
    ASSERT_EQ(whole, frame);
    // Bytes of the next message follow the rectangle's.
    std::vector<uint8_t> in = encoding;
    in.insert(in.end(), {0x00, 0x80, 0xFF});
    const size_t n = encoding.size();
    for (size_t a = 0; a <= n; ++a) {
        for (size_t b = a; b <= n; ++b) {
            Decoding d(bpp);
            ASSERT_EQ(d.started, 0);
            const int first = d.Feed(in, 0, a), second = d.Feed(in, a, b);
            const int third = d.Feed(in, b, in.size());
            SCOPED_TRACE(testing::Message() << "pieces [0," << a << ") [" << a << "," << b << ")");
            EXPECT_EQ(first, a == n ? 1 : 0);
            EXPECT_EQ(second, b == n ? 1 : 0);
            EXPECT_EQ(third, 1);
            EXPECT_EQ(d.taken, n);
            EXPECT_EQ(rle_stream_wanted(&d.stream), 0u);
            ASSERT_EQ(d.pixels, frame);
        }
    }
}

TEST_P(RleStreamSplits, EveryTruncationWantsMoreAndTellsHowMuchFinishesTheStep) {
    const uint32_t bpp = GetParam();
    const std::vector<uint8_t> encoding = Encode(Frame(bpp), bpp);
    ASSERT_FALSE(encoding.empty());
    for (size_t cut = 0; cut < encoding.size(); ++cut) {
        SCOPED_TRACE(testing::Message() << "first " << cut << " bytes");
        Decoding d(bpp);
        ASSERT_EQ(d.Feed(encoding, 0, cut), 0);
        EXPECT_EQ(d.taken, cut);
        const size_t wanted = rle_stream_wanted(&d.stream);
        ASSERT_GE(wanted, 1u);
        ASSERT_LE(wanted, size_t(RLE_MAX_RUN_BYTES));
        ASSERT_LE(cut + wanted, encoding.size());
        // Exactly the wanted bytes finish the step: after a control byte the run's values are
        // wanted, after a run's last byte the next control byte (or nothing at the end).
        const bool control_wanted = d.stream.held == 0;
        ASSERT_EQ(d.Feed(encoding, cut, cut + wanted), cut + wanted == encoding.size() ? 1 : 0);
        if (control_wanted) {
            EXPECT_EQ(wanted, 1u);
            EXPECT_EQ(d.stream.held, 1u);
        } else {
            EXPECT_EQ(d.stream.held, 0u);
            EXPECT_EQ(rle_stream_wanted(&d.stream), cut + wanted == encoding.size() ? 0u : 1u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PixelSizes, RleStreamSplits, ::testing::Values(1u, 2u, 4u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return std::to_string(info.param * 8) + "Bits";
                         });

// A source over a byte buffer, as a socket reader would be: it fails when asked for more than
// is left, and counts what was asked.
struct Source {
    std::vector<uint8_t> bytes;
    size_t at = 0;
    size_t largest_ask = 0;
    static int Read(void* self, uint8_t* buffer, size_t n) {
        auto* s = static_cast<Source*>(self);
        if (n > s->largest_ask) s->largest_ask = n;
        if (s->bytes.size() - s->at < n) return 1;
        memcpy(buffer, s->bytes.data() + s->at, n);
        s->at += n;
        return 0;
    }
};

TEST(RleStreamTest, ReadAsksForNoByteBeyondTheRectangleAndReportsAFailedRead) {
    const std::vector<uint8_t> frame = Frame(4);
    const std::vector<uint8_t> encoding = Encode(frame, 4);
    ASSERT_FALSE(encoding.empty());
    Source source{encoding};
    source.bytes.insert(source.bytes.end(), {0x01, 0x02});
    Decoding d(4);
    ASSERT_EQ(rle_stream_read(&d.stream, Source::Read, &source), 0);
    EXPECT_EQ(source.at, encoding.size());
    EXPECT_LE(source.largest_ask, size_t(RLE_MAX_RUN_BYTES));
    EXPECT_EQ(d.pixels, frame);
    // The peer closes one byte before the end.
    Source cut{std::vector<uint8_t>(encoding.begin(), encoding.end() - 1)};
    Decoding e(4);
    EXPECT_EQ(rle_stream_read(&e.stream, Source::Read, &cut), -1);
    EXPECT_GT(rle_stream_wanted(&e.stream), 0u);
}

TEST(RleStreamTest, PixelsOutsideTheFrameAndPastTheRectangleAreDropped) {
    // A 5x4 frame of one-byte pixels with rows 8 bytes apart; a 4x3 rectangle at (3, 2)
    // reaches past its right and bottom edges.
    std::vector<uint8_t> pixels(8 * 4, 0xEE);
    const RleFrame frame = {pixels.data(), 5, 4, 8, 1};
    RleStream s;
    ASSERT_EQ(rle_stream_start(&s, &frame, 3, 2, 4, 3), 0);
    // A literal of all twelve pixels, then a repeat of 128 that the rectangle no longer holds.
    std::vector<uint8_t> in = {11, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 0xFF, 0x42};
    size_t used = 0;
    ASSERT_EQ(rle_stream_feed(&s, in.data(), in.size(), &used), 1);
    EXPECT_EQ(used, 13u);
    std::vector<uint8_t> expected(8 * 4, 0xEE);
    expected[2 * 8 + 3] = 10;
    expected[2 * 8 + 4] = 11;
    expected[3 * 8 + 3] = 14;
    expected[3 * 8 + 4] = 15;
    EXPECT_EQ(pixels, expected);
    // A run announcing more pixels than the rectangle has left is taken whole and cut.
    ASSERT_EQ(rle_stream_start(&s, &frame, 0, 0, 2, 1), 0);
    const uint8_t long_literal[] = {0x03, 1, 2, 3, 4, 0x80};
    ASSERT_EQ(rle_stream_feed(&s, long_literal, sizeof long_literal, &used), 1);
    EXPECT_EQ(used, 5u);
    EXPECT_EQ(pixels[0], 1);
    EXPECT_EQ(pixels[1], 2);
    EXPECT_EQ(pixels[2], 0xEE);
}

TEST(RleStreamTest, RefusesBadArguments) {
    uint8_t pixels[16];
    RleStream s;
    const RleFrame good = {pixels, 4, 2, 8, 2};
    struct {
        const char* what;
        RleFrame frame;
    } frames[] = {
        {"no pixels", {nullptr, 4, 2, 8, 2}},
        {"three bytes a pixel", {pixels, 4, 1, 12, 3}},
        {"rows shorter than the width", {pixels, 4, 2, 7, 2}},
    };
    for (const auto& f : frames)
        EXPECT_EQ(rle_stream_start(&s, &f.frame, 0, 0, 1, 1), -2) << f.what;
    EXPECT_EQ(rle_stream_start(nullptr, &good, 0, 0, 1, 1), -2);
    EXPECT_EQ(rle_stream_start(&s, nullptr, 0, 0, 1, 1), -2);
    ASSERT_EQ(rle_stream_start(&s, &good, 0, 0, 1, 1), 0);
    size_t used;
    const uint8_t byte = 0;
    EXPECT_EQ(rle_stream_feed(&s, nullptr, 1, &used), -2);
    EXPECT_EQ(rle_stream_feed(&s, &byte, 1, nullptr), -2);
    EXPECT_EQ(rle_stream_feed(nullptr, &byte, 1, &used), -2);
    EXPECT_EQ(rle_stream_read(&s, nullptr, nullptr), -2);
    EXPECT_EQ(rle_stream_read(nullptr, Source::Read, nullptr), -2);
    EXPECT_EQ(rle_stream_wanted(nullptr), 0u);
    // A stream refused nothing yet: it still wants its first control byte.
    EXPECT_EQ(rle_stream_wanted(&s), 1u);
}

}  // namespace
