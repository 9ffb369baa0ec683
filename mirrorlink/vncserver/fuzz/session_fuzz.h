// Runs one whole session on client bytes: the bytes go to the server over a socket pair
// (after a valid handshake unless the first byte is odd), then the client side shuts its
// sending half down and reads everything the server sends until the session is closed.
// Shared by the randomized test and the libFuzzer target.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vdsrv_fuzz {

void RunSessionOnBytes(const uint8_t* data, size_t size);

}  // namespace vdsrv_fuzz
