// Making and releasing the calibration record.
#include "record.h"

#include <mmem.h>

#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

// The record as allocated: the public record first, then the sizes its arrays were made with.
struct RecordBlock {
    // blockOf casts a record pointer back to its block; that works only because the record is the
    // first member and the record came from makeRecord.
    _tagParameters record;
    int32_t boardCapacity;
    int32_t pointCapacity;
};

RecordBlock* blockOf(_tagParameters* record) {
    return reinterpret_cast<RecordBlock*>(record);
}
const RecordBlock* blockOf(const _tagParameters* record) {
    return reinterpret_cast<const RecordBlock*>(record);
}

// Zero-filled heap array of `count` elements of `size` bytes; null when the size does not fit
// the allocator or memory runs out.
void* zeroedArray(int64_t count, size_t size) {
    // The product is taken in 64 bits before the check, so a huge count is rejected rather than
    // wrapping. A zero-byte request still allocates 1 byte, so an array for zero boards is
    // non-null and does not count as a failure.
    const int64_t bytes = count * static_cast<int64_t>(size);
    if (count < 0 || bytes > std::numeric_limits<int>::max()) return nullptr;
    const int length = bytes > 0 ? static_cast<int>(bytes) : 1;
    void* block = MMemAlloc(nullptr, length);
    if (block != nullptr) MMemSet(block, 0, length);
    return block;
}

// The fifteen top-level arrays, in record order.
void** topLevelArrays(_tagParameters* r, int index) {
    // Index must be 0 to 14. The table holds the address of each pointer field, so callers can set
    // or free the fields in a loop; makeRecord sizes them by this order: 0 to 5 poses, 6 to 8
    // corners, 9 to 11 plane tables, 12 to 14 grid sizes.
    void** arrays[15] = {
        reinterpret_cast<void**>(&r->tvecs0),       reinterpret_cast<void**>(&r->rvecs0),
        reinterpret_cast<void**>(&r->tvecs1),       reinterpret_cast<void**>(&r->rvecs1),
        reinterpret_cast<void**>(&r->tvecs2),       reinterpret_cast<void**>(&r->rvecs2),
        reinterpret_cast<void**>(&r->corners0),     reinterpret_cast<void**>(&r->corners1),
        reinterpret_cast<void**>(&r->corners2),     reinterpret_cast<void**>(&r->planePoints0),
        reinterpret_cast<void**>(&r->planePoints1), reinterpret_cast<void**>(&r->planePoints2),
        reinterpret_cast<void**>(&r->gridSizes0),   reinterpret_cast<void**>(&r->gridSizes1),
        reinterpret_cast<void**>(&r->gridSizes2)};
    return arrays[index];
}

}  // namespace

namespace rigcal {

int recordBoardCapacity(const _tagParameters* record) {
    return blockOf(record)->boardCapacity;
}

int recordPointCapacity(const _tagParameters* record) {
    return blockOf(record)->pointCapacity;
}

// Any slot other than 0 or 1 gives slot 2. The references bind to the record's own fields, so
// writes through them land in the record.
SlotFields slotFields(_tagParameters* r, int slot) {
    switch (slot) {
        case 0:
            return {r->tvecs0,    r->rvecs0, r->corners0, r->planePoints0, r->gridSizes0,
                    r->detected0, r->width0, r->height0,  r->intrinsic0,   r->distortion0};
        case 1:
            return {r->tvecs1,    r->rvecs1, r->corners1, r->planePoints1, r->gridSizes1,
                    r->detected1, r->width1, r->height1,  r->intrinsic1,   r->distortion1};
        default:
            return {r->tvecs2,    r->rvecs2, r->corners2, r->planePoints2, r->gridSizes2,
                    r->detected2, r->width2, r->height2,  r->intrinsic2,   r->distortion2};
    }
}

double* replaceTargetPlane(_tagParameters* record, int slot, int board, int doubles) {
    // A reference to the table entry, so the assignment below replaces the stored pointer. The
    // caller keeps board below recordBoardCapacity. On allocation failure the old array is already
    // freed and the entry becomes null.
    double*& entry = slotFields(record, slot).planePoints[board];
    MMemFree(nullptr, entry);
    entry = static_cast<double*>(zeroedArray(doubles, sizeof(double)));
    return entry;
}

void releaseTargetPlanes(_tagParameters* record, int lastSlot) {
    const int boards = recordBoardCapacity(record);
    // Slots past kSlotCount - 1 are never touched. A null plane table, left by a makeRecord that
    // stopped before making it, is skipped.
    for (int slot = 0; slot <= lastSlot && slot < kSlotCount; ++slot) {
        double** planes = slotFields(record, slot).planePoints;
        if (planes == nullptr) continue;
        for (int board = 0; board < boards; ++board) {
            MMemFree(nullptr, planes[board]);
            planes[board] = nullptr;
        }
    }
}

_tagParameters* makeRecord(const _allConfigureParameters& config) {
    // The block is zero-filled, so every array pointer not yet made stays null and the capacities
    // start at 0.
    auto* block = static_cast<RecordBlock*>(zeroedArray(1, sizeof(RecordBlock)));
    if (block == nullptr) return nullptr;
    _tagParameters* r = &block->record;
    r->cornerRows = config.cornerRows;
    r->cornerCols = config.cornerCols;
    r->boardNum = config.boardNum;

    const int64_t boards = config.boardNum;
    // Two values per corner, taken in 64 bits from the first factor on; for example, 9 x 6 corners
    // and 4 boards give 432.
    const int64_t points =
        2 * static_cast<int64_t>(config.cornerCols) * config.cornerRows * config.boardNum;
    const bool sizesFit = boards >= 0 && config.cornerCols >= 0 && config.cornerRows >= 0 &&
                          points <= std::numeric_limits<int32_t>::max();
    // Sizes that do not fit leave both capacities 0 and make the loop below never run, so the
    // record is released and null returned.
    block->boardCapacity = sizesFit ? static_cast<int32_t>(boards) : 0;
    block->pointCapacity = sizesFit ? static_cast<int32_t>(points) : 0;

    bool complete = sizesFit;
    for (int i = 0; i < 15 && complete; ++i) {
        const bool poses = i < 6;
        const bool corners = i >= 6 && i < 9;
        const bool planes = i >= 9 && i < 12;
        // Per board: 3 doubles for each pose array and 2 int32 for grid sizes. The plane arrays
        // hold one pointer per board; the planes themselves come later through replaceTargetPlane.
        void* array = poses     ? zeroedArray(boards * 3, sizeof(double))
                      : corners ? zeroedArray(points, sizeof(cv::Point_<double>))
                      : planes  ? zeroedArray(boards, sizeof(double*))
                                : zeroedArray(boards * 2, sizeof(int32_t));
        *topLevelArrays(r, i) = array;
        // The loop stops at the first failed allocation; its field holds null and later fields
        // stay null.
        complete = array != nullptr;
    }
    if (!complete) {
        releaseRecord(r);
        return nullptr;
    }
    return r;
}

void releaseRecord(_tagParameters* record) {
    // The planes go first because their pointer tables are among the fifteen arrays freed next.
    releaseTargetPlanes(record, kSlotCount - 1);
    for (int i = 0; i < 15; ++i) MMemFree(nullptr, *topLevelArrays(record, i));
    MMemFree(nullptr, blockOf(record));
}

}  // namespace rigcal
