// Board recovery and the whole-target test on synthetic corner sets: seeds, growth, the
// assignment, energy, the merge into the list, canonical orientation and target order.
#include <gtest/gtest.h>

#include <opencv2/core/core_c.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "detection/board_recovery.h"
#include "detection/toolbox.h"
#include "detection/whole_target.h"

namespace {

// Corners of a cols x rows grid of the given pitch, seen through a mild perspective, with
// directions along its columns (v1) and rows (v2).
struct Corners {
    CornerPoints p, v1, v2;
    void addGrid(cv::Point2d origin, int cols, int rows, double pitch, double skew = 0.0) {
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) {
                const double w = 1.0 + skew * j;
                p.emplace_back(origin.x + pitch * j / w, origin.y + pitch * i / w + 0.3 * j);
                const cv::Point_<double> a(1, 0.3 / pitch), b(0, 1);
                v1.push_back(a / cv::norm(a));
                v2.push_back(b);
            }
    }
    void addClutter(int count, cv::Rect2d area, unsigned seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> x(area.x, area.x + area.width),
            y(area.y, area.y + area.height), a(0, CV_PI);
        for (int k = 0; k < count; ++k) {
            p.emplace_back(x(random), y(random));
            const double t = a(random);
            v1.emplace_back(std::cos(t), std::sin(t));
            v2.emplace_back(-std::sin(t), std::cos(t));
        }
    }
};

struct Boards {
    BoardList list;
    int count = 0;
    ~Boards() {
        for (CvMat*& b : list) cvReleaseMat(&b);
    }
};

std::set<int> cornersOf(const CvMat* board) {
    return std::set<int>(board->data.i, board->data.i + board->rows * board->cols);
}

CvMat* boardFrom(int rows, int cols, const std::vector<int>& indices) {
    CvMat* b = cvCreateMat(rows, cols, CV_32SC1);
    std::copy(indices.begin(), indices.end(), b->data.i);
    return b;
}

TEST(BoardRecovery, RecoversSeparateGridsAmongClutter) {
    Corners c;
    c.addGrid({40, 50}, 9, 7, 30, 0.01);
    c.addGrid({420, 60}, 8, 6, 28);
    c.addClutter(15, cv::Rect2d(0, 300, 700, 200), 3);
    Boards boards;
    EXPECT_EQ(chessboardsFromCornersUsingMask(c.p, c.v1, c.v2, boards.list, boards.count), 0);
    ASSERT_EQ(boards.count, 2);
    ASSERT_EQ(boards.list.size(), 2u);
    std::set<int> first, second;
    for (int k = 0; k < 63; ++k) first.insert(k);
    for (int k = 63; k < 63 + 48; ++k) second.insert(k);
    const std::set<int> a = cornersOf(boards.list[0]), b = cornersOf(boards.list[1]);
    EXPECT_TRUE((a == first && b == second) || (a == second && b == first));
    // Seed grids are built left to right and top to bottom in the image.
    for (const CvMat* board : boards.list) {
        EXPECT_LT(c.p[boardAt(board, 0, 0)].x, c.p[boardAt(board, 0, board->cols - 1)].x);
        EXPECT_LT(c.p[boardAt(board, 0, 0)].y, c.p[boardAt(board, board->rows - 1, 0)].y);
    }
}

TEST(BoardRecovery, FewerThanNineCornersGiveNoBoard) {
    Corners c;
    c.addGrid({0, 0}, 4, 2, 20);
    Boards boards;
    chessboardsFromCornersUsingMask(c.p, c.v1, c.v2, boards.list, boards.count);
    EXPECT_EQ(boards.count, 0);
    CvMat* seed = nullptr;
    initChessboard(c.p, c.v1, c.v2, seed, 1);
    EXPECT_EQ(seed, nullptr);
}

TEST(BoardRecovery, SeedGridsSkipCornersOfStoredBoardsAndUnevenSpacing) {
    Corners c;
    c.addGrid({0, 0}, 3, 3, 20);
    c.addGrid({0, 0}, 1, 1, 20);  // a copy of corner 0 at index 9
    std::vector<std::atomic<int>> mask(c.p.size());
    for (auto& m : mask) m = 0;
    CvMat* board = nullptr;
    initChessboardUsingMask(c.p, c.v1, c.v2, board, mask.data(), 4);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(boardAt(board, 0, 0), 0);  // the lower index wins the tie
    cvReleaseMat(&board);
    // Corner 0 belongs to the second stored board (mask 2): its copy is taken instead.
    mask[0] = 2;
    initChessboardUsingMask(c.p, c.v1, c.v2, board, mask.data(), 4);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(boardAt(board, 0, 0), 9);
    cvReleaseMat(&board);
    // Uneven spacing: the right neighbour twice as far as the left one.
    Corners uneven;
    uneven.addGrid({0, 0}, 3, 3, 20);
    for (int i = 0; i < 3; ++i) uneven.p[3 * i + 2].x += 20;
    initChessboard(uneven.p, uneven.v1, uneven.v2, board, 4);
    EXPECT_EQ(board, nullptr);
}

TEST(BoardRecovery, DirectionalNeighbourTiesAndNothingAhead) {
    const CornerPoints p = {{0, 0}, {10, 1}, {10, 1}, {-5, 1}};
    const int marks[4] = {1, 0, 0, 0};
    int found = -1;
    EXPECT_DOUBLE_EQ(directionalNeighbor(0, {1, 0}, marks, p, found), 15.0);
    EXPECT_EQ(found, 1);
    EXPECT_DOUBLE_EQ(directionalNeighbor(0, {0, -1}, marks, p, found), 1e15);
    EXPECT_EQ(found, 0);
}

TEST(BoardRecovery, AssignmentServesTheClosestPairFirstAndNeverOverruns) {
    const CornerPoints p = {{0, 0}, {10, 0}, {20, 0}, {30, 0}};
    const int marks[4] = {1, 0, 0, 0};
    const cv::Point_<double> pred[2] = {{15, 0}, {16, 0}};
    int out[2] = {-2, -2};
    assignClosestCorners(p, marks, pred, out, 2, 1);
    // Both predictions are 5 and 4 from corner 2: the second takes it, the first gets corner 1.
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[0], 1);
    // An overstated marked count does not shrink the candidates below what exists.
    assignClosestCorners(p, marks, pred, out, 2, 100);
    EXPECT_EQ(out[1], 2);
    const cv::Point_<double> many[4] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}};
    int four[4] = {7, 7, 7, 7};
    assignClosestCorners(p, marks, many, four, 4, 1);
    EXPECT_EQ(four[0], -1);
    EXPECT_EQ(four[1], 7);
}

// The assignment as a scan of the whole distance matrix for its first minimum each round.
void assignByWholeScans(const CornerPoints& p, const int* marks, const cv::Point_<double>* pred,
                        int* out, int m) {
    std::vector<int> candidates;
    for (size_t i = 0; i < p.size(); ++i)
        if (marks[i] != 1) candidates.push_back(static_cast<int>(i));
    const int c = static_cast<int>(candidates.size());
    if (c < m) {
        out[0] = -1;
        return;
    }
    std::vector<double> distance(static_cast<size_t>(m) * c);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < c; ++j) {
            const cv::Point_<double> d = p[candidates[j]] - pred[i];
            distance[i * c + j] = std::sqrt(d.dot(d));
        }
    for (int k = 0; k < m; ++k) {
        const int at = my_smallest(distance.data(), m * c);
        out[at / c] = candidates[at % c];
        for (int i = 0; i < m; ++i) distance[i * c + at % c] = 1e10;
        for (int j = 0; j < c; ++j) distance[(at / c) * c + j] = 1e10;
    }
}

TEST(BoardRecovery, AssignmentTakesTheFirstMinimumOfTheWholeMatrixEveryRound) {
    // Points on a coarse integer grid give many equal distances; a NaN point and far points
    // (beyond the taken mark) test the order of what compares and what does not.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> coordinate(0, 6), count(1, 12), kind(0, 19);
    for (int round = 0; round < 3000; ++round) {
        const int n = count(random), m = std::min(count(random), n);
        CornerPoints p(n);
        std::vector<int> marks(n);
        for (int i = 0; i < n; ++i) {
            const int k = kind(random);
            p[i] = k == 0   ? cv::Point_<double>(std::nan(""), 0)
                   : k == 1 ? cv::Point_<double>(3e10, 0)
                            : cv::Point_<double>(coordinate(random), coordinate(random));
            marks[i] = kind(random) < 3;
        }
        std::vector<cv::Point_<double>> pred(m);
        for (cv::Point_<double>& q : pred)
            q = cv::Point_<double>(coordinate(random) + 0.5, coordinate(random));
        std::vector<int> ours(m, -2), whole(m, -2);
        assignClosestCorners(p, marks.data(), pred.data(), ours.data(), m, 0);
        assignByWholeScans(p, marks.data(), pred.data(), whole.data(), m);
        ASSERT_EQ(ours, whole) << "round " << round;
    }
}

TEST(BoardRecovery, EnergyAndGrowthOnEverySide) {
    Corners c;
    c.addGrid({0, 0}, 5, 5, 10);
    EXPECT_DOUBLE_EQ(chessboardEnergy(nullptr, c.p), 1e10);
    // The middle 3 x 3 of the 5 x 5 grid.
    CvMat* board = boardFrom(3, 3, {6, 7, 8, 11, 12, 13, 16, 17, 18});
    EXPECT_NEAR(chessboardEnergy(board, c.p), -9.0, 1e-9);
    struct Expect {
        int side, rows, cols, row, col, corner;
    };
    const Expect expects[] = {
        {0, 3, 4, 0, 0, 5}, {1, 3, 4, 2, 3, 19}, {2, 4, 3, 0, 1, 2}, {3, 4, 3, 3, 2, 23}};
    for (const Expect& e : expects) {
        CvMat* grown = nullptr;
        growChessboard(board, c.p, e.side, grown);
        ASSERT_NE(grown, nullptr) << e.side;
        EXPECT_EQ(grown->rows, e.rows);
        EXPECT_EQ(grown->cols, e.cols);
        EXPECT_EQ(boardAt(grown, e.row, e.col), e.corner) << e.side;
        cvReleaseMat(&grown);
    }
    // The test's growth numbers the sides last column, last row, first column, first row.
    const Expect testExpects[] = {
        {0, 3, 4, 2, 3, 19}, {1, 4, 3, 3, 2, 23}, {2, 3, 4, 0, 0, 5}, {3, 4, 3, 0, 1, 2}};
    for (const Expect& e : testExpects) {
        std::vector<int> marks(c.p.size(), 0);
        CvMat* grown = nullptr;
        growChessboardForTest(board, c.p, e.side, grown, marks.data(), 0);
        ASSERT_NE(grown, nullptr) << e.side;
        EXPECT_EQ(boardAt(grown, e.row, e.col), e.corner) << e.side;
        EXPECT_EQ(marks[12], 1);
        cvReleaseMat(&grown);
    }
    cvReleaseMat(&board);
}

// Every one of the eight grid symmetries of a board comes out in the same canonical form.
TEST(CanonicalOrientation, AllEightSymmetriesGiveOneBoard) {
    Corners c;
    c.addGrid({0, 0}, 4, 3, 10);
    std::vector<int> indices(12);
    for (int k = 0; k < 12; ++k) indices[k] = k;
    CvMat* upright = boardFrom(3, 4, indices);
    for (int symmetry = 0; symmetry < 8; ++symmetry) {
        const bool transpose = symmetry & 1, flipRows = symmetry & 2, flipCols = symmetry & 4;
        const int R = transpose ? 4 : 3, C = transpose ? 3 : 4;
        CvMat* g = cvCreateMat(R, C, CV_32SC1);
        for (int i = 0; i < R; ++i)
            for (int j = 0; j < C; ++j) {
                int r = transpose ? j : i, col = transpose ? i : j;
                if (flipRows) r = 2 - r;
                if (flipCols) col = 3 - col;
                CV_MAT_ELEM(*g, int, i, j) = boardAt(upright, r, col);
            }
        CvMat* n = canonicalBoard(g, c.p);
        ASSERT_EQ(n->rows, 3) << symmetry;
        ASSERT_EQ(n->cols, 4) << symmetry;
        for (int k = 0; k < 12; ++k) EXPECT_EQ(n->data.i[k], k) << symmetry;
        cvReleaseMat(&n);
        cvReleaseMat(&g);
    }
    cvReleaseMat(&upright);
}

TEST(TargetOrder, TwoColumnsOfBoardsAndThreeBoards) {
    Corners c;
    c.addGrid({300, 10}, 3, 3, 10);   // board 0: top-right
    c.addGrid({10, 300}, 3, 3, 10);   // board 1: bottom-left
    c.addGrid({320, 320}, 3, 3, 10);  // board 2: bottom-right
    c.addGrid({0, 0}, 3, 3, 10);      // board 3: top-left
    BoardList boards;
    for (int b = 0; b < 4; ++b) {
        std::vector<int> idx(9);
        for (int k = 0; k < 9; ++k) idx[k] = 9 * b + k;
        boards.push_back(boardFrom(3, 3, idx));
    }
    EXPECT_EQ(targetOrder(boards, c.p), (std::vector<int>{3, 1, 0, 2}));
    // Three boards: the leftmost alone on the left, the others by y on the right.
    BoardList three = {boards[0], boards[1], boards[2]};
    EXPECT_EQ(targetOrder(three, c.p), (std::vector<int>{1, 0, 2}));
    for (CvMat*& b : boards) cvReleaseMat(&b);
}

// The test regrows each board from the corner facing the target's centre; boards beyond the
// fourth position keep their board, and seeds that reach corners of earlier boards stay within
// the assignment's arrays.
TEST(WholeTarget, RegrowsPartialBoardsAndLeavesExtraPositions) {
    Corners c;
    c.addGrid({0, 0}, 6, 5, 20);      // 0..29: top-left
    c.addGrid({0, 160}, 6, 5, 20);    // 30..59: bottom-left
    c.addGrid({170, 0}, 6, 5, 20);    // 60..89: top-right
    c.addGrid({170, 160}, 6, 5, 20);  // 90..119: bottom-right
    c.addGrid({400, 400}, 3, 3, 20);  // 120..128: a fifth board
    auto sub = [](int first, int rows, int cols, int stride) {
        std::vector<int> idx;
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) idx.push_back(first + i * stride + j);
        return idx;
    };
    BoardList boards = {boardFrom(4, 5, sub(0, 4, 5, 6)),  // missing its last row and column
                        boardFrom(5, 6, sub(30, 5, 6, 6)), boardFrom(5, 6, sub(60, 5, 6, 6)),
                        boardFrom(5, 6, sub(90, 5, 6, 6)), boardFrom(3, 3, sub(120, 3, 3, 3))};
    CvMat* fifth = boards[4];
    testForWholeChessboard(boards, {0, 1, 2, 3, 4}, c.p, c.v1, c.v2);
    EXPECT_EQ(boards[0]->rows * boards[0]->cols, 30);
    const std::vector<int> whole = sub(0, 5, 6, 6);
    EXPECT_EQ(cornersOf(boards[0]), std::set<int>(whole.begin(), whole.end()));
    for (int b = 1; b < 4; ++b) EXPECT_EQ(boards[b]->rows * boards[b]->cols, 30) << b;
    EXPECT_EQ(boards[4], fifth);
    for (CvMat*& b : boards) cvReleaseMat(&b);
}

}  // namespace
