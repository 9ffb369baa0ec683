#include "parser_watch.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

// glibc's own allocator entry points, which the ones below pass on to.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* block, size_t size);
extern "C" void __libc_free(void* block);

namespace {

long live_blocks = 0;
bool place_next_copy = false;
char* placed_copy = nullptr;  // the copy at the page end, until it is freed

// One region for every placed copy (ixml holds one at a time), mapped once: a mapping per
// parse would cost more than the parse.
char* RegionEnd() {
    static char* end = [] {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t usable = (mlcert_test::kWatchedTextBytes + 1 + page - 1) / page * page;
        void* base = mmap(nullptr, usable + page, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED || mprotect(static_cast<char*>(base) + usable, page, PROT_NONE)) {
            perror("parser_watch: guard page");
            abort();
        }
        return static_cast<char*>(base) + usable;
    }();
    return end;
}

}  // namespace

namespace mlcert_test {

void PlaceNextCopyAtPageEnd() {
    place_next_copy = true;
}

long LiveHeapBlocks() {
    return live_blocks;
}

}  // namespace mlcert_test

// The build hides symbols by default; these must be seen by ixml, in place of the C library's.
#define VISIBLE __attribute__((visibility("default")))

extern "C" {

VISIBLE char* strdup(const char* text) {
    size_t size = strlen(text) + 1;
    char* copy;
    if (place_next_copy) {
        place_next_copy = false;
        if (size > mlcert_test::kWatchedTextBytes + 1) {
            fprintf(stderr, "parser_watch: a text of %zu bytes is beyond the watched size\n", size);
            abort();
        }
        copy = placed_copy = RegionEnd() - size;
    } else {
        copy = static_cast<char*>(malloc(size));
        if (copy == nullptr) return nullptr;
    }
    return static_cast<char*>(memcpy(copy, text, size));
}

VISIBLE void* malloc(size_t size) {
    void* block = __libc_malloc(size);
    if (block != nullptr) ++live_blocks;
    return block;
}

VISIBLE void* calloc(size_t count, size_t size) {
    void* block = __libc_calloc(count, size);
    if (block != nullptr) ++live_blocks;
    return block;
}

VISIBLE void* realloc(void* block, size_t size) {
    void* moved = __libc_realloc(block, size);
    if (block == nullptr && moved != nullptr) ++live_blocks;
    if (block != nullptr && size == 0) --live_blocks;
    return moved;
}

VISIBLE void free(void* block) {
    if (block == nullptr) return;
    if (block == placed_copy) {
        placed_copy = nullptr;
        return;
    }
    --live_blocks;
    __libc_free(block);
}

}  // extern "C"
