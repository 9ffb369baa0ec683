/*
 * Picks, for each framebuffer update request, the size to send and whether a DesktopSize rectangle
 * is needed, using a ScalingState kept across requests. SetSend writes the send and previous sizes
 * together, so the next request is compared with the last decision, fitted size included. A fit to
 * the client display, when made, overrides the size and sets the flag.
 */
#include "scaling.h"

namespace vdsrv {

// With a server of 800x400 (ratio 2), a client of 1024x768 gives 1024x512, bound by width; a
// client of 1280x600 gives 1200x600, because 640 exceeds 600.
bool FitAspectRatio(uint16_t server_width, uint16_t server_height, uint32_t p, uint32_t q,
                    uint32_t* width, uint32_t* height) {
    if (server_height == 0) return false;
    double ratio = static_cast<double>(server_width) / server_height;
    uint32_t h = static_cast<uint32_t>(p / ratio);
    if (q < h) {
        *width = static_cast<uint32_t>(ratio * q);
        *height = q;
    } else {
        *width = p;
        *height = h;
    }
    return true;
}

namespace {

void SetSend(ScalingState* s, uint32_t w, uint32_t h) {
    s->send_width = s->previous_width = static_cast<uint16_t>(w);
    s->send_height = s->previous_height = static_cast<uint16_t>(h);
}

// The client display is known and differs from the request: fit the aspect ratio.
// Returns 0 with *fitted set when a fit was made, 2 when nothing is to fit, 1 on failure.
uint32_t FitToClient(const ScalingInput& in, uint32_t* w, uint32_t* h) {
    if (in.client_width == 0 || in.client_height == 0) return 2;
    if (in.width == in.client_width && in.height == in.client_height) return 2;
    if (!FitAspectRatio(in.server_width, in.server_height, in.client_width, in.client_height, w, h))
        return 1;
    return 0;
}

}  // namespace

uint32_t DecideScaling(const ScalingInput& in, ScalingState* s) {
    uint32_t w, h, fit;
    if (in.width == s->previous_width && in.height == s->previous_height) {
        s->desktop_size_needed = 0;
        SetSend(s, in.width, in.height);
        fit = FitToClient(in, &w, &h);
        // Code 2 (nothing to fit) returns 0 with the request size kept; code 1 returns 1.
        if (fit != 0) return fit == 1 ? 1 : 0;
        if (w != in.width || h != in.height) {
            SetSend(s, w, h);
            s->desktop_size_needed = 1;
        }
        return 0;
    }
    const bool client_known = in.client_width != 0 && in.client_height != 0;
    if (client_known && (in.width != in.server_width || in.height != in.server_height)) {
        SetSend(s, in.client_width, in.client_height);
        s->desktop_size_needed = 1;
        return 0;
    }
    if (s->previous_width == in.server_width && s->previous_height == in.server_height) {
        s->desktop_size_needed = 0;
    } else if (in.client_width == 0 && in.client_height == 0) {
        s->desktop_size_needed = 0;
    } else if (in.client_width == in.server_width && in.client_height == in.server_height) {
        if (in.first_request_seen || (in.client_fb_configuration & 4))
            s->desktop_size_needed = 0;
        else
            s->desktop_size_needed = 1;
    }
    // Growth in both dimensions past a known previous size always asks for a DesktopSize.
    if (s->previous_width && s->previous_height && s->previous_width < in.width &&
        s->previous_height < in.height)
        s->desktop_size_needed = 1;
    SetSend(s, in.width, in.height);
    fit = FitToClient(in, &w, &h);
    if (fit != 0) return fit == 1 ? 1 : 0;
    SetSend(s, w, h);
    s->desktop_size_needed = 1;
    return 0;
}

}  // namespace vdsrv
