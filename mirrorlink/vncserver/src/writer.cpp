/*
 * Serialises the server's RFB and MirrorLink messages by appending big-endian fields to a byte
 * vector. Shared header writers for updates, rectangles and extensions feed the message builders,
 * which return whole frames. A FramebufferUpdate is built as the update header with its rectangle
 * count, then each rectangle's header and body. Nothing here sends or holds state.
 */
#include "writer.h"

namespace vdsrv {

void PutUpdateHeader(Bytes* out, uint16_t rectangles) {
    PutU8(out, kFramebufferUpdate);
    PutU8(out, 0);  // padding
    PutU16(out, rectangles);
}

// Twelve bytes: the four 16-bit geometry fields, then the encoding. A negative pseudo-encoding
// goes out as its two's complement, so -223 becomes 0xFFFFFF21.
void PutRectangleHeader(Bytes* out, uint16_t x, uint16_t y, uint16_t w, uint16_t h,
                        int32_t encoding) {
    PutU16(out, x);
    PutU16(out, y);
    PutU16(out, w);
    PutU16(out, h);
    PutU32(out, static_cast<uint32_t>(encoding));
}

Bytes DesktopSizeUpdate(uint16_t width, uint16_t height) {
    Bytes out;
    PutUpdateHeader(&out, 1);
    PutRectangleHeader(&out, 0, 0, width, height, kEncodingDesktopSize);
    return out;
}

// The record's own x, y, width, height and unused bytes are not written: the area comes from the
// arguments, and the last word is written as zero whatever r.zero holds.
void PutContextRectangle(Bytes* out, uint16_t x, uint16_t y, uint16_t w, uint16_t h,
                         const ContextRecord& r) {
    PutRectangleHeader(out, x, y, w, h, kEncodingContextInfo);
    PutU32(out, r.app_id);
    PutU16(out, r.app_trust);
    PutU16(out, r.content_trust);
    PutU32(out, r.app_category);
    PutU32(out, r.content_category);
    PutU32(out, 0);
}

// Four 32-bit words follow the rectangle header: length, flags, then width and height again,
// widened to 32 bits.
void PutH264Header(Bytes* out, uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint32_t length,
                   uint32_t flags) {
    PutRectangleHeader(out, x, y, w, h, kEncodingH264);
    PutU32(out, length);
    PutU32(out, flags);
    PutU32(out, w);
    PutU32(out, h);
}

// payload is the byte count after this 4-byte header, and each builder passes exactly what it then
// appends.
void PutExtensionHeader(Bytes* out, uint8_t type, uint16_t payload) {
    PutU8(out, kExtensionMessage);
    PutU8(out, type);
    PutU16(out, payload);
}

Bytes ServerDisplayConfiguration() {
    Bytes out;
    // The 12-byte payload is fixed and not derived from any configuration.
    PutExtensionHeader(&out, kExtServerDisplayConfig, 12);
    const uint8_t payload[12] = {0x01, 0x02, 0x00, 0x0C, 0x00, 0x01,
                                 0x00, 0x01, 0x00, 0x01, 0x00, 0x01};
    PutBytes(&out, payload, sizeof payload);
    return out;
}

Bytes ServerEventConfiguration() {
    Bytes out;
    // 28 is 8 bytes of the string, written without its terminator, plus five 32-bit words.
    PutExtensionHeader(&out, kExtServerEventConfig, 28);
    PutBytes(&out, "enINenIN", 8);
    PutU32(&out, 0xFFFFFFFF);  // knob keys
    PutU32(&out, 0xFFFFF7F7);  // device keys
    PutU32(&out, 0x000003FF);  // multimedia keys
    PutU32(&out, 0x00000C08);  // key-related support
    PutU32(&out, 0xFF020F03);  // pointer-related support
    return out;
}

Bytes ByeBye() {
    Bytes out;
    PutExtensionHeader(&out, kExtByeBye, 0);
    return out;
}

Bytes DeviceStatusMessage(uint32_t word) {
    Bytes out;
    PutExtensionHeader(&out, kExtDeviceStatus, 4);
    PutU32(&out, word);
    return out;
}

// 8 is the four requested-key bytes echoed as received plus the 32-bit mapping.
Bytes EventMappingMessage(const uint8_t requested_key[4], uint32_t mapping) {
    Bytes out;
    PutExtensionHeader(&out, kExtEventMapping, 8);
    PutBytes(&out, requested_key, 4);
    PutU32(&out, mapping);
    return out;
}

Bytes KeyEventListingMessage(const uint8_t capability[4], bool request_bit2, const uint32_t* keys,
                             uint8_t n) {
    Bytes out;
    // 4 fixed bytes plus 4 per key. n is at most 255, so the payload is at most 1024 and fits the
    // 16-bit length.
    PutExtensionHeader(&out, kExtKeyEventListing, static_cast<uint16_t>(4 + 4 * n));
    uint8_t flags = 0;
    // Each nonzero capability entry sets its own bit: {1, 0, 3, 0} gives flags 0x05.
    for (int bit = 0; bit < 4; ++bit) {
        if (capability[bit]) flags |= static_cast<uint8_t>(1u << bit);
    }
    PutU8(&out, flags);
    PutU8(&out, n);
    // The last two fixed bytes are 2 then 1 when request_bit2 is false, and both 0 when it is
    // true.
    PutU8(&out, request_bit2 ? 0 : 2);
    PutU8(&out, request_bit2 ? 0 : 1);
    for (uint8_t i = 0; i < n; ++i) PutU32(&out, keys[i]);
    return out;
}

}  // namespace vdsrv
