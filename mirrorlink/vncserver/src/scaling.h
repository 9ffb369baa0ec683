// The scaling decision run on every framebuffer update request: which size the next update
// has and whether it must start with a DesktopSize rectangle. Pure, so tables test it.
#pragma once

#include <cstdint>

namespace vdsrv {

struct ScalingInput {
    uint16_t width, height;                // as requested
    uint16_t client_width, client_height;  // the client display's pixels (0: unknown)
    uint16_t server_width, server_height;  // announced in ServerInit
    bool first_request_seen;
    uint16_t client_fb_configuration;  // bit 2: the client scales up itself
};

struct ScalingState {
    uint16_t previous_width, previous_height;
    uint16_t send_width, send_height;
    int32_t desktop_size_needed;
};

// Fits the server's aspect ratio into the client display (p x q). False for a zero
// server height.
bool FitAspectRatio(uint16_t server_width, uint16_t server_height, uint32_t p, uint32_t q,
                    uint32_t* width, uint32_t* height);

// Updates state for a new request; returns 0, or 1 when the aspect fit fails.
uint32_t DecideScaling(const ScalingInput& in, ScalingState* state);

}  // namespace vdsrv
