// Block heap: the worked examples, the edge rules, and a randomized run
// against a model with a heap-walk invariant after every step.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <map>
#include <random>
#include <vector>

#include "mmem.h"

namespace {

// The 8-byte header the heap keeps just before each block's data: data size and a used flag.
struct Header {
    int32_t size;
    int32_t used;
};

const Header* At(const void* p) {
    return static_cast<const Header*>(p);
}
const Header* HeaderOf(const void* data) {
    return reinterpret_cast<const Header*>(static_cast<const uint8_t*>(data) - 8);
}

// Walks the heap: every block lies inside the buffer, no two free blocks are
// neighbours, and the walk ends on the marker at the buffer's end. Returns
// the blocks in order.
std::vector<Header> Walk(void* heap, const uint8_t* buffer_end) {
    std::vector<Header> blocks;
    auto* p = static_cast<const uint8_t*>(heap);
    bool prev_free = false;
    for (;;) {
        const Header* h = At(p);
        // Each header must fit inside the buffer.
        EXPECT_LE(p + 8, buffer_end);
        // A size of -1 marks the end of the heap.
        if (h->size == -1) {
            EXPECT_EQ(h->used, 0);
            break;
        }
        EXPECT_GE(h->size, 0);
        EXPECT_EQ(h->size % 4, 0);
        EXPECT_TRUE(h->used == 0 || h->used == 1);
        EXPECT_FALSE(prev_free && h->used == 0) << "two free blocks side by side";
        prev_free = h->used == 0;
        blocks.push_back(*h);
        // The next header follows this block's 8-byte header and its data.
        p += 8 + h->size;
    }
    // The marker takes 8 bytes, and rounding may lose up to 3 more at the end.
    EXPECT_LE(buffer_end - p, 8 + 3) << "end marker not at the buffer's end";
    return blocks;
}

struct HeapFixture : ::testing::Test {
    alignas(8) uint8_t buffer[1000 + 8];
    // buffer is 8-aligned, so base is 2 past a multiple of 4 and the heap must round up.
    uint8_t* base = buffer + 2;  // an address ending in 2, as in the examples
    void* heap = nullptr;
    void SetUp() override { heap = MMemMgrCreate(base, 1000); }
};

TEST_F(HeapFixture, CreateRoundsAddressAndLength) {
    // Rounding the start up by 2 leaves 998 bytes, rounded down to 996; 996 minus one 8-byte
    // header and the 8-byte marker leaves 980.
    ASSERT_EQ(reinterpret_cast<uintptr_t>(heap), reinterpret_cast<uintptr_t>(base) + 2);
    // T = 996 usable bytes: one free block of 980 and the end marker at T - 8.
    EXPECT_EQ(At(heap)->size, 980);
    EXPECT_EQ(At(heap)->used, 0);
    const Header* marker = At(static_cast<uint8_t*>(heap) + 996 - 8);
    EXPECT_EQ(marker->size, -1);
    EXPECT_EQ(marker->used, 0);
    EXPECT_EQ(GetMaxAllocMemSize(heap), 980);
}

TEST(MMemCreate, TooSmallOrNullGivesNull) {
    alignas(4) uint8_t small[20];
    // 16 bytes hold only two headers; 20 bytes leave a 4-byte block.
    EXPECT_EQ(MMemMgrCreate(small, 16), nullptr);
    EXPECT_EQ(MMemMgrCreate(small, 19), nullptr) << "19 bytes round down to 16";
    void* h = MMemMgrCreate(small, 20);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetMaxAllocMemSize(h), 4);
    EXPECT_EQ(MMemMgrCreate(nullptr, 1000), nullptr);
    EXPECT_EQ(MMemMgrCreate(small, -5), nullptr);
}

TEST_F(HeapFixture, OneByteTakesFourAndSplits) {
    void* p = MMemAllocStatic(heap, 1);
    ASSERT_NE(p, nullptr);
    // A 1-byte request rounds up to 4; the remaining free block is 980 - 4 - 8 = 968.
    EXPECT_EQ(HeaderOf(p)->size, 4);
    EXPECT_EQ(HeaderOf(p)->used, 1);
    EXPECT_EQ(GetMaxAllocMemSize(heap), 968);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4, 0u);
}

TEST_F(HeapFixture, SplitNeedsMoreThan31SpareBytes) {
    // From the 980-byte block, 940 bytes leave 980 - 940 - 8 = 32 spare: split.
    void* a = MMemAllocStatic(heap, 940);
    EXPECT_EQ(HeaderOf(a)->size, 940);
    EXPECT_EQ(GetMaxAllocMemSize(heap), 32);
    MMemFreeStatic(heap, a);
    // 941 rounds to 944 and leaves 28 spare (block sizes are multiples of 4,
    // so 28 is the largest count below 32): the caller gets the whole block.
    void* b = MMemAllocStatic(heap, 941);
    // With too few spare bytes the allocation is not split, so the block keeps its full 980.
    EXPECT_EQ(HeaderOf(b)->size, 980);
    EXPECT_EQ(GetMaxAllocMemSize(heap), 0);
    MMemFreeStatic(heap, b);
}

TEST_F(HeapFixture, FreeMergesNeighbours) {
    void* a = MMemAllocStatic(heap, 100);
    void* b = MMemAllocStatic(heap, 100);
    void* c = MMemAllocStatic(heap, 100);
    ASSERT_TRUE(a && b && c);
    MMemFreeStatic(heap, b);
    // Freeing a merges it with the already free b: 100 + 8 + 100 bytes.
    MMemFreeStatic(heap, a);
    auto blocks = Walk(heap, base + 1000);
    ASSERT_GE(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].used, 0);
    EXPECT_EQ(blocks[0].size, 100 + 8 + 100);
    // Freeing c merges all blocks back into the single 980-byte block.
    MMemFreeStatic(heap, c);
    blocks = Walk(heap, base + 1000);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].size, 980);
}

TEST_F(HeapFixture, ReallocGrowsInPlaceOrMoves) {
    void* a = MMemAllocStatic(heap, 100);
    memset(a, 0x5A, 100);
    // a's neighbour is the free remainder, so the block grows in place and the pointer is kept.
    void* grown = MMemReallocStatic(heap, a, 200);
    EXPECT_EQ(grown, a) << "the free block after the last one is large enough";
    void* b = MMemAllocStatic(heap, 100);
    ASSERT_NE(b, nullptr);
    // b now lies right after the block, so growing to 300 has to move it and copy the data.
    void* moved = MMemReallocStatic(heap, grown, 300);
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, grown) << "the next block is used: the data moves";
    for (int i = 0; i < 100; ++i) ASSERT_EQ(static_cast<uint8_t*>(moved)[i], 0x5A);
    Walk(heap, base + 1000);
}

TEST_F(HeapFixture, ShrinkCutsTailOnlyBeyond32SpareBytes) {
    void* a = MMemAllocStatic(heap, 200);
    void* b = MMemAllocStatic(heap, 100);
    ASSERT_TRUE(a && b);
    // 200 -> 160 leaves 200 - 160 - 8 = 32 spare: kept whole.
    EXPECT_EQ(MMemReallocStatic(heap, a, 160), a);
    EXPECT_EQ(HeaderOf(a)->size, 200);
    // 200 -> 156 leaves 36: the tail becomes a free block.
    EXPECT_EQ(MMemReallocStatic(heap, a, 156), a);
    EXPECT_EQ(HeaderOf(a)->size, 156);
    Walk(heap, base + 1000);
}

TEST_F(HeapFixture, FullHeapAndBadSizes) {
    void* all = MMemAllocStatic(heap, 980);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(GetMaxAllocMemSize(heap), 0);
    EXPECT_EQ(MMemAllocStatic(heap, 4), nullptr);
    MMemFreeStatic(heap, all);
    EXPECT_EQ(MMemAllocStatic(heap, 0), nullptr);
    EXPECT_EQ(MMemAllocStatic(heap, -8), nullptr);
    // Rounding INT32_MAX up to a multiple of 4 overflows int32, so the request is refused.
    EXPECT_EQ(MMemAllocStatic(heap, INT32_MAX), nullptr) << "overflows when rounded";
    EXPECT_EQ(MMemAlloc(heap, -1), nullptr);
    EXPECT_EQ(MMemReallocStatic(heap, nullptr, -4), nullptr);
    EXPECT_EQ(MMemAllocStatic(nullptr, 16), nullptr);
    // A foreign pointer changes nothing.
    uint8_t foreign[16];
    // A pointer outside the heap is ignored, so the free space stays at 980.
    MMemFreeStatic(heap, foreign + 8);
    EXPECT_EQ(GetMaxAllocMemSize(heap), 980);
}

TEST(MMemNullHandle, BehavesLikeTheProcessHeap) {
    void* p = MMemAlloc(nullptr, 0);  // like malloc(0): null or a freeable pointer
    MMemFree(nullptr, p);
    MMemFree(nullptr, nullptr);
    p = MMemAlloc(nullptr, 64);
    ASSERT_NE(p, nullptr);
    memset(p, 1, 64);
    p = MMemRealloc(nullptr, p, 4096);
    ASSERT_NE(p, nullptr);
    // Realloc on the process heap keeps the first 64 bytes.
    EXPECT_EQ(static_cast<uint8_t*>(p)[63], 1);
    MMemFree(nullptr, p);
    EXPECT_EQ(GetMaxAllocMemSize(nullptr), 2);
}

TEST(MMemPrimitives, NegativeLengthsDoNothing) {
    uint8_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8}, b[8] = {};
    // Negative lengths do nothing, and each call still returns its destination.
    EXPECT_EQ(MMemSet(a, 9, -1), a);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(MMemCpy(b, a, -3), b);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(MMemMove(b, a, -3), b);
    EXPECT_EQ(MMemCmp(a, b, -2), 0);
    EXPECT_EQ(MMemSet(b, 7, 8), b);
    EXPECT_EQ(b[7], 7);
    EXPECT_EQ(MMemCpy(b, a, 8), b);
    EXPECT_EQ(MMemCmp(a, b, 8), 0);
    // An overlapping move towards higher addresses copies as memmove does: a[1] gets the old a[0].
    EXPECT_EQ(MMemMove(a + 1, a, 7), a + 1);
    EXPECT_EQ(a[1], 1);
    // b holds 1..8 from the copy above, while a now begins 1, 1, so b compares greater.
    EXPECT_GT(MMemCmp(b, a, 8), 0) << "b[1] = 2 is above a[1] = 1";
}

// Random allocations, frees and reallocs against a model of the live blocks:
// contents survive, blocks never overlap, and the heap walk stays sound.
TEST(MMemRandomized, MatchesModel) {
    std::vector<uint8_t> storage(64 * 1024 + 3);
    // An odd start address forces the heap to round its start.
    uint8_t* buf = storage.data() + 1;
    const int size = 64 * 1024;
    void* heap = MMemMgrCreate(buf, size);
    ASSERT_NE(heap, nullptr);
    std::mt19937 rng(7);
    // Kept sorted by address, so overlap shows as a block starting before the previous one ends.
    std::map<uint8_t*, std::pair<int, uint8_t>> live;  // data -> (asked size, fill byte)
    auto check_contents = [&] {
        uint8_t* prev_end = nullptr;
        for (auto& [p, info] : live) {
            EXPECT_TRUE(prev_end == nullptr || p >= prev_end) << "blocks overlap";
            for (int i = 0; i < info.first; ++i) ASSERT_EQ(p[i], info.second);
            prev_end = p + info.first;
        }
    };
    for (int step = 0; step < 4000; ++step) {
        int op = rng() % 3;
        // Allocate when op is 0 or there is nothing to free or resize.
        if (op == 0 || live.empty()) {
            int n = 1 + rng() % 2000;
            int before = GetMaxAllocMemSize(heap);
            auto* p = static_cast<uint8_t*>(MMemAlloc(heap, n));
            if (p == nullptr) {
                // An allocation may fail only when the largest free block is smaller than the
                // request.
                EXPECT_LT(before, n) << "a block large enough was free";
                continue;
            }
            uint8_t fill = static_cast<uint8_t>(rng());
            memset(p, fill, n);
            live[p] = {n, fill};
        } else {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            if (op == 1) {
                MMemFree(heap, it->first);
                live.erase(it);
            } else {
                int n = 1 + rng() % 3000;
                auto info = it->second;
                auto* q = static_cast<uint8_t*>(MMemRealloc(heap, it->first, n));
                // On failure the old block keeps its model entry, so its contents are still
                // checked later.
                if (q == nullptr) continue;  // old block untouched, checked below
                live.erase(it);
                int keep = n < info.first ? n : info.first;
                for (int i = 0; i < keep; ++i) ASSERT_EQ(q[i], info.second);
                // The whole new size is refilled, so later checks cover all n bytes.
                memset(q, info.second, n);
                live[q] = {n, info.second};
            }
        }
        // After every step the heap walk must hold, and the count of used blocks must equal the
        // number of model entries.
        auto blocks = Walk(heap, buf + size);
        int used = 0;
        for (auto& b : blocks) used += b.used;
        ASSERT_EQ(used, static_cast<int>(live.size()));
        if (step % 50 == 0) check_contents();
    }
    check_contents();
    // After everything is freed the free blocks must merge back into one.
    for (auto& [p, info] : live) MMemFree(heap, p);
    auto blocks = Walk(heap, buf + size);
    ASSERT_EQ(blocks.size(), 1u);
}

}  // namespace
