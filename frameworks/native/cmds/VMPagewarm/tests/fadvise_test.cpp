/*
 * Checks the preload helpers that turn page residency into fadvise calls. RecordAdvice is passed
 * as the advice function, so every call lands in g_calls and is compared exactly. Scan feeds
 * AdviseResidentRuns a residency vector, and each run of nonzero entries gives one WILLNEED call.
 * Runs longer than 128 pages are cut into 524288-byte pieces, and the result is the total bytes
 * advised at 4096 bytes a page. AdviseInPieces is checked directly for the same splitting.
 */
#include <fcntl.h>

#include <vector>

#include <gtest/gtest.h>

#include "fadvise_chunks.h"
#include "preload/preload.h"

namespace {

struct Call {
    off_t off;
    off_t len;
    int advice;
    bool operator==(const Call& o) const {
        return off == o.off && len == o.len && advice == o.advice;
    }
};
std::vector<Call> g_calls;

// Takes the same arguments as the advice function (descriptor, offset, length, advice), ignores
// the descriptor and always reports success.
int RecordAdvice(int, off_t off, off_t len, int advice) {
    g_calls.push_back({off, len, advice});
    return 0;
}

// Takes the vector by value, so appending the closing zero never changes the caller's vector;
// pages counts only the real entries.
int64_t Scan(std::vector<unsigned char> vec) {
    g_calls.clear();
    int pages = static_cast<int>(vec.size());
    vec.push_back(0);  // the closing entry
    return preload::AdviseResidentRuns(RecordAdvice, 3, vec.data(), pages);
}

TEST(ResidentRuns, AdvisesEachRunOnce) {
    // Pages 0–1 form one run (offset 0, 8192 bytes) and page 3 another (offset 3*4096 = 12288,
    // 4096 bytes); the result 12288 is the 3 advised pages.
    EXPECT_EQ(Scan({1, 1, 0, 1}), 12288);
    EXPECT_EQ(g_calls, (std::vector<Call>{{0, 8192, POSIX_FADV_WILLNEED},
                                          {12288, 4096, POSIX_FADV_WILLNEED}}));
    EXPECT_EQ(Scan({0, 0, 0}), 0);
    EXPECT_TRUE(g_calls.empty());
    // Runs at pages 1–3 (offset 4096, 12288 bytes) and 6–7 (offset 24576, 8192 bytes) give 3 + 2 =
    // 5 pages.
    EXPECT_EQ(Scan({0, 1, 1, 1, 0, 0, 1, 1}), 5 * 4096);
    EXPECT_EQ(g_calls, (std::vector<Call>{{4096, 12288, POSIX_FADV_WILLNEED},
                                          {24576, 8192, POSIX_FADV_WILLNEED}}));
}

TEST(ResidentRuns, LongRunGoesInHalfMegabytePieces) {
    std::vector<unsigned char> vec(300, 1);
    EXPECT_EQ(Scan(vec), 300 * 4096);
    // The 300 pages split as 128 + 128 + 44, and each 128-page piece is 524288 bytes.
    EXPECT_EQ(g_calls, (std::vector<Call>{{0, 524288, POSIX_FADV_WILLNEED},
                                          {524288, 524288, POSIX_FADV_WILLNEED},
                                          {1048576, 180224, POSIX_FADV_WILLNEED}}));  // 44 pages
    // A run of exactly 128 pages fits in one piece, so it takes a single call.
    std::vector<unsigned char> short_run(128, 1);
    EXPECT_EQ(Scan(short_run), 128 * 4096);
    EXPECT_EQ(g_calls.size(), 1U);
}

TEST(AdviceInPieces, SplitsAndOrsResults) {
    g_calls.clear();
    // The start of 4096 plus one full piece gives the second piece's offset of 528384, and that
    // piece carries the 100 bytes left over.
    EXPECT_EQ(preload::AdviseInPieces(RecordAdvice, 3, 4096, 524288 + 100, POSIX_FADV_DONTNEED), 0);
    EXPECT_EQ(g_calls, (std::vector<Call>{{4096, 524288, POSIX_FADV_DONTNEED},
                                          {528384, 100, POSIX_FADV_DONTNEED}}));
    g_calls.clear();
    // A zero length makes no call and returns 0.
    EXPECT_EQ(preload::AdviseInPieces(RecordAdvice, 3, 0, 0, POSIX_FADV_WILLNEED), 0);
    EXPECT_TRUE(g_calls.empty());
    // A bad descriptor fails every piece; the error comes back.
    EXPECT_NE(pre_posix_fadvise(-1, 0, 4096, POSIX_FADV_WILLNEED), 0);
    // With a negative length the test expects 0, even on the bad descriptor.
    EXPECT_EQ(pre_posix_fadvise(-1, 0, -5, POSIX_FADV_WILLNEED), 0);
}

}  // namespace
