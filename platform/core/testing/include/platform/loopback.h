// Test hook: loopback ports for tests and benchmarks that serve over TCP. Tests run side by
// side (ctest -j), so each takes a port the kernel picks instead of a fixed one.
#pragma once

#include <cstdint>

namespace platform {

// A TCP socket (close-on-exec) bound to 127.0.0.1 on a port the kernel picked and listening
// with `backlog`; stores the port in *port. Returns the descriptor, which the caller closes, or
// -1 when the socket could not be made.
int ListenOnLoopback(int backlog, uint16_t* port);

// A port that was free on 127.0.0.1 a moment ago (bound to 0, read back and released), for a
// server that binds by itself (another process, the code under test). Another process may take
// it before that bind: a caller that can tell a failed bind tries again with a new one.
uint16_t FreePort();

}  // namespace platform
