// Engine-side access to the calibration record: how much room it was made with, the fields of
// one camera slot, and the per-board target-plane arrays it owns.
#pragma once

#include "rigcal/lmtc.h"

namespace rigcal {

enum { kSlotCount = 3 };

// Makes a zeroed record with arrays sized from config's boardNum, cornerCols and cornerRows.
// Null when memory cannot be had or the sizes do not fit; the caller releases it with
// releaseRecord.
_tagParameters* makeRecord(const _allConfigureParameters& config);

// Releases a record made by makeRecord (not null) and every array it holds.
void releaseRecord(_tagParameters* record);

// Boards and image points the record's arrays were made for (boardNum and 2N at creation).
// Steps that take sizes from the record's own fields check them against these.
int recordBoardCapacity(const _tagParameters* record);
int recordPointCapacity(const _tagParameters* record);

// The fields of one camera slot (0, 1 or 2).
struct SlotFields {
    double* tvecs;
    double* rvecs;
    cv::Point_<double>* corners;
    double** planePoints;
    int32_t* gridSizes;
    int32_t& detected;
    int32_t& width;
    int32_t& height;
    double* intrinsic;
    double* distortion;
};
SlotFields slotFields(_tagParameters* record, int slot);

// Allocates a target-plane array of `doubles` values for board `board` of `slot`, releasing
// the one it held. Returns null (the entry then stays null) when memory cannot be had.
double* replaceTargetPlane(_tagParameters* record, int slot, int board, int doubles);

// Releases the target-plane arrays of every board of slots 0 to lastSlot and nulls them.
void releaseTargetPlanes(_tagParameters* record, int lastSlot);

}  // namespace rigcal
