// Board recovery: seed grids, growth, energy and the merge of new boards into the list.
#include "detection/board_recovery.h"

#include <cmath>
#include <vector>

#include "detection/toolbox.h"
#include "thread_budget.h"

namespace {

constexpr double kFarAway = 1e15;
constexpr double kMissingEnergy = 1e10;
constexpr double kSpacingSpread = 0.3;
constexpr double kSpacingSum = 1e8;
constexpr double kStoreEnergy = -10.0;
constexpr double kReplaceMargin = 0.001;
constexpr double kTaken = 1e10;

// The spacing test of a seed grid: the population standard deviation over the mean stays within
// 0.3 and the sum stays below 1e8, for the two searches along the row and the six others.
bool spacingAcceptable(const double rowDistances[2], const double otherDistances[6]) {
    auto spread = [](const double* d, int count) {
        double mean = 0;
        for (int i = 0; i < count; ++i) mean += d[i];
        mean /= count;
        double var = 0;
        for (int i = 0; i < count; ++i) var += (d[i] - mean) * (d[i] - mean);
        return std::sqrt(var / count) / mean;
    };
    auto sum = [](const double* d, int count) {
        double s = 0;
        for (int i = 0; i < count; ++i) s += d[i];
        return s;
    };
    if (spread(rowDistances, 2) > kSpacingSpread) return false;
    if (sum(otherDistances, 6) > kSpacingSum) return false;
    if (sum(rowDistances, 2) > kSpacingSum) return false;
    if (spread(otherDistances, 6) > kSpacingSpread) return false;
    return true;
}

CvMat* makeBoard(int rows, int cols) {
    return cvCreateMat(rows, cols, CV_32SC1);
}

// Seed grid around `seed`, `right` and `down` being the directions of its columns and rows.
// The eight searches, each marking its pick before the next: right, left, down, up from the
// seed; up, down from the left neighbour; up, down from the right neighbour. Null when the
// spacing test fails.
CvMat* seedGrid(const CornerPoints& p, std::vector<int>& marks, int seed, cv::Point_<double> right,
                cv::Point_<double> down) {
    const cv::Point_<double> left = -right, up = -down;
    marks[seed] = 1;
    double distance[8];
    int pick[8];
    auto search = [&](int slot, int from, cv::Point_<double> dir) {
        distance[slot] = directionalNeighbor(from, dir, marks.data(), p, pick[slot]);
        marks[pick[slot]] = 1;
    };
    search(0, seed, right);
    search(1, seed, left);
    search(2, seed, down);
    search(3, seed, up);
    search(4, pick[1], up);
    search(5, pick[1], down);
    search(6, pick[0], up);
    search(7, pick[0], down);
    // D1: the two searches along the row; D2: down, up, left-up, left-down, right-up, right-down.
    const double rowDistances[2] = {distance[0], distance[1]};
    const double otherDistances[6] = {distance[2], distance[3], distance[4],
                                      distance[5], distance[6], distance[7]};
    if (!spacingAcceptable(rowDistances, otherDistances)) return nullptr;
    const int grid[9] = {pick[4], pick[3], pick[6],   // up row: left, seed, right
                         pick[1], seed,    pick[0],   // middle row
                         pick[5], pick[2], pick[7]};  // down row
    CvMat* board = makeBoard(3, 3);
    for (int k = 0; k < 9; ++k) board->data.i[k] = grid[k];
    return board;
}

bool boardsShareCorner(const CvMat* a, const CvMat* b) {
    const int na = a->rows * a->cols, nb = b->rows * b->cols;
    for (int i = 0; i < na; ++i)
        for (int j = 0; j < nb; ++j)
            if (a->data.i[i] == b->data.i[j]) return true;
    return false;
}

void markBoard(std::atomic<int>* mask, const CvMat* board, int value) {
    const int count = board->rows * board->cols;
    for (int i = 0; i < count; ++i) mask[board->data.i[i]].store(value, std::memory_order_relaxed);
}

// Stores a grown board by the merge rule. Runs inside the critical section.
void mergeBoard(const CvMat* board, const CornerPoints& p, BoardList& boards, int& count,
                std::atomic<int>* mask) {
    const double energy = chessboardEnergy(board, p);
    if (!(energy < kStoreEnergy)) return;
    std::vector<int> worse;
    bool overlaps = false;
    for (size_t i = 0; i < boards.size(); ++i) {
        if (!boardsShareCorner(boards[i], board)) continue;
        overlaps = true;
        if (chessboardEnergy(boards[i], p) - energy > kReplaceMargin)
            worse.push_back(static_cast<int>(i));
    }
    if (overlaps && worse.empty()) return;
    if (worse.size() == 1) {
        markBoard(mask, boards[worse[0]], 0);
        cvReleaseMat(&boards[worse[0]]);
        boards[worse[0]] = cvCloneMat(board);
        markBoard(mask, board, count);
        return;
    }
    for (size_t k = 0; k < worse.size(); ++k) {
        const int position = worse[k] - static_cast<int>(k);
        markBoard(mask, boards[position], 0);
        cvReleaseMat(&boards[position]);
        boards.erase(boards.begin() + position);
        --count;
    }
    boards.push_back(cvCloneMat(board));
    ++count;
    markBoard(mask, board, count);
}

void processSeed(int seed, const CornerPoints& p, const CornerPoints& v1, const CornerPoints& v2,
                 BoardList& boards, int& count, std::atomic<int>* mask) {
    if (mask[seed].load(std::memory_order_relaxed) != 0) return;
    CvMat* board = nullptr;
    initChessboardUsingMask(p, v1, v2, board, mask, seed);
    if (board == nullptr) return;
    if (chessboardEnergy(board, p) > 0) {
        cvReleaseMat(&board);
        return;
    }
    growWhileBetter(board, p, [&](const CvMat* b, int side, CvMat*& proposal) {
        growChessboard(b, p, side, proposal);
    });
#pragma omp critical
    mergeBoard(board, p, boards, count, mask);
    cvReleaseMat(&board);
}

}  // namespace

void growWhileBetter(CvMat*& board, const CornerPoints& p, const GrowStep& grow) {
    for (;;) {
        const double current = chessboardEnergy(board, p);
        CvMat* proposals[4] = {nullptr, nullptr, nullptr, nullptr};
        double energies[4];
        for (int side = 0; side < 4; ++side) {
            grow(board, side, proposals[side]);
            energies[side] = chessboardEnergy(proposals[side], p);
        }
        int best = 0;
        for (int side = 1; side < 4; ++side)
            if (energies[side] < energies[best]) best = side;
        const bool better = current > energies[best];
        if (better) {
            CvMat* grown = makeBoard(proposals[best]->rows, proposals[best]->cols);
            cvCopy(proposals[best], grown);
            cvReleaseMat(&board);
            board = grown;
        }
        for (CvMat*& proposal : proposals)
            if (proposal != nullptr) cvReleaseMat(&proposal);
        if (!better) return;
    }
}

double directionalNeighbor(int start, cv::Point_<double> direction, const int* marks,
                           const CornerPoints& p, int& found) {
    double best = kFarAway;
    found = 0;
    const int n = static_cast<int>(p.size());
    for (int i = 0; i < n; ++i) {
        if (marks[i] == 1) continue;
        const cv::Point_<double> e = p[i] - p[start];
        const double along = e.dot(direction);
        if (along < 0) continue;
        const cv::Point_<double> off = e - along * direction;
        const double distance = along + 5 * std::sqrt(off.dot(off));
        if (distance < best) {
            best = distance;
            found = i;
        }
    }
    return best;
}

void initChessboard(const CornerPoints& p, const CornerPoints& v1, const CornerPoints& v2,
                    CvMat*& board, int seed) {
    const int n = static_cast<int>(p.size());
    if (n < 9) return;
    std::vector<int> marks(n, 0);
    // Rows run along v2 and columns along v1: "right" is +v1 and "down" is +v2.
    CvMat* grid = seedGrid(p, marks, seed, v1[seed], v2[seed]);
    if (grid != nullptr) board = grid;
}

void initChessboardUsingMask(const CornerPoints& p, const CornerPoints& v1, const CornerPoints& v2,
                             CvMat*& board, const std::atomic<int>* mask, int seed) {
    const int n = static_cast<int>(p.size());
    if (n < 9) return;
    const cv::Point_<double> a = v1[seed], b = v2[seed];
    const bool firstHorizontal = std::fabs(a.x) > std::fabs(b.x);
    const cv::Point_<double> horizontal = firstHorizontal ? a : b;
    const cv::Point_<double> vertical = firstHorizontal ? b : a;
    const cv::Point_<double> right = horizontal.x < 0 ? -horizontal : horizontal;
    const cv::Point_<double> up = vertical.y < 0 ? vertical : -vertical;
    // Every corner of a stored board is out of reach, whatever number its mask entry holds.
    std::vector<int> marks(n);
    for (int i = 0; i < n; ++i) marks[i] = mask[i].load(std::memory_order_relaxed) != 0 ? 1 : 0;
    CvMat* grid = seedGrid(p, marks, seed, right, -up);
    if (grid != nullptr) board = grid;
}

double chessboardEnergy(const CvMat* board, const CornerPoints& p) {
    if (board == nullptr) return kMissingEnergy;
    const int rows = board->rows, cols = board->cols;
    double worst = 0;
    auto ratio = [&](int a, int b, int c) {
        const cv::Point_<double> bend = p[a] + p[c] - 2 * p[b];
        const cv::Point_<double> span = p[a] - p[c];
        return std::sqrt(bend.dot(bend)) / std::sqrt(span.dot(span));
    };
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j + 2 < cols; ++j)
            worst = std::max(worst, ratio(boardAt(board, i, j), boardAt(board, i, j + 1),
                                          boardAt(board, i, j + 2)));
    for (int j = 0; j < cols; ++j)
        for (int i = 0; i + 2 < rows; ++i)
            worst = std::max(worst, ratio(boardAt(board, i, j), boardAt(board, i + 1, j),
                                          boardAt(board, i + 2, j)));
    const double corners = static_cast<double>(rows) * cols;
    return -corners + corners * worst;
}

void predictCorners(const cv::Point_<double>* p1, const cv::Point_<double>* p2,
                    const cv::Point_<double>* p3, cv::Point_<double>* out, int m) {
    for (int k = 0; k < m; ++k) {
        const cv::Point_<double> u1 = p2[k] - p1[k], u2 = p3[k] - p2[k];
        const double a1 = std::atan2(u1.y, u1.x), a2 = std::atan2(u2.y, u2.x);
        const double a3 = 2 * a2 - a1;
        const double s1 = std::sqrt(u1.dot(u1)), s2 = std::sqrt(u2.dot(u2));
        const double s3 = 2 * s2 - s1;
        out[k] = p3[k] + 0.75 * s3 * cv::Point_<double>(std::cos(a3), std::sin(a3));
    }
}

namespace {

// Column of the first smallest value of a row that is not NaN; -1 when every value is NaN.
int firstRowMinimum(const double* row, int c) {
    // The smallest value first (a NaN never compares below it, so it is passed over), in four
    // independent lanes, then the first column that holds it.
    double lane[4] = {INFINITY, INFINITY, INFINITY, INFINITY};
    int j = 0;
    for (; j + 4 <= c; j += 4)
        for (int k = 0; k < 4; ++k) lane[k] = row[j + k] < lane[k] ? row[j + k] : lane[k];
    for (; j < c; ++j) lane[0] = row[j] < lane[0] ? row[j] : lane[0];
    double smallest = lane[0];
    for (int k = 1; k < 4; ++k) smallest = lane[k] < smallest ? lane[k] : smallest;
    for (j = 0; j < c; ++j)
        if (row[j] == smallest) return j;
    return -1;
}

// my_smallest over the m x c matrix from each row's firstRowMinimum: a NaN first element stays
// the answer (nothing compares below it), else the first row whose minimum is below those of
// the rows before it.
int firstMatrixMinimum(const double* values, const int* rowBest, int m, int c) {
    if (m * c < 2 || std::isnan(values[0])) return 0;
    int at = rowBest[0];
    for (int i = 1; i < m; ++i)
        if (rowBest[i] >= 0 && values[i * c + rowBest[i]] < values[at]) at = i * c + rowBest[i];
    return at;
}

}  // namespace

void assignClosestCorners(const CornerPoints& p, const int* marks, const cv::Point_<double>* pred,
                          int* out, int m, int /*marked*/) {
    const int n = static_cast<int>(p.size());
    std::vector<int> candidates;
    candidates.reserve(n);
    for (int i = 0; i < n; ++i)
        if (marks[i] != 1) candidates.push_back(i);
    const int c = static_cast<int>(candidates.size());
    if (c < m) {
        out[0] = -1;
        return;
    }
    // The candidates' coordinates side by side, so that a row of distances is one vector loop.
    std::vector<double> xs(c), ys(c);
    for (int j = 0; j < c; ++j) xs[j] = p[candidates[j]].x, ys[j] = p[candidates[j]].y;
    std::vector<double> distance(static_cast<size_t>(m) * c);
    for (int i = 0; i < m; ++i) {
        double* row = &distance[static_cast<size_t>(i) * c];
        const double px = pred[i].x, py = pred[i].y;
        for (int j = 0; j < c; ++j) {
            const double dx = xs[j] - px, dy = ys[j] - py;
            row[j] = std::sqrt(dx * dx + dy * dy);
        }
    }
    // Each round takes the first minimum of the whole matrix in row-major order (my_smallest
    // over it); the first minimum of each row is kept and rescanned only when the round touched
    // it, which gives the same element.
    std::vector<int> rowBest(m);
    for (int i = 0; i < m; ++i) rowBest[i] = firstRowMinimum(&distance[i * c], c);
    for (int k = 0; k < m; ++k) {
        const int at = firstMatrixMinimum(distance.data(), rowBest.data(), m, c);
        const int row = at / c, col = at % c;
        out[row] = candidates[col];
        for (int i = 0; i < m; ++i) {
            distance[i * c + col] = kTaken;
            const int best = rowBest[i];
            // An entry raised to kTaken changes the row's first minimum only when it was that
            // minimum or kTaken does not exceed it.
            if (best == col || best < 0 || !(kTaken > distance[i * c + best]))
                rowBest[i] = firstRowMinimum(&distance[i * c], c);
        }
        for (int j = 0; j < c; ++j) distance[row * c + j] = kTaken;
        rowBest[row] = 0;  // the first of a row that holds kTaken alone
    }
}

void growBoardLine(const CvMat* board, const CornerPoints& p, int side, CvMat*& proposal,
                   const int* marks, int marked) {
    if (board == nullptr || side < 0 || side > 3) return;
    const int rows = board->rows, cols = board->cols;
    const bool alongRows = side < 2;  // a new column: one prediction per row
    const int m = alongRows ? rows : cols;
    std::vector<cv::Point_<double>> p1(m), p2(m), p3(m), pred(m);
    for (int k = 0; k < m; ++k) {
        int a, b, c;
        switch (side) {
            case 0:
                a = boardAt(board, k, 2), b = boardAt(board, k, 1), c = boardAt(board, k, 0);
                break;
            case 1:
                a = boardAt(board, k, cols - 3), b = boardAt(board, k, cols - 2),
                c = boardAt(board, k, cols - 1);
                break;
            case 2:
                a = boardAt(board, 2, k), b = boardAt(board, 1, k), c = boardAt(board, 0, k);
                break;
            default:
                a = boardAt(board, rows - 3, k), b = boardAt(board, rows - 2, k),
                c = boardAt(board, rows - 1, k);
                break;
        }
        p1[k] = p[a];
        p2[k] = p[b];
        p3[k] = p[c];
    }
    predictCorners(p1.data(), p2.data(), p3.data(), pred.data(), m);
    std::vector<int> assigned(m);
    assignClosestCorners(p, marks, pred.data(), assigned.data(), m, marked);
    if (assigned[0] == -1) return;
    CvMat* grown = alongRows ? makeBoard(rows, cols + 1) : makeBoard(rows + 1, cols);
    for (int i = 0; i < grown->rows; ++i)
        for (int j = 0; j < grown->cols; ++j) {
            int value;
            switch (side) {
                case 0:
                    value = j == 0 ? assigned[i] : boardAt(board, i, j - 1);
                    break;
                case 1:
                    value = j == cols ? assigned[i] : boardAt(board, i, j);
                    break;
                case 2:
                    value = i == 0 ? assigned[j] : boardAt(board, i - 1, j);
                    break;
                default:
                    value = i == rows ? assigned[j] : boardAt(board, i, j);
                    break;
            }
            CV_MAT_ELEM(*grown, int, i, j) = value;
        }
    proposal = grown;
}

void growChessboard(const CvMat* board, const CornerPoints& p, int side, CvMat*& proposal) {
    if (board == nullptr) return;
    std::vector<int> marks(p.size(), 0);
    const int corners = board->rows * board->cols;
    for (int k = 0; k < corners; ++k) marks[board->data.i[k]] = 1;
    growBoardLine(board, p, side, proposal, marks.data(), corners);
}

int chessboardsFromCornersUsingMask(const CornerPoints& p, const CornerPoints& v1,
                                    const CornerPoints& v2, BoardList& boards, int& count) {
    const int n = static_cast<int>(p.size());
    // Corner mask: 0 for a free corner, else the board count right after its board was stored.
    // Seeds read it outside the lock, so its entries are atomic.
    std::vector<std::atomic<int>> mask(n);
    for (auto& entry : mask) entry.store(0, std::memory_order_relaxed);
    const int half = n / 2;
    // One thread: corners are numbered along the image rows, so every contiguous block of seeds
    // starts in the same board, and further threads only grew copies of that board side by
    // side, taking as long as one thread with the team's size times its CPU time. The team
    // threads left from the loops before would spin through the sweeps: they end first.
    rigcal::releaseIdleTeamThreads();
    const int team = 1;
    rigcal::staticLoop(n - half, team, [&](int k) {
        processSeed(half + k, p, v1, v2, boards, count, mask.data());
    });
    rigcal::staticLoop(half, team, [&](int k) {
        processSeed(half - 1 - k, p, v1, v2, boards, count, mask.data());
    });
    return 0;
}
