// The ways one framebuffer update goes out. Each encoding file produces its rectangles for
// the update in hand and sends them after the shared update header and context rectangles.
// All run on the framebuffer thread with the send mutex held.
#pragma once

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
    bool with_context;         // context rectangles go with this update
};

enum class UpdateResult {
    Sent,        // the update went out (or there was nothing to send for it)
    NothingNew,  // RLE found no change: ask the application again shortly
    Retry,       // ask the application again (H.264 input missing or encoder fell back)
    FallBack,    // H.264 is off now: produce this update another way
    Failed,      // a send failed: the framebuffer thread ends
};

// Context rectangles this update carries (0 when none).
uint16_t ContextRectangleCount(VncHandle* h, const UpdateJob& job);
// Puts the update header and the context rectangles in out (the encoding's own rectangles
// follow them there).
void PutUpdateStart(VncHandle* h, const UpdateJob& job, uint16_t own_rectangles, Bytes* out);
// Drains the request queue and sends the update as built: one write, so the client gets it
// in one piece. False when the send failed.
bool SendUpdate(VncHandle* h, const Bytes& update);

UpdateResult SendRaw(VncHandle* h, const UpdateJob& job);
UpdateResult SendRle(VncHandle* h, const UpdateJob& job);
UpdateResult SendH264(VncHandle* h, const UpdateJob& job);

}  // namespace vdsrv
