// The framebuffer thread answers one request at a time: a DesktopSize update when the size
// changes, otherwise the application's pixels as RAW, RLE or H.264, with the context
// rectangles the client asked for. Also the request-queue thread, which hands it the
// newest request.
#include <unistd.h>

#include <algorithm>

#include "encodings.h"
#include "fb_thread.h"
#include "log.h"
#include "msg_wrapper/msg_queue.h"
#include "oxel_osal_thread.h"
#include "session_end.h"
#include "socket_io.h"

namespace vdsrv {

namespace {

// An incremental request that finds the frame unchanged is not answered: the application is
// asked for the frame again after this pause, rather than at once in a loop.
constexpr useconds_t kNothingNewPause = 30000;
// The application learns of the session's first request (session callback 10) from the
// client-message thread just before the request gets here, and starts its screen stream
// then: the pause gives the stream time to hold a frame before the first one is asked for.
constexpr useconds_t kFirstRequestPause = 10000;
// A wait for the request event that fails (other than by cancellation) would fail again at
// once: the pause keeps the retries from spinning a core.
constexpr unsigned kFailedWaitPauseSeconds = 1;
// Frame buffers are allocated at 4 bytes a pixel for the announced size; a client that asks
// for more than this on a side gets its session ended instead of gigabytes of buffers.
constexpr uint32_t kMaxDesktopSide = 4096;

bool Stopping(VncHandle* h) {
    return h->link.fb_stop.load() != 0;
}

VncDisplayConfig RestartRecord(const SendGuarded& guarded, uint16_t width, uint16_t height) {
    VncDisplayConfig r{};
    r.width = width;
    r.height = height;
    r.pixel_format = guarded.client_format.bits_per_pixel == 16 ? VDSRV_PIXEL_FORMAT_RGB565
                                                                : VDSRV_PIXEL_FORMAT_32BPP;
    r.incremental = 1;
    r.rle = 1;
    r.big_endian = guarded.client_format.big_endian;
    return r;
}

uint8_t ClientBitsPerPixel(const SendGuarded& guarded) {
    // 0 stands for 16 bits.
    return guarded.client_format.bits_per_pixel ? guarded.client_format.bits_per_pixel : 16;
}

// Resizes the frame buffers and announces the new size. False when the session must end.
bool SendDesktopSize(VncHandle* h, const FbRequestMsg& req) {
    VLOG(kLogDetail, kTagOperation, "Sending Desktop size encoding!!!\n");
    VncDisplayConfig restart;
    bool close_h264 = false;
    {
        SendLock lock(h);
        h->fb.platform_bpp = ClientBitsPerPixel(*lock);
        h->fb.platform_big_endian = lock->client_format.big_endian;
        if (req.send_width > kMaxDesktopSide || req.send_height > kMaxDesktopSide) {
            VLOG(kLogError, kTagOperation, "Desktop size %dx%d refused\n", req.send_width,
                 req.send_height);
            DropClient(h);
            return false;
        }
        if (!h->fb.frames.Allocate(req.send_width, req.send_height)) {
            VLOG(kLogError, kTagOperation, "Unable to allocate memory for storing Current frame\n");
            DropClient(h);
            return false;
        }
        h->fb.announced_width = req.send_width;
        h->fb.announced_height = req.send_height;
        restart = RestartRecord(*lock, req.send_width, req.send_height);
        close_h264 = lock->client_h264 && h->fb.h264_open;
        if (close_h264) h->fb.h264_open = 0;
    }
    Notify(h, VDSRV_EVENT_RESTART_SCREEN, sizeof restart, &restart);
    if (close_h264) {
        VLOG(kLogDetail, kTagOperation,
             "H264 Encode: In DesktopSizePseudoEncoding. Close existing encoder\n");
        Notify(h, VDSRV_EVENT_H264_CLOSE, 0, nullptr);
    }
    SendLock lock(h);
    FlushRequests(h);
    VLOG(kLogDetail, kTagOperation, "Sending Desktop size encoding to client...\n");
    if (!SendAll(h, DesktopSizeUpdate(req.send_width, req.send_height))) {
        VLOG(kLogError, kTagOperation, "Socket Send failed. \n");
        return false;
    }
    VLOG(kLogDetail, kTagOperation, "Desktop size encoding sent\n");
    lock->desktop_size_needed = 0;
    return true;
}

// A client pixel format that differs from what the application produces restarts its
// stream in the client's format.
void FollowClientFormat(VncHandle* h, const FbRequestMsg& req) {
    VncDisplayConfig restart;
    {
        SendLock lock(h);
        uint8_t bpp = ClientBitsPerPixel(*lock);
        if (h->fb.platform_bpp == bpp &&
            h->fb.platform_big_endian == lock->client_format.big_endian)
            return;
        VLOG(kLogDetail, kTagOperation, "Restarting screen stream(Pixel format changed)...\n");
        h->fb.platform_bpp = bpp;
        h->fb.platform_big_endian = lock->client_format.big_endian;
        restart = RestartRecord(*lock, req.send_width, req.send_height);
    }
    Notify(h, VDSRV_EVENT_RESTART_SCREEN, sizeof restart, &restart);
}

// The records the update considers: record 0 and every further stored record with an
// application id. Record 0 follows the foreground application.
void RefreshForeground(VncHandle* h, ContextSnapshot& context, uint32_t index) {
    uint32_t foreground = 0;
    Notify(h, VDSRV_EVENT_FOREGROUND_ID, 0, &foreground);
    if (foreground == context.records[index].app_id) return;
    ContextRecord record{};
    Notify(h, VDSRV_EVENT_FOREGROUND_INFO, 0, &record);
    if (record.app_id == foreground)
        context.records[0] = record;
    else
        VLOG(kLogError, kTagOperation, "AppId's does not match\n");
}

bool Considered(const ContextSnapshot& context, uint32_t i) {
    return i == 0 || context.records[i].app_id != 0;
}

enum class Choice { H264, Rle, Raw, RefuseNonIncrementalRle, RefuseIncrementalRaw };

// The encoding of the next update, from what the server was opened with, what the client
// offered and the request.
Choice ChooseEncoding(const VncHandle* h, const SendGuarded& guarded, const FbRequestMsg& req) {
    if (guarded.client_h264) return Choice::H264;
    if (!h->config.incremental_server)
        return h->config.encoding_type == kEncodingRaw ? Choice::Raw
                                                       : Choice::RefuseNonIncrementalRle;
    if (req.incremental && h->config.encoding_type != kEncodingRle)
        return Choice::RefuseIncrementalRaw;
    // RLE goes only to a client that offered it; RAW always decodes.
    return guarded.client_rle ? Choice::Rle : Choice::Raw;
}

uint16_t ContextRectangleCount(const ContextSnapshot& context, const UpdateJob& job) {
    if (!job.with_context) return 0;
    uint16_t n = 0;
    for (uint32_t i = 0; i < std::max<uint32_t>(1, context.count); ++i) n += Considered(context, i);
    return n;
}

// The update header and the context rectangles, into out.
void PutUpdateStart(VncHandle* h, ContextSnapshot& context, const UpdateJob& job,
                    uint16_t own_rectangles, Bytes* out) {
    const uint16_t rectangles = ContextRectangleCount(context, job);
    PutUpdateHeader(out, static_cast<uint16_t>(own_rectangles + rectangles));
    if (!rectangles) return;
    for (uint32_t i = 0; i < std::max<uint32_t>(1, context.count); ++i) {
        if (!Considered(context, i)) continue;
        RefreshForeground(h, context, i);
        PutContextRectangle(out, job.x, job.y, job.width, job.height, context.records[i]);
    }
    h->records.ContextSent(context);
}

// The timing labels around the send of each encoding (none for H.264).
const char* BeforeLabel(int32_t encoding) {
    if (encoding == kEncodingRaw) return "Before:NonIncremental";
    return encoding == kEncodingRle ? "Before:Incremental" : nullptr;
}
const char* AfterLabel(int32_t encoding) {
    if (encoding == kEncodingRaw) return "After:NonIncremental";
    return encoding == kEncodingRle ? "After:Incremental" : nullptr;
}

// The only writer of framebuffer updates: header, context rectangles and the encoding's
// rectangles in one write (a write per rectangle would be dozens of small segments), the
// encoding's tail in a second. Requests queued meanwhile are dropped first: this update
// answers them. Runs with the send mutex held; false when the send failed.
bool SendEncodedUpdate(VncHandle* h, const SendLock&, ContextSnapshot& context,
                       const UpdateJob& job, const EncodedUpdate& u) {
    Bytes update;
    PutUpdateStart(h, context, job, u.rectangles, &update);
    update.insert(update.end(), u.body.begin(), u.body.end());
    if (const char* label = BeforeLabel(u.encoding)) print_time_diff(label);
    FlushRequests(h);
    if (!SendAll(h, update) || !SendAll(h, u.tail, u.tail_size)) {
        VLOG(kLogError, kTagOperation, "Socket Send failed. \n");
        if (u.encoding == kEncodingH264)
            VLOG(kLogError, kTagOperation, "H264 Encode: Socket Send failed. \n");
        return false;
    }
    if (const char* label = AfterLabel(u.encoding)) print_time_diff(label);
    if (u.swap_frames) h->fb.frames.Swap();
    if (u.settles_context) h->records.ContextSettled(context.generation);
    return true;
}

// Produces and sends one update for req; false when the thread must end.
bool ProduceUpdate(VncHandle* h, const FbRequestMsg& req) {
    while (!Stopping(h)) {
        int32_t fd = -1;
        void* address = nullptr;
        FbDataRequest data{};
        {
            SendLock lock(h);
            // Never more than the frame buffers hold: the area is cut to the last announced
            // size unless a DesktopSize resized them.
            uint16_t aw = h->fb.announced_width, ah = h->fb.announced_height;
            uint16_t x = std::min(req.x, aw), y = std::min(req.y, ah);
            data.x = x;
            data.y = y;
            data.width = std::min<uint32_t>(req.send_width, aw - x);
            data.height = std::min<uint32_t>(req.send_height, ah - y);
            data.pixel_format = ClientBitsPerPixel(*lock) == 16 ? VDSRV_PIXEL_FORMAT_RGB565
                                                                : VDSRV_PIXEL_FORMAT_32BPP;
            data.fd = &fd;
            data.address = &address;
            data.is_blocking = h->config.incremental_server && req.incremental;
            data.h264 = lock->client_h264;
            if (lock->client_h264 && data.is_blocking && lock->non_incremental_counter > 0) {
                VLOG(kLogDetail, kTagOperation, "H264 Encode: Updated to a non-blocking req\n");
                --lock->non_incremental_counter;
                data.is_blocking = 0;
            }
        }
        Notify(h, VDSRV_EVENT_FB_DATA, sizeof data, &data);
        SendLock lock(h);
        if (!address) {
            VLOG(kLogError, kTagOperation, "Got NULL fb data address\n");
            return false;
        }
        UpdateJob job{static_cast<uint16_t>(data.x),
                      static_cast<uint16_t>(data.y),
                      static_cast<uint16_t>(data.width),
                      static_cast<uint16_t>(data.height),
                      ClientBitsPerPixel(*lock) / 8u,
                      static_cast<const uint8_t*>(address),
                      fd,
                      req.incremental != 0,
                      false,
                      false};
        // The records this update carries, as one set: the application may store others
        // meanwhile without waiting for the send mutex.
        ContextSnapshot context = h->records.SnapshotContext();
        job.context_changed = context.changed;
        job.with_context = lock->context_wanted && (context.changed || !req.incremental);
        EncodedUpdate update = Outcome(EncodeOutcome::FallBack);
        // H.264 that falls back leaves the choice to the other encodings for this update.
        for (int choices = 0; update.outcome == EncodeOutcome::FallBack && choices < 2; ++choices) {
            switch (ChooseEncoding(h, *lock, req)) {
                case Choice::H264:
                    update = EncodeH264(h, lock, job);
                    break;
                case Choice::Rle:
                    update = EncodeRle(h, lock, job);
                    break;
                case Choice::Raw:
                    // RAW always carries the context rectangles the client asked for.
                    job.with_context = lock->context_wanted;
                    update = EncodeRaw(h, lock, job);
                    break;
                case Choice::RefuseNonIncrementalRle:
                    VLOG(
                        kLogError, kTagOperation,
                        "Non-Incremental Fb Update with RLE Encoding is not supported by MLS!!!\n");
                    // Answered with nothing, the request settles the change all the same: the
                    // next incremental update is not the whole frame on its account.
                    h->records.ContextSettled(context.generation);
                    return true;
                case Choice::RefuseIncrementalRaw:
                    VLOG(kLogError, kTagOperation,
                         "Incremental Fb Update with RAW Encoding is not supported by MLS!!!\n");
                    return true;
            }
        }
        switch (update.outcome) {
            case EncodeOutcome::Rectangles:
                return SendEncodedUpdate(h, lock, context, job, update);
            case EncodeOutcome::Failed:
                return false;
            case EncodeOutcome::FallBack:
            case EncodeOutcome::NothingNew:
            case EncodeOutcome::Retry:
                break;
        }
        lock.Released([] { usleep(kNothingNewPause); });
    }
    return false;
}

}  // namespace

void FlushRequests(VncHandle* h) {
    uint32_t bytes = 0;
    if (msg_queue_get_num_of_messages(h->link.queue_id, &bytes) != 0) {
        VLOG(kLogError, kTagOperation, "Error In getting number of messages in the queue\n");
        return;
    }
    for (uint32_t left = bytes / sizeof(FbRequestMsg); left > 0; --left) {
        FbRequestMsg dropped;
        uint32_t size = sizeof dropped;
        // The request-queue thread reads this queue too and may have taken what was counted:
        // never wait here, with the send lock held, for a message that will not come.
        int rc = msg_queue_try_receive_message(h->link.queue_id, &size, &dropped);
        if (rc == MSG_QUEUE_EMPTY) return;
        if (rc != 0) {
            VLOG(kLogError, kTagOperation, "Error In receiving the message from queue\n");
            return;
        }
    }
}

void StopFramebufferThread(VncHandle* h) {
    if (!h->link.fb_thread) return;
    h->link.fb_stop = 1;
    oxel_osal_thread_cancel(h->link.fb_thread);
    oxel_osal_thread_join(h->link.fb_thread, nullptr);
    // Forgotten once joined: a second stop (another -540, or close) has nothing to join.
    h->link.fb_thread = 0;
    bool close_h264;
    {
        SendLock lock(h);
        close_h264 = lock->client_h264 && h->fb.h264_open;
        h->fb.h264_open = 0;
    }
    if (close_h264) Notify(h, VDSRV_EVENT_H264_CLOSE, 0, nullptr);
    Notify(h, VDSRV_EVENT_FB_THREAD_STOPPED, 0, nullptr);
}

void* FramebufferThread(void* arg) {
    auto* h = static_cast<VncHandle*>(arg);
    VncDisplayConfig config = h->config.display_config;
    Notify(h, VDSRV_EVENT_FB_THREAD_STARTED, sizeof config, &config);
    while (!Stopping(h)) {
        // The request-done event is set and never cleared again here: a clear right after
        // the set can drop the set the request-queue thread is waking up for, and both
        // threads would then wait for each other for good.
        if (oxel_osal_event_set_with_flag(h->link.request_done_event, 1) != 0)
            VLOG(kLogError, kTagOperation, "Error In Setting the FB request wait event\n");
        uint32_t rc =
            oxel_osal_event_waitset_with_flag(h->link.request_event, OXEL_OSAL_WAIT_FOREVER, 1);
        if (rc == OXEL_OSAL_ERROR_CANCELLED || Stopping(h)) break;
        if (rc != 0) {
            VLOG(kLogError, kTagOperation, "Error In Waiting For FB request\n");
            sleep(kFailedWaitPauseSeconds);
            continue;
        }
        if (h->link.request_first) usleep(kFirstRequestPause);
        FbRequestMsg req;
        {
            SendLock lock(h);
            req = lock->current_request;
        }
        if (req.desktop_size_needed) {
            if (!SendDesktopSize(h, req)) break;
            continue;
        }
        FollowClientFormat(h, req);
        if (!ProduceUpdate(h, req)) break;
    }
    rle_destroy(h->fb.rle);
    h->fb.rle = nullptr;
    VLOG(kLogEntryExit, kTagOperation, "--Exiting vdsrv_rfb_fb_req_handler_func\n");
    return nullptr;
}

void* RequestQueueThread(void* arg) {
    auto* h = static_cast<VncHandle*>(arg);
    VLOG(kLogEntryExit, kTagOperation, "++Entered vdsrv_rfb_req_fb_buffering_func \n");
    while (!h->link.request_stop) {
        uint32_t bytes = 0;
        if (msg_queue_get_num_of_messages(h->link.queue_id, &bytes) != 0) {
            VLOG(kLogError, kTagOperation, "Error In getting number of messages in the queue\n");
            break;
        }
        FbRequestMsg newest;
        uint32_t size = sizeof newest;
        if (msg_queue_receive_message(h->link.queue_id, &size, &newest) != 0) {
            VLOG(kLogError, kTagOperation, "Error In receiving the message from queue\n");
            break;
        }
        // Requests that piled up behind the first collapse into the newest.
        for (uint32_t left = bytes / sizeof(FbRequestMsg); left > 1; --left) {
            size = sizeof newest;
            if (msg_queue_receive_message(h->link.queue_id, &size, &newest) != 0) break;
        }
        {
            SendLock lock(h);
            lock->current_request = newest;
            lock->request_incremental = newest.incremental;
        }
        if (oxel_osal_event_set_with_flag(h->link.request_event, 1) != 0)
            VLOG(kLogError, kTagOperation, "Error In Setting the osal event\n");
        if (oxel_osal_event_waitset_with_flag(h->link.request_done_event, OXEL_OSAL_WAIT_FOREVER,
                                              1) != 0) {
            VLOG(kLogError, kTagOperation, "Error In Waiting For FB request sent event\n");
            break;
        }
    }
    VLOG(kLogEntryExit, kTagOperation, "Exited vdsrv_rfb_req_fb_buffering_func thread\n");
    return nullptr;
}

}  // namespace vdsrv

extern "C" void* vdsrv_rfb_req_fb_buffering_func(VncHandle* h) {
    return vdsrv::RequestQueueThread(h);
}

extern "C" void* vdsrv_rfb_fb_req_handler_func(VncHandle* h) {
    return vdsrv::FramebufferThread(h);
}
