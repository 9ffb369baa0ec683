// Residency study of one candidate with mincore over a read-only mapping.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app_paths.h"
#include "capture_job.h"
#include "settings.h"
#include "trace.h"

namespace preload {

void StudyCandidate(_file_details* candidate) {
    constexpr int64_t kPage = settings::kPageSize;
    int fd = OpenAppPath(candidate->file_name, O_RDONLY);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return;
    }
    // The modification time is kept only as its low 32 bits.
    candidate->file_modify_time = static_cast<int>(static_cast<uint32_t>(st.st_mtime));
    int64_t size = st.st_size;

    ScopedTrace trace("mincore %s", candidate->file_name);
    // Media files smaller than a page are counted as fully read without being mapped.
    if (size < kPage && strstr(candidate->file_name, "/media/") != nullptr) {
        close(fd);
        candidate->file_iop_size = static_cast<int>(size);
        return;
    }
    // Empty files and files over INT_MAX bytes get only file_modify_time.
    if (size <= 0 || size > INT_MAX) {
        close(fd);
        return;
    }
    void* map = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        close(fd);
        return;
    }
    // Pages round up: with 4096-byte pages, a 10000-byte file needs 3. The vector has one spare
    // byte, which is zeroed once the count is taken.
    int64_t pages = (size + kPage - 1) / kPage;
    auto* vec = static_cast<unsigned char*>(calloc(static_cast<size_t>(pages) + 1, 1));
    bool measured = false;
    int64_t resident = 0;
    if (vec != nullptr) {
        ScopedTrace syscall_trace("mincore syscall");
        measured = mincore(map, static_cast<size_t>(size), vec) == 0;
    }
    if (measured) {
        ScopedTrace count_trace("update mincore array");
        // Bit 0 of each mincore byte marks the page as resident. The count is taken before munmap,
        // and vec is read only after a successful call.
        for (int64_t i = 0; i < pages; ++i) resident += vec[i] & 1;
    }
    munmap(map, static_cast<size_t>(size));
    close(fd);
    if (!measured) {
        free(vec);
        return;
    }
    vec[pages] = 0;
    int64_t resident_bytes = resident * kPage;
    // Example: 3 resident pages of 4096 bytes make 12288, which is at least 10000, so the file
    // counts as whole and the vector is dropped.
    if (resident_bytes >= size) {
        free(vec);
        candidate->file_iop_size = static_cast<int>(size);
        return;
    }
    // The vector now belongs to the candidate, and ReleaseCandidates frees it.
    candidate->mincore_array = vec;
    candidate->mincore_len = static_cast<int>(pages);
    candidate->file_iop_size = static_cast<int>(resident_bytes);
}

}  // namespace preload
