/*
 * Connects libvncclient's rectangle handling to the RLE stream decoder. It builds a frame over the
 * client's framebuffer and pulls the rectangle's bytes through libvncclient's own buffered reader.
 */
#include "rle/rfb_client.h"

#include "rle/rle.h"

namespace {

// libvncclient keeps what it read ahead: its own reader takes from that first.
int ReadFromServer(void* client, uint8_t* buffer, size_t n) {
    return ReadFromRFBServer(static_cast<rfbClient*>(client), reinterpret_cast<char*>(buffer), n)
               ? 0
               : -1;
}

}  // namespace

rfbBool rle_decode_rfb_rectangle(rfbClient* c, rfbFramebufferUpdateRectHeader* rect) {
    if (static_cast<int32_t>(rect->encoding) != RLE_RFB_ENCODING) return FALSE;
    // Bytes per pixel come from the negotiated format. Rows are taken as packed, width times that
    // many bytes apart.
    const uint32_t bpp = c->format.bitsPerPixel / 8;
    const RleFrame frame = {c->frameBuffer, uint32_t(c->width), uint32_t(c->height),
                            size_t(c->width) * bpp, bpp};
    RleStream stream;
    if (rle_stream_start(&stream, &frame, rect->r.x, rect->r.y, rect->r.w, rect->r.h) != 0)
        return FALSE;
    // Any read failure leaves the pixels decoded so far and reports FALSE.
    return rle_stream_read(&stream, ReadFromServer, c) == 0 ? TRUE : FALSE;
}
