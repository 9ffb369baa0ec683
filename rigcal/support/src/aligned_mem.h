// Allocation through an MMem handle with the alignment of any object (mutexes
// included): a block heap only guarantees 4 bytes.
#pragma once

namespace mcv {

// Like mcvMemAlloc(mem, size), aligned for any type; release with AlignedFree.
void* AlignedAlloc(void* mem, int size);
void AlignedFree(void* mem, void* ptr);

}  // namespace mcv
