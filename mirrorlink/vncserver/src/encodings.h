// The encodings of a framebuffer update. Each encoding file turns the pixels of the update in
// hand into its rectangles and hands them back; the framebuffer thread chooses the encoding
// and alone writes the update (header, context rectangles, these rectangles). Encoders run on
// the framebuffer thread with the send mutex held and never write to the client.
#pragma once

#include <memory>

#include "handle.h"

namespace vdsrv {

// One update being produced: the request's area as cut to the frame buffers, and the
// pixels the application gave for it.
struct UpdateJob {
    uint16_t x, y, width, height;
    uint32_t bytes_per_pixel;  // the client's: 2 or 4
    const uint8_t* pixels;     // width x height pixels, packed rows
    int32_t fd;                // the application's buffer descriptor (H.264 input)
    bool incremental;          // the request's flag
    bool context_changed;      // the application stored context records not yet settled
    bool with_context;         // context rectangles go with this update
};

enum class EncodeOutcome {
    Rectangles,  // the update's rectangles are ready to go out
    NothingNew,  // RLE found no change: ask the application again shortly
    Retry,       // ask the application again (H.264 input missing or encoder fell back)
    FallBack,    // H.264 is off now: produce this update another way
    Failed,      // the encoder could not work: the framebuffer thread ends
};

// What an encoding made of one update.
struct EncodedUpdate {
    EncodeOutcome outcome = EncodeOutcome::Failed;
    int32_t encoding = kEncodingRaw;  // which encoding made it
    uint16_t rectangles = 0;          // rectangles in body
    Bytes body;                       // rectangle headers and their data
    // Bytes that follow body in a write of their own (RAW pixels, an H.264 frame): they are
    // most of the update, and copying them behind the headers would cost more than a second
    // write. tail_owner keeps them valid until they are sent.
    const uint8_t* tail = nullptr;
    size_t tail_size = 0;
    std::shared_ptr<void> tail_owner;
    // Once sent: the current frame becomes the previous one (RAW, RLE), and the update settles
    // a change of the context records (RAW, H.264, RLE when not cut to the changed area). An
    // update of the whole frame leaves a change nothing more to ask; a client that takes
    // context rectangles had them in the update.
    bool swap_frames = false;
    bool settles_context = false;
};

inline EncodedUpdate Outcome(EncodeOutcome outcome) {
    EncodedUpdate u;
    u.outcome = outcome;
    return u;
}

// lock: the send mutex, held by the caller (H.264 releases it around the application's
// encoder callbacks).
EncodedUpdate EncodeRaw(VncHandle* h, const SendLock& lock, const UpdateJob& job);
EncodedUpdate EncodeRle(VncHandle* h, const SendLock& lock, const UpdateJob& job);
EncodedUpdate EncodeH264(VncHandle* h, const SendLock& lock, const UpdateJob& job);

}  // namespace vdsrv
