// Serialisers of every message the server sends after the handshakes. They only build
// bytes; the session decides when and sends them under its send mutex.
#pragma once

#include "vdsrv/vdsrv.h"
#include "wire.h"
#include "wire_codes.h"

namespace vdsrv {

// A context record as the session stores it and as the application fills it for the
// foreground application (32 bytes, application id at byte 12).
struct ContextRecord {
    uint16_t x, y, width, height;
    uint8_t unused[4];
    uint32_t app_id;
    uint16_t app_trust, content_trust;
    uint32_t app_category, content_category;
    uint32_t zero;
};
static_assert(sizeof(ContextRecord) == 32, "context records are 32 bytes");

void PutUpdateHeader(Bytes* out, uint16_t rectangles);
void PutRectangleHeader(Bytes* out, uint16_t x, uint16_t y, uint16_t w, uint16_t h,
                        int32_t encoding);
// Header and one DesktopSize rectangle.
Bytes DesktopSizeUpdate(uint16_t width, uint16_t height);
// The 32-byte Context Information rectangle for the request's area.
void PutContextRectangle(Bytes* out, uint16_t x, uint16_t y, uint16_t w, uint16_t h,
                         const ContextRecord& record);
// The 28-byte header of an H.264 frame; flags 0 for an incremental stream, 2 otherwise.
void PutH264Header(Bytes* out, uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint32_t length,
                   uint32_t flags);

// MirrorLink extension frames.
void PutExtensionHeader(Bytes* out, uint8_t type, uint16_t payload);
Bytes ServerDisplayConfiguration();
Bytes ServerEventConfiguration();
Bytes ByeBye();
Bytes DeviceStatusMessage(uint32_t word);
Bytes EventMappingMessage(const uint8_t requested_key[4], uint32_t mapping);
// capability holds the four listing capability flags; request_bit2 is bit 2 of the request.
Bytes KeyEventListingMessage(const uint8_t capability[4], bool request_bit2, const uint32_t* keys,
                             uint8_t n);

}  // namespace vdsrv
