/*
 * Parses the messages an RFB client sends, a piece at a time. Step reads a type byte and its fixed
 * part, decodes the fields and calls the matching handler. SetEncodings, CutText and extension
 * messages instead switch state_, so that Body consumes their variable-length bodies across as
 * many calls as needed. remaining_ counts the encodings or bytes still owed, and kept_ holds at
 * most the applicable limit of a text or payload. state_ returns to Type once a body is complete.
 * Callers must always advance by *used, because bytes are consumed even when NeedMore comes back.
 */
#include "client_messages.h"

#include <algorithm>
#include <new>

#include "wire.h"
#include "wire_codes.h"

namespace vdsrv {

namespace {

// Bytes of each fixed part, type byte included.
size_t FixedSize(uint8_t type) {
    // Unknown types get 1, so only their type byte is consumed before OnUnknownMessage runs; any
    // bytes after it are then read as the start of further messages.
    switch (type) {
        case kSetPixelFormat:
            return 20;
        case kSetEncodings:
            return 4;
        case kUpdateRequest:
            return 10;
        case kKeyEvent:
            return 8;
        case kPointerEvent:
            return 6;
        case kCutText:
            return 8;
        case kExtensionMessage:
            return 4;
        default:
            return 1;
    }
}

}  // namespace

ClientMessageReader::Status ClientMessageReader::Step(const uint8_t* data, size_t size,
                                                      size_t* used) {
    *used = 0;
    // A body left unfinished by an earlier call resumes here, and data[0] is not taken as a type
    // byte.
    if (state_ != State::Type) return Body(data, size, used);
    if (size == 0) return Status::NeedMore;
    const uint8_t type = data[0];
    const size_t fixed = FixedSize(type);
    // Nothing is consumed until the whole fixed part is present: a PointerEvent with 5 of its 6
    // bytes returns NeedMore with *used 0.
    if (size < fixed) return Status::NeedMore;
    *used = fixed;
    // The field reader starts after the type byte, so it spans fixed - 1 bytes.
    Reader in(data + 1, fixed - 1);
    switch (type) {
        case kSetPixelFormat: {
            in.Skip(3);
            VncPixelFormat f{};
            f.bits_per_pixel = in.U8();
            f.depth = in.U8();
            f.big_endian = in.U8();
            f.true_colour = in.U8();
            f.red_max = in.U16();
            f.green_max = in.U16();
            f.blue_max = in.U16();
            f.red_shift = in.U8();
            f.green_shift = in.U8();
            f.blue_shift = in.U8();
            // 0 stands for 16; frames are copied at 2 or 4 bytes a pixel, nothing else.
            if (f.bits_per_pixel != 0 && f.bits_per_pixel != 16 && f.bits_per_pixel != 32)
                return Status::Bad;
            return Finish(handler_->OnSetPixelFormat(f));
        }
        case kSetEncodings: {
            in.Skip(1);
            remaining_ = in.U16();
            // On a refusal state_ stays Type, but *used already counts the 4 header bytes.
            if (!handler_->OnEncodingsBegin(static_cast<uint16_t>(remaining_))) return Status::End;
            state_ = State::Encodings;
            // Body adds to *used, which already holds fixed, so encodings present in the same
            // buffer are taken in this same call.
            return Body(data + fixed, size - fixed, used);
        }
        case kUpdateRequest: {
            UpdateRequest r;
            r.incremental = in.U8();
            r.x = in.U16();
            r.y = in.U16();
            r.width = in.U16();
            r.height = in.U16();
            return Finish(handler_->OnUpdateRequest(r));
        }
        case kKeyEvent: {
            uint8_t down = in.U8();
            in.Skip(2);
            return Finish(handler_->OnKeyEvent(down, in.U32()));
        }
        case kPointerEvent: {
            uint8_t mask = in.U8();
            uint16_t x = in.U16();
            return Finish(handler_->OnPointerEvent(mask, x, in.U16()));
        }
        case kCutText: {
            in.Skip(3);
            remaining_ = in.U32();
            kept_.clear();
            state_ = State::CutText;
            return Body(data + fixed, size - fixed, used);
        }
        case kExtensionMessage: {
            extension_type_ = in.U8();
            declared_ = in.U16();
            remaining_ = declared_;
            kept_.clear();
            state_ = State::Extension;
            return Body(data + fixed, size - fixed, used);
        }
        default:
            return Finish(handler_->OnUnknownMessage(type));
    }
}

ClientMessageReader::Status ClientMessageReader::Body(const uint8_t* data, size_t size,
                                                      size_t* used) {
    size_t taken = 0;
    if (state_ == State::Encodings) {
        // Only whole 4-byte entries are taken; a partial one is left unconsumed for the caller to
        // offer again with more bytes.
        while (remaining_ > 0 && size - taken >= 4) {
            int32_t encoding = static_cast<int32_t>(GetU32(data + taken));
            taken += 4;
            --remaining_;
            if (!handler_->OnEncoding(encoding)) {
                *used += taken;
                return Status::End;
            }
        }
        *used += taken;
        // A count of 0 skips the loop and goes straight to OnEncodingsEnd.
        if (remaining_ > 0) return Status::NeedMore;
        state_ = State::Type;
        return Finish(handler_->OnEncodingsEnd());
    }
    const size_t limit = state_ == State::CutText ? VDSRV_CUT_TEXT_LIMIT : kExtensionPayloadLimit;
    taken = std::min<size_t>(size, remaining_);
    // All taken bytes are consumed but only what fits under limit is kept: with limit 1024, 1000
    // kept and 100 taken, keep is 24. The inner min stops the subtraction from wrapping once kept_
    // is full.
    size_t keep = std::min(taken, limit - std::min(limit, kept_.size()));
    try {
        kept_.insert(kept_.end(), data, data + keep);
    } catch (const std::bad_alloc&) {
        return Status::Bad;
    }
    remaining_ -= static_cast<uint32_t>(taken);
    *used += taken;
    if (remaining_ > 0) return Status::NeedMore;
    const State finished = state_;
    // state_ goes back to Type before the handler runs, so the next Step reads a type byte
    // whatever the handler returns.
    state_ = State::Type;
    if (finished == State::CutText)
        return Finish(handler_->OnCutText(kept_.data(), static_cast<uint32_t>(kept_.size())));
    return Finish(handler_->OnExtension(extension_type_, kept_.data(), kept_.size(), declared_));
}

}  // namespace vdsrv
