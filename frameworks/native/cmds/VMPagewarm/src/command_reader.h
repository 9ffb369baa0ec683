// The per-connection command thread of the control socket.
#pragma once

#include <stddef.h>

namespace preload {

// Reads exactly n bytes: 1 when all arrived, -1 on error, end of file or n < 1.
int readx(int fd, void* buf, int n);

// Thread body: `arg` carries the connection descriptor by value
// ((void*)(intptr_t)fd). Reads one command, closes the connection and
// dispatches. Always returns NULL.
void* cmd_excute(void* arg);

}  // namespace preload
