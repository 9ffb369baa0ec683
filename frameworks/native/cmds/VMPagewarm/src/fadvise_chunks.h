// Page-cache advice in bounded pieces, and the resident-run scan that turns
// a residency vector into WILLNEED requests.
#pragma once

#include <stdint.h>
#include <sys/types.h>

namespace preload {

// The advice call, replaceable in tests: same contract as posix_fadvise.
using AdviseFn = int (*)(int fd, off_t off, off_t len, int advice);

// Advises [off, off + len) in 512 KiB pieces; the OR of the results.
int AdviseInPieces(AdviseFn advise, int fd, off_t off, off_t len, int advice);

// Advises POSIX_FADV_WILLNEED over every run of resident pages of `vec`
// (`pages` entries, bit 0 = resident, followed by a zero entry). Runs of at
// most 128 pages go in one call, longer ones in 512 KiB pieces. Returns the
// bytes advised.
int64_t AdviseResidentRuns(AdviseFn advise, int fd, const unsigned char* vec, int pages);

}  // namespace preload
