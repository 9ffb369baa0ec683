// The client-message thread: moves the client's bytes into the message reader and carries
// out what each message asks (the handler table below).
#include <pthread.h>

#include <cstring>

#include "client_messages.h"
#include "client_thread.h"
#include "extension.h"
#include "fb_thread.h"
#include "handle.h"
#include "key_table.h"
#include "log.h"
#include "msg_wrapper/msg_queue.h"
#include "oxel_osal_socket.h"
#include "oxel_osal_thread.h"
#include "scaling.h"
#include "session_end.h"

namespace vdsrv {
namespace {

// Carries out each parsed message against the session handle h_. Every handler here returns true
// except OnExtension, which passes on HandleExtension's result, so among these handlers only an
// extension message can end the session.
class SessionMessages : public ClientMessageHandler {
  public:
    explicit SessionMessages(VncHandle* h) : h_(h) {}

    bool OnSetPixelFormat(const VncPixelFormat& f) override {
        VLOG(kLogDetail, kTagOperation,
             "SetPixelFormat BitsPerPixel = %d Depth = %d BigEndianFlag = %d TrueColorFlag = %d "
             "RedMax = %d GreenMax = %d BlueMax = %d RedShift = %d GreenShift = %d BlueShift = "
             "%d\n",
             f.bits_per_pixel, f.depth, f.big_endian, f.true_colour, f.red_max, f.green_max,
             f.blue_max, f.red_shift, f.green_shift, f.blue_shift);
        // mls_vnc_store_pixel_format_msg_type reads client_format through HeldByCaller, so it must
        // run while this lock is held.
        SendLock lock(h_);
        lock->client_format = f;
        mls_vnc_store_pixel_format_msg_type(h_);
        return true;
    }

    bool OnEncodingsBegin(uint16_t count) override {
        VLOG(kLogDetail, kTagOperation, "nEncodings is %d\n", count);
        // hsvl is cleared at the start of each encoding list, so it ends up set only if that list
        // names HSVL.
        h_->client.hsvl = 0;
        return true;
    }

    bool OnEncoding(int32_t e) override {
        switch (e) {
            case kEncodingRaw:
                VLOG(kLogDetail, kTagOperation, "RAW ENCODING\n");
                break;
            case kEncodingRle: {
                VLOG(kLogDetail, kTagOperation, "RFB RLE ENCODING\n");
                SendLock lock(h_);
                lock->client_rle = 1;
                break;
            }
            case kEncodingContextInfo: {
                VLOG(kLogDetail, kTagOperation, "CONTEXT INFO PSEUDO ENCODING\n");
                SendLock lock(h_);
                lock->context_wanted = 1;
                break;
            }
            case kEncodingMirrorLink:
                VLOG(kLogDetail, kTagOperation, "MIRRORLINK PSEUDO ENCODING\n");
                // OnEncodingsEnd reads this flag to decide whether the server display
                // configuration is sent.
                h_->client.mirrorlink_seen = true;
                break;
            case kEncodingHsvl:
                VLOG(kLogDetail, kTagOperation,
                     "HSVL ENCODING Framebuffer Update using LVDS interface\n");
                StopFramebufferThread(h_);
                h_->client.hsvl = 1;
                break;
            case kEncodingH264: {
                VLOG(kLogDetail, kTagOperation, "RFB H264 ENCODING\n");
                SendLock lock(h_);
                lock->client_h264 = 1;
                break;
            }
            default:
                VLOG(kLogError, kTagOperation, "Unknown encoding type:%d\n", e);
        }
        return true;
    }

    bool OnEncodingsEnd() override {
        // Unless the MirrorLink pseudo-encoding has been seen, no display configuration is sent.
        if (!h_->client.mirrorlink_seen) return true;
        VLOG(kLogDetail, kTagOperation, "calling vdsrv_set_display_configuration\n");
        SendLock lock(h_);
        // A failed send is only logged; reading goes on.
        if (mls_vnc_send_server_display_config_msg(h_) != 0)
            VLOG(kLogError, kTagOperation, "Set display Configuration Failed\n");
        return true;
    }

    bool OnUpdateRequest(const UpdateRequest& r) override {
        VLOG(kLogDetail, kTagOperation, "Incremental %d\n", r.incremental);
        VLOG(kLogDetail, kTagOperation, "Fb request x y Width Height:: %d %d %d %d\n", r.x, r.y,
             r.width, r.height);
        // msg, first_size, unblock and the flags are filled under the lock, while the application
        // notifications and the queue send happen after the lock is released.
        FbRequestMsg msg{};
        bool first = false;
        VncRequestedSize first_size{r.width, r.height, {}};
        VncBlockingRecord unblock{};
        bool tell_visible = false;
        bool h264 = false;
        {
            SendLock lock(h_);
            // Only the session's first request sets the send size and packs the client pixel size
            // as width << 16 | height (800 x 480 gives 0x032001E0); each later request clears
            // request_first.
            if (lock->first_request_seen) {
                h_->link.request_first = 0;
            } else {
                first = true;
                lock->send_width = r.width;
                lock->send_height = r.height;
                lock->size_at_first_request =
                    uint32_t(lock->client_pixel_width) << 16 | lock->client_pixel_height;
                lock->first_request_seen = 1;
                lock->desktop_size_needed = 0;
                h_->link.request_first = 1;
            }
            // Scaling may change previous_width/height, send_width/height and desktop_size_needed,
            // so it runs before msg copies them.
            vdsrv_check_support_for_scaling(h_, r.width, r.height);
            lock->request_x = r.x;
            lock->request_y = r.y;
            msg = {kUpdateRequest,
                   r.incremental,
                   0,
                   lock->previous_width,
                   lock->previous_height,
                   lock->send_width,
                   lock->send_height,
                   r.x,
                   r.y,
                   0,
                   0,
                   lock->desktop_size_needed};
            h264 = lock->client_h264;
            if (!r.incremental && h264) {
                VLOG(kLogDetail, kTagOperation,
                     "H264 Encode: NonIncremental req. Reset NonIncReqCounter\n");
                lock->non_incremental_counter = 5;
            }
            VLOG(kLogDetail, kTagOperation, "UI Not visible flag is %d\n", lock->ui_not_visible);
            // A hidden UI is made visible by this request: the flag is cleared here, and the
            // application is told after the lock is released.
            if (lock->ui_not_visible == 1) {
                unblock = {0, 0, lock->send_width, lock->send_height, lock->ui_app_id, 0, {}};
                tell_visible = true;
                lock->ui_not_visible = 0;
            }
        }
        if (first) Notify(h_, VDSRV_EVENT_FIRST_REQUEST, sizeof first_size, &first_size);
        if (!r.incremental) {
            uint8_t answer = 0;
            // The application answers the query through answer; only a nonzero reply raises the
            // full-frame event.
            Notify(h_, VDSRV_EVENT_FULL_FRAME_QUERY, 1, &answer);
            if (answer) Notify(h_, VDSRV_EVENT_FULL_FRAME, 0, nullptr);
        }
        if (tell_visible) {
            VLOG(kLogDetail, kTagOperation, "Sending Unblocking event to application\n");
            Notify(h_, VDSRV_EVENT_UI_VISIBLE, sizeof unblock, &unblock);
        }
        // The request goes to the queue at link.queue_id; a send failure is logged and does not
        // end the session.
        if (msg_queue_send_message(h_->link.queue_id, &msg, sizeof msg) != 0)
            VLOG(kLogError, kTagOperation, "Error In Sending the message\n");
        return true;
    }

    bool OnKeyEvent(uint8_t down, uint32_t key) override {
        VLOG(kLogDetail, kTagOperation, "Downflag  is %d key is %x\n", down, key);
        switch (RouteKey(key)) {
            case KeyRoute::Application:
                VLOG(kLogDetail, kTagOperation,
                     "Sending the X11/Unicode keyvalue %x to application\n", key);
                break;
            case KeyRoute::HardKey: {
                VLOG(kLogDetail, kTagOperation, "Hardkey received: Check if there is a mapping\n");
                SendLock lock(h_);
                // A hard key with no row in the key table is dropped. A row with a nonzero mapped
                // value replaces the key, and a zero one passes the key on unchanged.
                int row = FindKeyRow(lock->keys, key);
                if (row < 0) return true;  // no row holds it: dropped
                if (lock->keys[row].mapped) {
                    VLOG(kLogDetail, kTagOperation,
                         "The Client key %x is mapped to server key %x\n", key,
                         lock->keys[row].mapped);
                    key = lock->keys[row].mapped;
                }
                break;
            }
            case KeyRoute::Dropped:
                VLOG(kLogError, kTagOperation, "Received key is not a hardKey!!!!!!!!\n");
                return true;
        }
        VncKeyEvent event{down, key};
        // The length 5 is the one-byte down flag plus the four-byte key.
        Notify(h_, VDSRV_EVENT_KEY, 5, &event);
        return true;
    }

    bool OnPointerEvent(uint8_t mask, uint16_t x, uint16_t y) override {
        VLOG(kLogDetail, kTagOperation, " buttonmask is %d x and y pos %d %d\n", mask, x, y);
        VncPointerEvent event{mask, x, y};
        // The length 5 is the one-byte mask plus two 2-byte coordinates.
        Notify(h_, VDSRV_EVENT_POINTER, 5, &event);
        return true;
    }

    bool OnCutText(const uint8_t* text, uint32_t length) override {
        VLOG(kLogDetail, kTagOperation, "CutTextLen is %d\n", length);
        // length is at most VDSRV_CUT_TEXT_LIMIT even when the client announced more; text is the
        // reader's kept_ buffer.
        Notify(h_, VDSRV_EVENT_CUT_TEXT, length, const_cast<uint8_t*>(text));
        return true;
    }

    bool OnExtension(uint8_t type, const uint8_t* payload, size_t kept, uint16_t) override {
        VLOG(kLogDetail, kTagOperation, "MLS_VNC_EXTENSION_TYPE\n");
        SendLock lock(h_);
        // The extension is handled with the send mutex held, and a false result ends the reading.
        return HandleExtension(h_, *lock, type, payload, kept);
    }

    bool OnUnknownMessage(uint8_t type) override {
        VLOG(kLogDetail, kTagOperation, " Message type :: %d\n", type);
        return true;
    }

  private:
    VncHandle* h_;
};

// Reads the socket into a window and lets the reader take whole messages from it.
void ReadClientMessages(VncHandle* h) {
    // The reader keeps its state across socket reads, so a message split over several receives
    // still parses.
    SessionMessages handler(h);
    ClientMessageReader reader(&handler);
    uint8_t window[16384];
    size_t have = 0;
    // A dropped client may still be sending: its session ends all the same.
    while (!h->link.session_stopped && !h->link.client_dropped) {
        // Each receive appends after the have bytes left from the previous round. Those leftovers
        // are always fewer than 20, a partial fixed part or a partial encoding entry, because
        // bodies are consumed as they arrive, so the window always has room.
        int32_t n = oxel_osal_socket_recieve(h->link.client_fd, window + have,
                                             static_cast<int32_t>(sizeof window - have));
        // A return of zero or less ends reading, and the thread then ends the session.
        if (n <= 0) {
            VLOG(kLogError, kTagOperation,
                 "Socket Receive failed. Error in reading message type from the client\n");
            return;
        }
        have += size_t(n);
        size_t start = 0;
        // Done loops on to the next message; NeedMore leaves for another receive.
        while (true) {
            size_t used = 0;
            ClientMessageReader::Status s = reader.Step(window + start, have - start, &used);
            start += used;
            if (s == ClientMessageReader::Status::End || s == ClientMessageReader::Status::Bad)
                return;
            if (s == ClientMessageReader::Status::NeedMore) break;
        }
        // Unconsumed bytes move to the front of the window so the next receive continues them.
        memmove(window, window + start, have - start);
        have -= start;
    }
}

}  // namespace

// Starts the framebuffer thread, waits for start_event and then reads client messages. Every path,
// including a failed thread start, finishes with EndFromClient.
void* ClientMessageThread(void* arg) {
    auto* h = static_cast<VncHandle*>(arg);
    h->link.client_thread_self = uint64_t(pthread_self());
    {
        SendLock lock(h);
        // Cleared before the encodings arrive, so context rectangles are wanted only if the
        // client's list names the ContextInfo pseudo-encoding again.
        lock->context_wanted = 0;
    }
    // fb_stop is cleared before the framebuffer thread is created.
    h->link.fb_stop = 0;
    if (oxel_osal_thread_create(&h->link.fb_thread, FramebufferThread, h, 0) != 0) {
        h->link.fb_thread = 0;
        VLOG(kLogDetail, kTagOperation, "Thread create failed.\n");
    } else {
        // A failed wait is only logged, and reading starts anyway.
        if (oxel_osal_event_waitset_with_flag(h->link.start_event, OXEL_OSAL_WAIT_FOREVER, 1) != 0)
            VLOG(kLogError, kTagOperation, "Error In Waiting For open session success\n");
        ReadClientMessages(h);
    }
    VLOG(kLogEntryExit, kTagOperation, "--Exiting vdsrv_rfb_client_message_handler_func \n");
    EndFromClient(h);
    return nullptr;
}

}  // namespace vdsrv

extern "C" void* vdsrv_rfb_client_message_handler_func(VncHandle* h) {
    return vdsrv::ClientMessageThread(h);
}

// Copies bits per pixel, depth and the three 2-byte max values into the 8-byte pixel_copy and
// sends them as the pixel-format extension notice. The caller must hold the send mutex. Returns 0
// except for a null handle.
extern "C" uint32_t mls_vnc_store_pixel_format_msg_type(VncHandle* h) {
    if (!h) return 0;
    vdsrv::SendGuarded& guarded = h->locked.HeldByCaller();
    const VncPixelFormat& f = guarded.client_format;
    uint8_t* c = guarded.pixel_copy;
    c[0] = f.bits_per_pixel;
    c[1] = f.depth;
    memcpy(c + 2, &f.red_max, 2);
    memcpy(c + 4, &f.green_max, 2);
    memcpy(c + 6, &f.blue_max, 2);
    vdsrv::NotifyExtension(h, MLS_EXT_PIXEL_FORMAT, 8, c);
    return 0;
}

// Copies the scaling fields out of the guarded state, lets DecideScaling update them and writes
// them back even when it fails. Returns 1 for a null handle and DecideScaling's code otherwise.
extern "C" uint32_t vdsrv_check_support_for_scaling(VncHandle* h, uint16_t width, uint16_t height) {
    if (!h) return 1;
    vdsrv::SendGuarded& guarded = h->locked.HeldByCaller();
    vdsrv::ScalingInput in{width,
                           height,
                           guarded.client_pixel_width,
                           guarded.client_pixel_height,
                           h->config.fb_width,
                           h->config.fb_height,
                           guarded.first_request_seen != 0,
                           guarded.client_fb_configuration};
    vdsrv::ScalingState s{guarded.previous_width, guarded.previous_height, guarded.send_width,
                          guarded.send_height, guarded.desktop_size_needed};
    uint32_t rc = vdsrv::DecideScaling(in, &s);
    if (rc != 0)
        VLOG(vdsrv::kLogError, vdsrv::kTagOperation,
             "Calcualte aspect ratio/resolution failed!!!\n");
    guarded.previous_width = s.previous_width;
    guarded.previous_height = s.previous_height;
    guarded.send_width = s.send_width;
    guarded.send_height = s.send_height;
    guarded.desktop_size_needed = s.desktop_size_needed;
    return rc;
}

// Reads the client pixel size without the lock. Returns 0 when FitAspectRatio succeeds, and 1 when
// it fails or an argument is null.
extern "C" uint32_t vdsrv_calculate_aspect_ratio_resolution(VncHandle* h, uint32_t* width,
                                                            uint32_t* height) {
    if (!h || !width || !height) {
        VLOG(vdsrv::kLogError, vdsrv::kTagOperation, "Invalid params!!!\n");
        return 1;
    }
    const vdsrv::SendGuarded& guarded = h->locked.UnlockedRead();
    return vdsrv::FitAspectRatio(h->config.fb_width, h->config.fb_height,
                                 guarded.client_pixel_width, guarded.client_pixel_height, width,
                                 height)
               ? 0
               : 1;
}
