// Block memory allocator: a first-fit list of blocks inside a caller's buffer,
// each block preceded by an 8-byte header, ending with an end marker.
#include "mmem.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

struct MMemBlockHeader {
    int32_t size;  // usable bytes after the header; -1 marks the end
    int32_t used;  // 0 free, 1 allocated
};

constexpr int kHeader = static_cast<int>(sizeof(MMemBlockHeader));
constexpr int32_t kEnd = -1;
// Spare bytes beyond which an allocation or in-place growth splits a block,
// and beyond which shrinking cuts the tail off.
constexpr int kSplitSpare = 31;
constexpr int kShrinkSpare = 32;

MMemBlockHeader* Next(MMemBlockHeader* b) {
    return reinterpret_cast<MMemBlockHeader*>(reinterpret_cast<uint8_t*>(b) + kHeader + b->size);
}

void* Data(MMemBlockHeader* b) {
    return reinterpret_cast<uint8_t*>(b) + kHeader;
}

bool IsEnd(const MMemBlockHeader* b) {
    return b->size == kEnd;
}

// Rounds a requested size up to a multiple of 4; false for sizes of 0 or
// below and for sizes that overflow when rounded.
bool RoundSize(int size, int* rounded) {
    if (size <= 0 || size > INT32_MAX - 3) return false;
    *rounded = (size + 3) & ~3;
    return true;
}

// Finds the block whose data is `ptr`, and its predecessor (null for the first).
MMemBlockHeader* FindBlock(void* heap, void* ptr, MMemBlockHeader** prev) {
    MMemBlockHeader* before = nullptr;
    for (auto* b = static_cast<MMemBlockHeader*>(heap); !IsEnd(b); b = Next(b)) {
        if (Data(b) == ptr) {
            if (prev) *prev = before;
            return b;
        }
        before = b;
    }
    return nullptr;
}

// Gives the bytes of `b` beyond `n` to a new free block when more than
// `spare` of them would remain after its header.
void SplitTail(MMemBlockHeader* b, int n, int spare) {
    int rest = b->size - n - kHeader;
    if (rest > spare) {
        auto* tail = reinterpret_cast<MMemBlockHeader*>(static_cast<uint8_t*>(Data(b)) + n);
        tail->size = rest;
        tail->used = 0;
        b->size = n;
    }
}

// Absorbs the following block when it is free and not the end marker.
void AbsorbNextIfFree(MMemBlockHeader* b) {
    MMemBlockHeader* next = Next(b);
    if (!IsEnd(next) && next->used == 0) b->size += kHeader + next->size;
}

}  // namespace

extern "C" {

void* MMemSet(void* dst, int value, int count) {
    if (count > 0) memset(dst, value, static_cast<size_t>(count));
    return dst;
}

void* MMemCpy(void* dst, const void* src, int count) {
    if (count > 0) memcpy(dst, src, static_cast<size_t>(count));
    return dst;
}

void* MMemMove(void* dst, const void* src, int count) {
    if (count > 0) memmove(dst, src, static_cast<size_t>(count));
    return dst;
}

int MMemCmp(const void* a, const void* b, int count) {
    if (count <= 0) return 0;
    return memcmp(a, b, static_cast<size_t>(count));
}

void* MMemMgrCreate(void* buffer, int size) {
    if (buffer == nullptr || size <= 0) return nullptr;
    uintptr_t start = reinterpret_cast<uintptr_t>(buffer);
    uintptr_t p = (start + 3) & ~static_cast<uintptr_t>(3);
    uintptr_t end = start + static_cast<uintptr_t>(size);
    if (end <= p) return nullptr;
    uintptr_t total = (end - p) & ~static_cast<uintptr_t>(3);
    if (total <= 2 * static_cast<uintptr_t>(kHeader)) return nullptr;
    auto* first = reinterpret_cast<MMemBlockHeader*>(p);
    first->size = static_cast<int32_t>(total - 2 * kHeader);
    first->used = 0;
    auto* marker = reinterpret_cast<MMemBlockHeader*>(p + total - kHeader);
    marker->size = kEnd;
    marker->used = 0;
    return first;
}

void MMemMgrDestroy(void*) {}

void* MMemAllocStatic(void* heap, int size) {
    int n;
    if (heap == nullptr || !RoundSize(size, &n)) return nullptr;
    for (auto* b = static_cast<MMemBlockHeader*>(heap); !IsEnd(b); b = Next(b)) {
        if (b->used == 0 && b->size >= n) {
            SplitTail(b, n, kSplitSpare);
            b->used = 1;
            return Data(b);
        }
    }
    return nullptr;
}

void MMemFreeStatic(void* heap, void* ptr) {
    if (heap == nullptr || ptr == nullptr) return;
    MMemBlockHeader* prev = nullptr;
    MMemBlockHeader* b = FindBlock(heap, ptr, &prev);
    if (b == nullptr) return;
    b->used = 0;
    AbsorbNextIfFree(b);
    if (prev != nullptr && prev->used == 0) prev->size += kHeader + b->size;
}

void* MMemReallocStatic(void* heap, void* ptr, int size) {
    int n;
    if (heap == nullptr || !RoundSize(size, &n)) return nullptr;
    if (ptr == nullptr) return MMemAllocStatic(heap, size);
    MMemBlockHeader* b = FindBlock(heap, ptr, nullptr);
    if (b == nullptr) return nullptr;
    if (b->size >= n) {
        if (b->size - n - kHeader > kShrinkSpare) {
            SplitTail(b, n, kShrinkSpare);
            AbsorbNextIfFree(Next(b));
        }
        return ptr;
    }
    MMemBlockHeader* next = Next(b);
    if (!IsEnd(next) && next->used == 0 && b->size + next->size >= n) {
        b->size += kHeader + next->size;
        SplitTail(b, n, kSplitSpare);
        return ptr;
    }
    void* moved = MMemAllocStatic(heap, n);
    if (moved == nullptr) return nullptr;
    memcpy(moved, ptr, static_cast<size_t>(b->size));
    MMemFreeStatic(heap, ptr);
    return moved;
}

void* MMemAlloc(void* heap, int size) {
    if (heap == nullptr) return malloc(static_cast<size_t>(size));
    return MMemAllocStatic(heap, size);
}

void MMemFree(void* heap, void* ptr) {
    if (heap == nullptr) {
        free(ptr);
        return;
    }
    MMemFreeStatic(heap, ptr);
}

void* MMemRealloc(void* heap, void* ptr, int size) {
    if (heap == nullptr) return realloc(ptr, static_cast<size_t>(size));
    return MMemReallocStatic(heap, ptr, size);
}

int GetMaxAllocMemSize(void* heap) {
    if (heap == nullptr) return 2;
    int largest = 0;
    for (auto* b = static_cast<MMemBlockHeader*>(heap); !IsEnd(b); b = Next(b)) {
        if (b->used == 0 && b->size > largest) largest = b->size;
    }
    return largest;
}

}  // extern "C"
