// Splits page-cache advice into bounded calls. AdviseInPieces walks a range in
// settings::kAdviceChunk steps and ORs the results, AdviseRun picks one call or pieces by run
// length, and AdviseResidentRuns scans a residency vector and hands each run of resident pages to
// AdviseRun. The C entry points route through the same splitting with the real posix_fadvise.
#define LOG_TAG "ANDR-PAGEWARM_PB"

#include "fadvise_chunks.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>

#include <algorithm>

#include <log/log.h>

#include "preload/preload.h"
#include "settings.h"

namespace preload {
namespace {

constexpr int kSingleCallPages = 128;

void AdviseRun(AdviseFn advise, int fd, off_t off, off_t len) {
    int rc;
    // A run of kSingleCallPages pages or fewer goes in one call; longer runs are split.
    if (len / settings::kPageSize <= kSingleCallPages) {
        rc = advise(fd, off, len, POSIX_FADV_WILLNEED);
    } else {
        rc = AdviseInPieces(advise, fd, off, len, POSIX_FADV_WILLNEED);
    }
    if (rc != 0) ALOGE("posix_fadvise failed: %s", strerror(errno));
}

}  // namespace

int AdviseInPieces(AdviseFn advise, int fd, off_t off, off_t len, int advice) {
    int result = 0;
    // A zero or negative length makes no call and returns 0. For example, 1.25 MiB with 512 KiB
    // pieces makes three calls: 512 KiB, 512 KiB, then 256 KiB.
    while (len > 0) {
        off_t piece = std::min<off_t>(len, settings::kAdviceChunk);
        // OR-ing keeps the result nonzero if any piece failed, but not which one.
        result |= advise(fd, off, piece, advice);
        off += piece;
        len -= piece;
    }
    return result;
}

int64_t AdviseResidentRuns(AdviseFn advise, int fd, const unsigned char* vec, int pages) {
    auto resident = [vec](int i) { return (vec[i] & 1) != 0; };
    int p = 0;
    int q = 0;
    int advised_pages = 0;
    int64_t advised_bytes = 0;
    // The loop runs to j == pages so the trailing zero entry ends a last open run. With vec
    // {0,1,1,0} and pages 3, p becomes 1 and q 2, then j 3 advises pages 1..2.
    for (int j = 0; j <= pages; ++j) {
        if (resident(j)) {
            if (!resident(p)) p = j;
        } else {
            // p resident and q (the previous index) resident means a run p..q has just ended.
            if (resident(p) && resident(q)) {
                // Caps the run so no more than `pages` pages are advised in total.
                int run = std::min(q - p + 1, pages - advised_pages);
                off_t off = static_cast<off_t>(p) * settings::kPageSize;
                off_t len = static_cast<off_t>(run) * settings::kPageSize;
                AdviseRun(advise, fd, off, len);
                advised_pages += run;
                advised_bytes += len;
                if (advised_pages == pages) break;
            }
            p = j;
        }
        q = j;
    }
    return advised_bytes;
}

}  // namespace preload

namespace {
int SystemAdvise(int fd, off_t off, off_t len, int advice) {
    return posix_fadvise(fd, off, len, advice);
}
}  // namespace

extern "C" {

int pre_posix_fadvise(int fd, off_t off, off_t len, int advice) {
    return preload::AdviseInPieces(SystemAdvise, fd, off, len, advice);
}

int my_posix_fadvise(_file_details, int fd, off_t off, off_t len, int advice) {
    // The record argument is not used; the call matches pre_posix_fadvise.
    return preload::AdviseInPieces(SystemAdvise, fd, off, len, advice);
}

}  // extern "C"
