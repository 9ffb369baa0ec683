// The calibration record: layout, a new record's contents, allocation limits and release.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "record.h"
#include "rigcal/lmtc.h"

namespace {

// Sets the fields the allocator and layout tests read; the square size is fixed at 25.
_allConfigureParameters configuration(int cols, int rows, int boards) {
    _allConfigureParameters config{};
    config.passNum = 1;
    config.cornerCols = cols;
    config.cornerRows = rows;
    config.boardNum = boards;
    config.squareSize = 25.0;
    return config;
}

TEST(Record, FieldsLieInTheirPublishedOrder) {
    // Offsets are counted in pointer sizes, so the same checks hold for 32-bit and 64-bit builds.
    const size_t pointer = sizeof(void*);
    EXPECT_EQ(offsetof(_allConfigureParameters, passNum), 3 * pointer);
    // boardNum lies 12 bytes past passNum, right after the three leading pointer-sized fields.
    EXPECT_EQ(offsetof(_allConfigureParameters, boardNum), 3 * pointer + 12);
    // squareSize must be double-aligned and at least 16 bytes past the pointers, whatever padding
    // the platform adds.
    EXPECT_EQ(offsetof(_allConfigureParameters, squareSize) % alignof(double), 0u);
    EXPECT_GE(offsetof(_allConfigureParameters, squareSize), 3 * pointer + 16);

    EXPECT_EQ(offsetof(_tagParameters, rvecs0), 1 * pointer);
    EXPECT_EQ(offsetof(_tagParameters, corners0), 6 * pointer);
    EXPECT_EQ(offsetof(_tagParameters, planePoints0), 9 * pointer);
    EXPECT_EQ(offsetof(_tagParameters, gridSizes2), 14 * pointer);
    EXPECT_EQ(offsetof(_tagParameters, cornerRows), 15 * pointer);
    EXPECT_EQ(offsetof(_tagParameters, cornerCols), 15 * pointer + 4);
    EXPECT_EQ(offsetof(_tagParameters, boardNum), 15 * pointer + 8);
    EXPECT_EQ(offsetof(_tagParameters, height2), 15 * pointer + 44);
    // Ten 5-double blocks, then the pair results.
    EXPECT_EQ(offsetof(_tagParameters, distortion2) - offsetof(_tagParameters, intrinsic0),
              9 * 5 * sizeof(double));
    // Six three-double arrays lie between rotation0 and avgReProj0.
    EXPECT_EQ(offsetof(_tagParameters, avgReProj0) - offsetof(_tagParameters, rotation0),
              6 * 3 * sizeof(double));
    EXPECT_EQ(offsetof(_tagParameters, markerFlag) - offsetof(_tagParameters, baselineAlongX0), 8u);

    EXPECT_EQ(offsetof(_stereoImages, right), pointer);
    EXPECT_EQ(offsetof(_stereoImages, cornerRows), 2 * pointer + 4);
}

TEST(Record, NewRecordIsZeroFilledWithTheConfigurationsSizes) {
    const int cols = 9, rows = 6, boards = 4;
    // The pointer starts as a non-null dummy, so the test proves the allocator really wrote it.
    _tagParameters* record = reinterpret_cast<_tagParameters*>(0x1);
    LMTC_TriLocateMemory(configuration(cols, rows, boards), &record);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->cornerCols, cols);
    EXPECT_EQ(record->cornerRows, rows);
    EXPECT_EQ(record->boardNum, boards);
    EXPECT_EQ(record->detected0, 0);
    EXPECT_EQ(record->detected1, 0);
    EXPECT_EQ(record->detected2, 0);
    EXPECT_EQ(record->markerFlag, 0);
    EXPECT_EQ(rigcal::recordBoardCapacity(record), boards);
    // Point capacity is 2*cols*rows*boards; for 9 x 6 x 4 that is 432.
    EXPECT_EQ(rigcal::recordPointCapacity(record), 2 * cols * rows * boards);

    for (int slot = 0; slot < 3; ++slot) {
        SCOPED_TRACE(slot);
        // slotFields gives one view over slot 0, 1 or 2, so the same checks cover all three slots.
        const rigcal::SlotFields f = rigcal::slotFields(record, slot);
        for (int i = 0; i < 3 * boards; ++i) {
            EXPECT_EQ(f.tvecs[i], 0.0);
            EXPECT_EQ(f.rvecs[i], 0.0);
        }
        for (int i = 0; i < 2 * cols * rows * boards; ++i) {
            EXPECT_EQ(f.corners[i].x, 0.0);
            EXPECT_EQ(f.corners[i].y, 0.0);
        }
        // No board has a target-plane array until one is stored.
        for (int i = 0; i < boards; ++i) EXPECT_EQ(f.planePoints[i], nullptr);
        for (int i = 0; i < 2 * boards; ++i) EXPECT_EQ(f.gridSizes[i], 0);
    }
    // Each field gets its own buffer, even though all of them start zeroed.
    EXPECT_NE(record->tvecs0, record->rvecs0);
    EXPECT_NE(record->corners1, record->corners2);
    LMTC_TriReleaseMemory(record);
}

TEST(Record, SlotFieldsNameTheSlotsOwnFields) {
    _tagParameters* record = nullptr;
    LMTC_TriLocateMemory(configuration(9, 6, 4), &record);
    ASSERT_NE(record, nullptr);
    const rigcal::SlotFields one = rigcal::slotFields(record, 1);
    EXPECT_EQ(one.tvecs, record->tvecs1);
    EXPECT_EQ(one.rvecs, record->rvecs1);
    EXPECT_EQ(one.corners, record->corners1);
    EXPECT_EQ(one.planePoints, record->planePoints1);
    EXPECT_EQ(one.gridSizes, record->gridSizes1);
    EXPECT_EQ(&one.detected, &record->detected1);
    EXPECT_EQ(&one.width, &record->width1);
    EXPECT_EQ(&one.height, &record->height1);
    EXPECT_EQ(one.intrinsic, record->intrinsic1);
    EXPECT_EQ(one.distortion, record->distortion1);
    const rigcal::SlotFields two = rigcal::slotFields(record, 2);
    EXPECT_EQ(two.corners, record->corners2);
    EXPECT_EQ(&two.height, &record->height2);
    LMTC_TriReleaseMemory(record);
}

TEST(Record, SizesThatCannotBeAllocatedLeaveThePointerNull) {
    // These cannot be allocated: 100000 x 100000 is too many corners, and a negative board count
    // or column count is refused. Each must leave the pointer null, not at its dummy value.
    for (const _allConfigureParameters& config :
         {configuration(100000, 100000, 4), configuration(9, 6, -1), configuration(-9, 6, 4)}) {
        _tagParameters* record = reinterpret_cast<_tagParameters*>(0x1);
        LMTC_TriLocateMemory(config, &record);
        EXPECT_EQ(record, nullptr)
            << config.cornerCols << "x" << config.cornerRows << "x" << config.boardNum;
    }
    // Neither a null place to store the record nor releasing a null record may crash.
    LMTC_TriLocateMemory(configuration(9, 6, 4), nullptr);  // no place to store: nothing made
    LMTC_TriReleaseMemory(nullptr);
}

// Target-plane arrays still held at release time are freed with the record (ASan checks).
TEST(Record, ReleaseFreesTheTargetPlanesLeftInTheRecord) {
    _tagParameters* record = nullptr;
    LMTC_TriLocateMemory(configuration(9, 6, 4), &record);
    ASSERT_NE(record, nullptr);
    for (int slot = 0; slot < 3; ++slot)
        for (int board = 0; board < 4; ++board) {
            // Each slot and board gets a 108-double array. Writing index 107 touches its last
            // element, so an array that is too short shows up under AddressSanitizer.
            double* plane = rigcal::replaceTargetPlane(record, slot, board, 108);
            ASSERT_NE(plane, nullptr);
            plane[107] = 1.0;
        }
    // Replacing frees the earlier array.
    ASSERT_NE(rigcal::replaceTargetPlane(record, 1, 2, 10), nullptr);
    // Frees slot 0's arrays and nulls their pointers. Slot 1's stay, and the record release must
    // free them.
    rigcal::releaseTargetPlanes(record, 0);
    EXPECT_EQ(record->planePoints0[3], nullptr);
    EXPECT_NE(record->planePoints1[3], nullptr);
    LMTC_TriReleaseMemory(record);
}

TEST(Version, PrintsTheVersionLineThenTheDateLine) {
    ::testing::internal::CaptureStdout();
    // The return value is the length of the second printed line, newline included, not of the
    // whole output.
    const int result = LMTC_GetVersion();
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string first = "Lumetra_Tessaline_1.0.120215111.1080 \n";
    ASSERT_EQ(out.substr(0, first.size()), first);
    const std::string second = out.substr(first.size());
    // rfind with position 0 is a starts-with test: only the line's fixed prefix is checked, not
    // its full text.
    EXPECT_EQ(second.rfind("04/17/2019 ", 0), 0u) << second;
    EXPECT_EQ(second.back(), '\n');
    // The second line's only newline is its last character, so exactly two lines are printed.
    EXPECT_EQ(second.find('\n'), second.size() - 1);
    EXPECT_EQ(result, static_cast<int>(second.size()));
}

}  // namespace
