// Memory API of the image support library.
//
// A handle is either null, meaning the process heap (malloc, free, realloc),
// or a block heap laid out by MMemMgrCreate inside a caller-supplied buffer:
// a first-fit list of blocks, each preceded by an 8-byte header
// {int32 size, int32 used}, ending with the marker {-1, 0}. A block heap has
// no lock: one thread at a time. Blocks are 4-byte aligned.
#pragma once

#include <vendor_export.h>

#ifdef __cplusplus
extern "C" {
#endif

// memset / memcpy / memmove / memcmp over `count` bytes. A negative count
// touches nothing (MMemCmp then returns 0). MMemCpy areas must not overlap.
VENDOR_EXPORT void* MMemSet(void* dst, int value, int count);
VENDOR_EXPORT void* MMemCpy(void* dst, const void* src, int count);
VENDOR_EXPORT void* MMemMove(void* dst, const void* src, int count);
VENDOR_EXPORT int MMemCmp(const void* a, const void* b, int count);

// Lays a block heap out in `buffer` (rounded up to 4-byte alignment) and
// returns its handle, or null when the buffer is null or holds no room for a
// block. The caller keeps and finally releases the buffer; MMemMgrDestroy
// does nothing.
VENDOR_EXPORT void* MMemMgrCreate(void* buffer, int size);
VENDOR_EXPORT void MMemMgrDestroy(void* heap);

// Block heap operations. Sizes are rounded up to a multiple of 4. A size of
// 0 or below, one that overflows when rounded, or a null heap gives null.
// Freeing a pointer that is not a block of the heap changes nothing; a failed
// realloc leaves the old block as it was.
VENDOR_EXPORT void* MMemAllocStatic(void* heap, int size);
VENDOR_EXPORT void MMemFreeStatic(void* heap, void* ptr);
VENDOR_EXPORT void* MMemReallocStatic(void* heap, void* ptr, int size);

// The block heap operations for a non-null handle, malloc / free / realloc
// for a null one (contents not cleared; null when memory runs out).
VENDOR_EXPORT void* MMemAlloc(void* heap, int size);
VENDOR_EXPORT void MMemFree(void* heap, void* ptr);
VENDOR_EXPORT void* MMemRealloc(void* heap, void* ptr, int size);

// Size of the largest free block of the heap (0 when none is free), or 2 for
// a null handle.
VENDOR_EXPORT int GetMaxAllocMemSize(void* heap);

#ifdef __cplusplus
}
#endif
