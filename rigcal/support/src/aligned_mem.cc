#include "aligned_mem.h"

#include <limits.h>
#include <stddef.h>
#include <stdint.h>

#include "mcv_parallel.h"

namespace mcv {

namespace {
constexpr uintptr_t kAlign = alignof(max_align_t);
// Room for the worst-case shift and for the raw pointer kept before the block.
constexpr int kExtra = static_cast<int>(kAlign + sizeof(void*));
}  // namespace

void* AlignedAlloc(void* mem, int size) {
    if (size < 0 || size > INT_MAX - kExtra) return nullptr;
    auto* raw = static_cast<uint8_t*>(mcvMemAlloc(mem, size + kExtra));
    if (raw == nullptr) return nullptr;
    uintptr_t aligned =
        (reinterpret_cast<uintptr_t>(raw) + sizeof(void*) + kAlign - 1) & ~(kAlign - 1);
    reinterpret_cast<void**>(aligned)[-1] = raw;
    return reinterpret_cast<void*>(aligned);
}

void AlignedFree(void* mem, void* ptr) {
    if (ptr != nullptr) mcvMemFree(mem, static_cast<void**>(ptr)[-1]);
}

}  // namespace mcv
