// The client-message reader fed a stream in pieces of every size: each complete message
// reaches the handler once, long bodies are kept only up to their limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_messages.h"
#include "wire.h"

namespace vdsrv {
namespace {

// Records every callback as a short string so a test compares the whole sequence. Returning false
// once stop_after events are noted is how a handler ends the session.
struct Recorder : ClientMessageHandler {
    std::vector<std::string> events;
    std::vector<uint8_t> last_body;
    // SIZE_MAX means the recorder never asks to stop.
    size_t stop_after = SIZE_MAX;

    bool Note(std::string e) {
        events.push_back(std::move(e));
        return events.size() < stop_after;
    }
    bool OnSetPixelFormat(const VncPixelFormat& f) override {
        return Note("pf " + std::to_string(f.bits_per_pixel) + " " + std::to_string(f.red_max) +
                    " " + std::to_string(f.red_shift));
    }
    bool OnEncodingsBegin(uint16_t n) override { return Note("enc " + std::to_string(n)); }
    bool OnEncoding(int32_t e) override { return Note(std::to_string(e)); }
    bool OnEncodingsEnd() override { return Note("enc end"); }
    bool OnUpdateRequest(const UpdateRequest& r) override {
        return Note("fbur " + std::to_string(r.incremental) + " " + std::to_string(r.x) + " " +
                    std::to_string(r.y) + " " + std::to_string(r.width) + " " +
                    std::to_string(r.height));
    }
    bool OnKeyEvent(uint8_t down, uint32_t key) override {
        return Note("key " + std::to_string(down) + " " + std::to_string(key));
    }
    bool OnPointerEvent(uint8_t m, uint16_t x, uint16_t y) override {
        return Note("ptr " + std::to_string(m) + " " + std::to_string(x) + " " + std::to_string(y));
    }
    // Copies the body so a test can check the bytes that reached the handler, not only their
    // count.
    bool OnCutText(const uint8_t* t, uint32_t n) override {
        last_body.assign(t, t + n);
        return Note("cut " + std::to_string(n));
    }
    // kept is the number of payload bytes handed over and declared the length the message gave.
    // They differ when the payload is longer than the reader keeps.
    bool OnExtension(uint8_t type, const uint8_t* p, size_t kept, uint16_t declared) override {
        last_body.assign(p, p + kept);
        return Note("ext " + std::to_string(type) + " " + std::to_string(kept) + " " +
                    std::to_string(declared));
    }
    bool OnUnknownMessage(uint8_t type) override { return Note("unknown " + std::to_string(type)); }
};

// Feeds the stream in chunks of `chunk` bytes the way the session's loop does: unused
// bytes stay at the front of the window for the next step.
ClientMessageReader::Status Feed(ClientMessageReader* reader, const Bytes& stream, size_t chunk) {
    Bytes window;
    size_t pos = 0;
    ClientMessageReader::Status last = ClientMessageReader::Status::NeedMore;
    // Runs until the stream is fed and the window is empty. Each pass appends one chunk, then
    // calls Step until it stops returning Done, dropping the bytes it used.
    while (pos < stream.size() || !window.empty()) {
        size_t n = std::min(chunk, stream.size() - pos);
        window.insert(window.end(), stream.begin() + pos, stream.begin() + pos + n);
        pos += n;
        while (true) {
            size_t used = 0;
            last = reader->Step(window.data(), window.size(), &used);
            window.erase(window.begin(), window.begin() + used);
            if (last != ClientMessageReader::Status::Done) break;
        }
        if (last == ClientMessageReader::Status::End || last == ClientMessageReader::Status::Bad)
            return last;
        // Once the whole stream is fed, a reader still asking for more would loop here forever, so
        // the last status, normally NeedMore, is returned.
        if (n == 0) break;
    }
    return last;
}

Bytes EverySort() {
    Bytes s;
    // SetPixelFormat 32 bpp, red max 255 shift 16.
    Bytes pf = {0, 0, 0, 0, 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0};
    s.insert(s.end(), pf.begin(), pf.end());
    // Three encodings: 0, 0xFFFFFDF3 (-525) and 0xFFFFFF21 (-223).
    Bytes enc = {2, 0, 0, 3, 0, 0, 0, 0, 0xFF, 0xFF, 0xFD, 0xF3, 0xFF, 0xFF, 0xFF, 0x21};
    s.insert(s.end(), enc.begin(), enc.end());
    // An incremental request at (1, 2), 0x0320 by 0x01E0, that is 800 by 480.
    Bytes fbur = {3, 1, 0, 1, 0, 2, 0x03, 0x20, 0x01, 0xE0};
    s.insert(s.end(), fbur.begin(), fbur.end());
    // Key down with key 0x30000205, which is 805306885.
    Bytes key = {4, 1, 0, 0, 0x30, 0, 0x02, 0x05};
    s.insert(s.end(), key.begin(), key.end());
    Bytes ptr = {5, 1, 0, 10, 0, 20};
    s.insert(s.end(), ptr.begin(), ptr.end());
    // Three padding bytes, then length 3.
    Bytes cut = {6, 0, 0, 0, 0, 0, 0, 3, 'a', 'b', 'c'};
    s.insert(s.end(), cut.begin(), cut.end());
    // Extension type 12 declaring a 4-byte payload.
    Bytes ext = {128, 12, 0, 4, 0x0C, 0x00, 0x0E, 0x00};
    s.insert(s.end(), ext.begin(), ext.end());
    // An extension with no payload still reaches the handler.
    Bytes empty_ext = {128, 0, 0, 0};
    s.insert(s.end(), empty_ext.begin(), empty_ext.end());
    // A type byte with no client message, reported through OnUnknownMessage.
    s.push_back(255);
    return s;
}

const std::vector<std::string> kEverySortEvents = {
    "pf 32 255 16",       "enc 3",           "0",           "-525",  "-223",       "enc end",
    "fbur 1 1 2 800 480", "key 1 805306885", "ptr 1 10 20", "cut 3", "ext 12 4 4", "ext 0 0 0",
    "unknown 255"};

TEST(ClientMessageReaderTest, EveryMessageSortInPiecesOfAnySize) {
    // Chunk 1 splits every field across steps; 1000 hands over the whole stream at once.
    for (size_t chunk : {size_t(1), size_t(3), size_t(7), size_t(1000)}) {
        Recorder r;
        ClientMessageReader reader(&r);
        Feed(&reader, EverySort(), chunk);
        EXPECT_EQ(r.events, kEverySortEvents) << "chunk " << chunk;
    }
}

TEST(ClientMessageReaderTest, UnusablePixelSizesAreBadAndZeroIsAllowed) {
    // Only byte 4, bits per pixel, is set. 8, 24 and 255 are rejected before any callback.
    for (uint8_t bpp : {8, 24, 255}) {
        Recorder r;
        ClientMessageReader reader(&r);
        Bytes pf(20, 0);
        pf[4] = bpp;
        EXPECT_EQ(Feed(&reader, pf, 20), ClientMessageReader::Status::Bad) << int(bpp);
        EXPECT_TRUE(r.events.empty());
    }
    Recorder r;
    ClientMessageReader reader(&r);
    // An all-zero format, 0 bits per pixel included, is passed on.
    Feed(&reader, Bytes(20, 0), 20);
    EXPECT_EQ(r.events, std::vector<std::string>{"pf 0 0 0"});
}

TEST(ClientMessageReaderTest, CutTextIsKeptUpToTheLimitAndTheRestDrained) {
    // The text is 100 bytes over the limit. The event count shows the handler gets exactly the
    // limit, 1048576 bytes, and the pointer event after it shows the remainder was read and
    // dropped.
    const uint32_t length = VDSRV_CUT_TEXT_LIMIT + 100;
    Bytes s = {6, 0, 0, 0};
    PutU32(&s, length);
    // Bytes cycle mod 251, so the last kept byte shows exactly where the text was cut.
    for (uint32_t i = 0; i < length; ++i) s.push_back(uint8_t(i % 251));
    s.insert(s.end(), {5, 0, 0, 1, 0, 2});  // the session goes on after it
    Recorder r;
    ClientMessageReader reader(&r);
    Feed(&reader, s, 65536);
    ASSERT_EQ(r.events, (std::vector<std::string>{"cut 1048576", "ptr 0 1 2"}));
    EXPECT_EQ(r.last_body.size(), VDSRV_CUT_TEXT_LIMIT);
    EXPECT_EQ(r.last_body.back(), uint8_t((VDSRV_CUT_TEXT_LIMIT - 1) % 251));
}

TEST(ClientMessageReaderTest, HugeCutTextLengthIsNotAllocatedAhead) {
    // A length of 0xFFFFFFFF with one text byte: the reader keeps answering NeedMore and calls no
    // handler.
    Bytes s = {6, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'x'};
    Recorder r;
    ClientMessageReader reader(&r);
    EXPECT_EQ(Feed(&reader, s, 9), ClientMessageReader::Status::NeedMore);
    EXPECT_TRUE(r.events.empty());
}

TEST(ClientMessageReaderTest, ExtensionPayloadIsKeptUpTo1024Bytes) {
    // A declared payload of 0xFFFF, that is 65535 bytes. The trailing 255 shows the reader resumes
    // at the right place after discarding the rest.
    Bytes s = {128, 20, 0xFF, 0xFF};
    for (int i = 0; i < 65535; ++i) s.push_back(uint8_t(i));
    s.push_back(255);
    Recorder r;
    ClientMessageReader reader(&r);
    Feed(&reader, s, 4096);
    EXPECT_EQ(r.events, (std::vector<std::string>{"ext 20 1024 65535", "unknown 255"}));
    // Payload byte i is i mod 256, so index 1023 holding 255 shows the first 1024 bytes were kept
    // in order.
    EXPECT_EQ(r.last_body[1023], uint8_t(1023));
}

TEST(ClientMessageReaderTest, AHandlerEndsTheSession) {
    Recorder r;
    // The third event is encoding 0, so the reader stops in the middle of the list and returns
    // End.
    r.stop_after = 3;  // inside the encoding list
    ClientMessageReader reader(&r);
    EXPECT_EQ(Feed(&reader, EverySort(), 1000), ClientMessageReader::Status::End);
    EXPECT_EQ(r.events.size(), 3u);
}

}  // namespace
}  // namespace vdsrv
