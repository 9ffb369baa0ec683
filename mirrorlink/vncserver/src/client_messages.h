// Reader of the messages an RFB client sends after the handshakes. It is fed the bytes
// received so far and turns each complete message into one call of a handler; long bodies
// (encoding lists, cut text, extension payloads) are consumed as they come, with only a
// bounded part kept, so the reader's memory does not follow what the client announces.
#pragma once

#include <cstddef>
#include <vector>

#include "vdsrv/vdsrv.h"

namespace vdsrv {

struct UpdateRequest {
    uint8_t incremental;
    uint16_t x, y, width, height;
};

// Extension payloads beyond this are read and dropped.
constexpr size_t kExtensionPayloadLimit = 1024;

// The handler table: each returns false to end the session.
class ClientMessageHandler {
  public:
    virtual ~ClientMessageHandler() = default;
    virtual bool OnSetPixelFormat(const VncPixelFormat& format) = 0;
    virtual bool OnEncodingsBegin(uint16_t count) = 0;
    virtual bool OnEncoding(int32_t encoding) = 0;
    virtual bool OnEncodingsEnd() = 0;
    virtual bool OnUpdateRequest(const UpdateRequest& request) = 0;
    virtual bool OnKeyEvent(uint8_t down, uint32_t key) = 0;
    virtual bool OnPointerEvent(uint8_t mask, uint16_t x, uint16_t y) = 0;
    // At most VDSRV_CUT_TEXT_LIMIT bytes of the text; the rest was dropped.
    virtual bool OnCutText(const uint8_t* text, uint32_t length) = 0;
    // payload holds min(declared, kExtensionPayloadLimit) bytes.
    virtual bool OnExtension(uint8_t type, const uint8_t* payload, size_t kept,
                             uint16_t declared) = 0;
    virtual bool OnUnknownMessage(uint8_t type) = 0;
};

class ClientMessageReader {
  public:
    enum class Status {
        NeedMore,  // every byte given was used or more are needed to go on
        Done,      // one message was handled
        End,       // a handler asked to end
        Bad,       // the bytes cannot be an RFB client message (an unusable pixel format)
    };

    explicit ClientMessageReader(ClientMessageHandler* handler) : handler_(handler) {}

    // Reads from data; *used tells how many bytes were taken (also on NeedMore: the body
    // of a long message is taken as it comes). Call again with the rest.
    Status Step(const uint8_t* data, size_t size, size_t* used);

  private:
    enum class State { Type, Encodings, CutText, Extension };
    Status Body(const uint8_t* data, size_t size, size_t* used);
    Status Finish(bool keep_going) { return keep_going ? Status::Done : Status::End; }

    ClientMessageHandler* handler_;
    State state_ = State::Type;
    uint32_t remaining_ = 0;  // encodings or bytes still to come
    uint8_t extension_type_ = 0;
    uint16_t declared_ = 0;
    std::vector<uint8_t> kept_;
};

}  // namespace vdsrv
