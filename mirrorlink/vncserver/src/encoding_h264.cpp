// H.264 frames: the application's encoder turns the pixels into a frame in a shared (ION)
// buffer, which goes out behind a 28-byte header.
#include "encodings.h"
#include "log.h"
#include "oxel_osal_mem.h"

namespace vdsrv {

namespace {

// The words of the control record that asks the application's encoder for an IDR frame
// (session callback 145), as the encoders of the head units' applications take them. The
// record that opens the encoder carries the frame's width and height instead.
constexpr uint32_t kIdrRecordFirst = 2;
constexpr uint32_t kIdrRecordSecond = 0;

// Runs an application callback without the send mutex.
uint32_t Unlocked(VncHandle* h, const SendLock& lock, uint32_t code, uint32_t length, void* data) {
    return lock.Released([&] { return Notify(h, code, length, data); });
}

}  // namespace

EncodedUpdate EncodeH264(VncHandle* h, const SendLock& lock, const UpdateJob& job) {
    if (!h->fb.h264_open) {
        VLOG(kLogDetail, kTagOperation, "H264 Encode: Open encoder\n");
        uint8_t ok = 1;
        H264ControlRecord open{job.width, job.height, &ok};
        Unlocked(h, lock, VDSRV_EVENT_H264_OPEN, sizeof open, &open);
        if (!ok) {
            VLOG(kLogError, kTagOperation,
                 "H264 Encode: Open encoder failed. Falling back to default encoding\n");
            lock->client_h264 = 0;
            return Outcome(EncodeOutcome::FallBack);
        }
        h->fb.h264_open = 1;
    }
    const bool incremental = h->config.incremental_server && job.incremental;
    if (!incremental) {
        VLOG(kLogDetail, kTagOperation,
             "H264 Encode: NonIncremental req from client. Send IDR frame\n");
        uint8_t ok = 1;
        H264ControlRecord idr{kIdrRecordFirst, kIdrRecordSecond, &ok};
        Unlocked(h, lock, VDSRV_EVENT_H264_IDR, sizeof idr, &idr);
        if (!ok) VLOG(kLogError, kTagOperation, "H264 Encode: Req IDR frame failed\n");
    }
    if (job.fd < 0) {
        VLOG(kLogError, kTagOperation, "H264 Encode: Received invalid data fd\n");
        return Outcome(EncodeOutcome::Retry);
    }
    VLOG(kLogDetail, kTagOperation, "H264 Encode: Frame resolution[%d x %d]\n", job.width,
         job.height);
    int32_t out_fd = -1;
    uint32_t out_length = 0;
    uint8_t ok = 1;
    H264EncodeRequest encode{};
    encode.input_fd = job.fd;
    encode.input = const_cast<uint8_t*>(job.pixels);
    encode.input_size = int32_t(job.width) * job.height * 4;
    encode.output_fd = &out_fd;
    encode.output_length = &out_length;
    encode.success = &ok;
    Unlocked(h, lock, VDSRV_EVENT_H264_ENCODE, sizeof encode, &encode);
    if (!ok) {
        VLOG(kLogError, kTagOperation,
             "H264 Encode: Encode frame failed. Falling back to default encoding\n");
        Unlocked(h, lock, VDSRV_EVENT_H264_CLOSE, 0, nullptr);
        lock->client_h264 = 0;
        h->fb.h264_open = 0;
        h->fb.frames.Clear();
        return Outcome(EncodeOutcome::Retry);
    }
    VLOG(kLogDetail, kTagOperation, "H264 Encode: Encode frame success\n");
    void* frame =
        out_length ? oxel_osal_mem_ion_get_virtual_addr(nullptr, out_length, out_fd) : nullptr;
    if (!frame) {
        // Nothing to send for this frame: the application is asked again.
        VLOG(kLogError, kTagOperation, "H264 Encode: mapping the encoded frame failed\n");
        return Outcome(EncodeOutcome::Retry);
    }
    VLOG(kLogDetail, kTagOperation, "H264 Encode: Sending encoded frame to client\n");
    EncodedUpdate u = Outcome(EncodeOutcome::Rectangles);
    u.encoding = kEncodingH264;
    u.rectangles = 1;
    PutH264Header(&u.body, job.x, job.y, job.width, job.height, out_length,
                  incremental ? kH264FrameContinues : kH264FrameStartsAfresh);
    u.tail = static_cast<const uint8_t*>(frame);
    u.tail_size = out_length;
    // The mapping is released once the frame has gone out (or the update is dropped).
    u.tail_owner = std::shared_ptr<void>(
        frame, [out_length](void* p) { oxel_osal_mem_ion_release_virtual_addr(p, out_length); });
    u.settles_context = true;
    return u;
}

}  // namespace vdsrv
