// Canonical orientation, target order and the whole-target regrowth of the boards.
#include "detection/whole_target.h"

#include <algorithm>
#include <vector>

#include "detection/toolbox.h"

namespace {

// A regrown board is dropped when its energy exceeds the old board's by more than this; the test
// is strict, so against an old 100 a new 125 is kept and 125.5 is not.
constexpr double kRegrowEnergyMargin = 25.0;
// Only this many positions of the target order are regrown, matching the four cases of seedsFor.
constexpr int kSeededPositions = 4;

// Seed and fallback seed of position k: the neighbour of the board's corner that faces the
// centre of a two-by-two target, along its inner column, then along its inner row.
void seedsFor(int k, const CvMat* b, int& seed, int& fallback) {
    const int R = b->rows, C = b->cols;
    // Position 0 seeds beside corner [R-1][C-1], 1 beside [0][C-1], 2 beside [R-1][0] and 3 beside
    // [0][0]; every case reads index 1, R-2 or C-2, so the board needs at least two rows and two
    // columns.
    switch (k) {
        case 0:
            seed = boardAt(b, R - 2, C - 1), fallback = boardAt(b, R - 1, C - 2);
            break;
        case 1:
            seed = boardAt(b, 1, C - 1), fallback = boardAt(b, 0, C - 2);
            break;
        case 2:
            seed = boardAt(b, R - 2, 0), fallback = boardAt(b, R - 1, 1);
            break;
        default:
            seed = boardAt(b, 1, 0), fallback = boardAt(b, 0, 1);
            break;
    }
}

}  // namespace

void growChessboardForTest(const CvMat* board, const CornerPoints& p, int side, CvMat*& proposal,
                           int* marks, int marked) {
    // A null board or a side outside 0 to 3 returns with proposal and marks untouched.
    if (board == nullptr || side < 0 || side > 3) return;
    const int corners = board->rows * board->cols;
    // marks needs an entry for every corner index of the board; marking the board's own corners
    // keeps the new line off them.
    for (int k = 0; k < corners; ++k) marks[board->data.i[k]] = 1;
    // This test numbers the sides last column, last row, first column, first row.
    static const int kRecoverySide[4] = {1, 3, 0, 2};
    growBoardLine(board, p, kRecoverySide[side], proposal, marks, marked + corners);
}

CvMat* canonicalBoard(const CvMat* G, const CornerPoints& p) {
    const int R = G->rows, C = G->cols;
    const int outer[4] = {boardAt(G, 0, 0), boardAt(G, 0, C - 1), boardAt(G, R - 1, 0),
                          boardAt(G, R - 1, C - 1)};
    std::vector<_maskOfMessCenter> records(4);
    for (int code = 0; code < 4; ++code) records[code] = {p[outer[code]].x, p[outer[code]].y, code};
    // After sorting by x, records[0] and records[1] are the two leftmost outer corners; the one
    // with smaller y is top-left, since image y grows downward.
    std::sort(records.begin(), records.end(), ascendingXMark);
    int topLeft, bottomLeft;
    if (records[0].y < records[1].y) {
        topLeft = records[0].code;
        bottomLeft = records[1].code;
    } else if (records[0].y > records[1].y) {
        topLeft = records[1].code;
        bottomLeft = records[0].code;
    } else {
        // With equal y both codes are the same; kSameShape maps no code to itself, so same is
        // false and the board is transposed.
        topLeft = bottomLeft = records[1].code;
    }
    // For each top-left code, the bottom-left code that keeps rows as rows.
    static const int kSameShape[4] = {2, 3, 0, 1};
    // Example: top-left code 1 (G[0][C-1]) with bottom-left code 3 gives kSameShape[1] = 3, so N
    // stays R x C with N[i][j] = G[i][C-1-j]; bottom-left 0 would give a C x R transpose.
    const bool same = bottomLeft == kSameShape[topLeft];
    CvMat* N = same ? cvCreateMat(R, C, CV_32SC1) : cvCreateMat(C, R, CV_32SC1);
    for (int i = 0; i < N->rows; ++i) {
        for (int j = 0; j < N->cols; ++j) {
            int row, col;
            switch (topLeft) {
                case 0:
                    row = same ? i : j, col = same ? j : i;
                    break;
                case 1:
                    row = same ? i : j, col = same ? C - 1 - j : C - 1 - i;
                    break;
                case 2:
                    row = same ? R - 1 - i : R - 1 - j, col = same ? j : i;
                    break;
                default:
                    row = same ? R - 1 - i : R - 1 - j, col = same ? C - 1 - j : C - 1 - i;
                    break;
            }
            CV_MAT_ELEM(*N, int, i, j) = boardAt(G, row, col);
        }
    }
    return N;
}

std::vector<int> targetOrder(const BoardList& boards, const CornerPoints& p) {
    const int n = static_cast<int>(boards.size());
    std::vector<_maskOfMessCenter> centres(n);
    for (int b = 0; b < n; ++b) {
        const CvMat* board = boards[b];
        double sx = 0, sy = 0;
        for (int k = 0; k < board->rows * board->cols; ++k) {
            sx += p[board->data.i[k]].x;
            sy += p[board->data.i[k]].y;
        }
        // The centre is the mean of the board's corner positions; code carries the board number
        // through the sorts.
        centres[b] = {sx / board->rows / board->cols, sy / board->rows / board->cols, b};
    }
    if (n >= 2) std::sort(centres.begin(), centres.end(), ascendingXMark);
    // With four boards the two of smallest centre x form the left column; with three, left is 1.
    // std::sort is not stable, so equal keys come in no set order.
    const int left = n / 2;
    if (left >= 2) std::sort(centres.begin(), centres.begin() + left, ascendingYMark);
    if (n - left >= 2) std::sort(centres.begin() + left, centres.end(), ascendingYMark);
    std::vector<int> order(n);
    for (int k = 0; k < n; ++k) order[k] = centres[k].code;
    return order;
}

void testForWholeChessboard(BoardList& boards, std::vector<int> order, const CornerPoints& p,
                            const CornerPoints& v1, const CornerPoints& v2) {
    const int positions = std::min<int>(static_cast<int>(order.size()), kSeededPositions);
    for (int k = 0; k < positions; ++k) {
        CvMat* B = boards[order[k]];
        int seed, fallback;
        seedsFor(k, B, seed, fallback);
        CvMat* G = nullptr;
        initChessboard(p, v1, v2, G, seed);
        // When neither seed starts a board, the position keeps its old board.
        if (G == nullptr) initChessboard(p, v1, v2, G, fallback);
        if (G == nullptr) continue;

        std::vector<int> marks(p.size(), 0);
        int marked = 0;
        // Marks are rebuilt per position from the earlier positions' boards as they now stand,
        // regrown ones included, so this regrowth cannot take their corners.
        for (int j = 0; j < k; ++j) {
            const CvMat* earlier = boards[order[j]];
            for (int e = 0; e < earlier->rows * earlier->cols; ++e) marks[earlier->data.i[e]] = 1;
            marked += earlier->rows * earlier->cols;
        }
        growWhileBetter(G, p, [&](const CvMat* board, int side, CvMat*& proposal) {
            // Each growth step also marks the current board's corners, and those marks stay for
            // the later steps of this position.
            growChessboardForTest(board, p, side, proposal, marks.data(), marked);
        });

        const double oldEnergy = chessboardEnergy(B, p);
        const double newEnergy = chessboardEnergy(G, p);
        if (newEnergy - oldEnergy > kRegrowEnergyMargin) {
            cvReleaseMat(&G);
            continue;
        }
        // canonicalBoard allocates a new matrix, so both the old board and G are released.
        cvReleaseMat(&boards[order[k]]);
        boards[order[k]] = canonicalBoard(G, p);
        cvReleaseMat(&G);
    }
}
