// The multi-thread converter: band split, band callbacks, results of failed
// bands, a full task ring, the alpha default, and its life cycle.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "band_split.h"
#include "compare.h"
#include "image_buffer.h"
#include "mcv_color.h"
#include "mcv_color_cvt.h"
#include "mmem.h"
#include "test_root.h"

namespace mcv_test {
namespace {

struct SplitCase {
    int height, bands;
    std::vector<std::pair<int, int>> expected;  // [first, end) per band
};

// The expected tables below trace each case: height 100 in 16 bands gives 14 bands of 6 rows (0 to
// 84) and then two of 8 (84 to 92, 92 to 100); height 20 gives 6 empty bands and then 10 of 2
// rows; height 7 gives 13 empty bands and then 0-2, 2-4, 4-7; height 9 in 2 bands gives 0-4 and
// 4-9.
TEST(BandSplit, WorkedExamples) {
    std::vector<std::pair<int, int>> h100, h20, h7;
    for (int b = 0; b < 14; ++b) h100.push_back({6 * b, 6 * b + 6});
    h100.push_back({84, 92});
    h100.push_back({92, 100});
    for (int b = 0; b < 6; ++b) h20.push_back({0, 0});
    for (int b = 0; b < 10; ++b) h20.push_back({2 * b, 2 * b + 2});
    for (int b = 0; b < 13; ++b) h7.push_back({0, 0});
    h7.push_back({0, 2});
    h7.push_back({2, 4});
    h7.push_back({4, 7});
    const SplitCase cases[] = {
        {100, 16, h100}, {20, 16, h20}, {7, 16, h7}, {5, 1, {{0, 5}}}, {9, 2, {{0, 4}, {4, 9}}}};
    for (const SplitCase& c : cases) {
        // Room for up to 32 bands; the cases use at most 16.
        int first[32], end[32];
        mcv::SplitBands(c.height, c.bands, first, end);
        for (int b = 0; b < c.bands; ++b) {
            EXPECT_EQ(first[b], c.expected[b].first) << "height " << c.height << " band " << b;
            EXPECT_EQ(end[b], c.expected[b].second) << "height " << c.height << " band " << b;
        }
    }
}

class Converter : public ::testing::Test {
  protected:
    // The fixture members root_ and counts_ are built before SetUp runs, so the converter is
    // initialised against them.
    void SetUp() override {
        handle_ = mcvColorCvtInit_MultiThreads(nullptr);
        ASSERT_NE(handle_, nullptr);
    }
    // TearDown runs before the members are destroyed, so the handle is released while the fake CPU
    // root and counts still exist.
    void TearDown() override {
        if (handle_ != nullptr) {
            EXPECT_EQ(mcvColorCvtUnInit_MultiThreads(nullptr, handle_), 0);
        }
    }
    TempRoot root_;
    // With these counts the handle reports 16 bands, as ResultsOfBands checks.
    FakeCpuCounts counts_{4, 4};
    McvColorCvtMT* handle_ = nullptr;
};

// A band callback on rows 4..8 of an NV21 destination.
TEST_F(Converter, BandCallbackConvertsExactlyItsRows) {
    // dst and whole share seed 2, so they start with identical bytes; whole then gets a full
    // single-threaded conversion, and the band result is compared against it row by row.
    TestImage src(MCV_PIXEL_FORMAT_I420, 8, 12, 2, 1), dst(MCV_PIXEL_FORMAT_NV21, 8, 12, 2, 2),
        whole(MCV_PIXEL_FORMAT_NV21, 8, 12, 2, 2);
    // A snapshot of dst before the band runs, used for the rows the band must leave alone.
    const TestImage before = dst;
    ASSERT_EQ(mcvColorI420toNV21u8(src.desc(), whole.desc()), 0);
    McvCvtBandJob job{src.desc(), dst.desc(), 4, 8, nullptr};
    // Slot 10 of the band table is the I420 to NV21 callback, per the trailing note.
    ASSERT_EQ(handle_->band[10](&job), 0);  // I420 to NV21
    const McvImage* d = dst.desc();
    // Luma rows 4 to 7 must match the full conversion and every other row must be untouched; both
    // images have the same pitch, so d->pitch serves for both.
    for (int y = 0; y < 12; ++y) {
        const TestImage& want = y >= 4 && y < 8 ? whole : before;
        EXPECT_EQ(0,
                  memcmp(d->plane[0] + y * d->pitch[0], want.desc()->plane[0] + y * d->pitch[0], 8))
            << y;
    }
    // Chroma row cy covers luma rows 2cy and 2cy+1, so luma rows 4..8 map to chroma rows 2 and 3;
    // each chroma row holds 8 bytes of interleaved VU.
    for (int cy = 0; cy < 6; ++cy) {
        const TestImage& want = cy == 2 || cy == 3 ? whole : before;
        EXPECT_EQ(
            0, memcmp(d->plane[1] + cy * d->pitch[1], want.desc()->plane[1] + cy * d->pitch[1], 8))
            << cy;
    }
}

TEST_F(Converter, ResultsOfBands) {
    EXPECT_EQ(handle_->band_count, 16);
    TestImage bgr(MCV_PIXEL_FORMAT_BGR888, 16, 40, 0, 1), nv21(MCV_PIXEL_FORMAT_NV21, 16, 40, 0, 2);
    EXPECT_EQ(mcvColorCvtProcess_MultiThreads(handle_, bgr.desc(), nv21.desc(), nullptr), 0);
    // Width 1: every band fails; the failure is reported.
    bgr.desc()->width = nv21.desc()->width = 1;
    EXPECT_EQ(mcvColorCvtProcess_MultiThreads(handle_, bgr.desc(), nv21.desc(), nullptr), -2);
    // Height 7: bands 0 to 12 are empty (-2 by design) and not reported.
    bgr.desc()->width = nv21.desc()->width = 16;
    // With height 7 the split leaves bands 0 to 12 empty; their -2 is not counted as a failure, so
    // the call still returns 0.
    bgr.desc()->height = nv21.desc()->height = 7;
    EXPECT_EQ(mcvColorCvtProcess_MultiThreads(handle_, bgr.desc(), nv21.desc(), nullptr), 0);

    // A null handle or a null source is rejected with -1 before any band runs.
    EXPECT_EQ(mcvColorCvtProcess_MultiThreads(nullptr, bgr.desc(), nv21.desc(), nullptr), -1);
    EXPECT_EQ(mcvColorCvtProcess_MultiThreads(handle_, nullptr, nv21.desc(), nullptr), -1);
    bgr.desc()->format = MCV_PIXEL_FORMAT_RGB888;  // RGB888 to NV21 has no band callback
    // The error line is printed to stdout, so stdout is captured to check the exact text.
    testing::internal::CaptureStdout();
    EXPECT_EQ(mcvColorCvtProcess_MultiThreads(handle_, bgr.desc(), nv21.desc(), nullptr), -2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[ERROR] mcvColorCvtForBigImageProcess error funcID!! -1\n");
}

TEST_F(Converter, NullAlphaGivesOpaquePixels) {
    TestImage nv21(MCV_PIXEL_FORMAT_NV21, 4, 4, 0, 1), rgba(MCV_PIXEL_FORMAT_RGBA8888, 4, 4, 0, 2);
    // A null alpha argument must still fill byte 3 of each 4-byte pixel; with pad 0 the row pitch
    // is 4 * 4 = 16.
    ASSERT_EQ(mcvColorCvtProcess_MultiThreads(handle_, nv21.desc(), rgba.desc(), nullptr), 0);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(rgba.desc()->plane[0][y * 16 + 4 * x + 3], 255);
    }
}

// With the pool's 32 task slots taken, every band runs on the caller's thread
// and nobody waits on a refused id.
struct Gate {
    // The mutex guards open; Block reads open only while holding it.
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
};
void Block(void* p) {
    auto* g = static_cast<Gate*>(p);
    std::unique_lock<std::mutex> l(g->m);
    // The predicate form rechecks open after each wakeup, so a spurious wakeup or a notify that
    // came first does not let a task pass early.
    g->cv.wait(l, [&] { return g->open; });
}

TEST_F(Converter, FullPoolRunsBandsOnTheCaller) {
    Gate gate;
    int ids[32];
    for (int& id : ids) {
        // Each added task blocks on the gate, so all 32 slots stay busy until the gate opens.
        id = mcvAddTask(handle_->engine, Block, &gate);
        ASSERT_GE(id, 0);
    }
    // An odd size of 17 x 33 with pad 3 gives bands of uneven height and odd chroma.
    TestImage bgr(MCV_PIXEL_FORMAT_BGR888, 17, 33, 3, 1), nv21(MCV_PIXEL_FORMAT_NV21, 17, 33, 3, 2);
    // whole copies nv21's bytes, guards included, so SameBytes also catches a write outside the
    // pixels.
    TestImage whole = nv21;
    ASSERT_EQ(mcvColorBGR888toNV21u8(bgr.desc(), whole.desc()), 0);
    // If any band waited on a pool task, this call would hang, because the pool tasks are released
    // only after it returns.
    EXPECT_EQ(mcvColorCvtProcess_MultiThreads(handle_, bgr.desc(), nv21.desc(), nullptr), 0);
    EXPECT_TRUE(SameBytes(nv21, whole));
    {
        // open is set under the lock before notify_all, so a task cannot check the flag and then
        // miss the wakeup.
        std::lock_guard<std::mutex> l(gate.m);
        gate.open = true;
    }
    gate.cv.notify_all();
    // Every blocked task must finish cleanly once the gate opens.
    for (int id : ids) EXPECT_EQ(mcvWaitTask(handle_->engine, id), 0);
}

TEST(ConverterLifeCycle, HandleInCallersBlockHeap) {
    TempRoot root;
    FakeCpuCounts counts(2, 2);
    // storage + 1 gives the heap an odd start address, so the handle's alignment is really tested.
    std::vector<uint8_t> storage(4096 + 3);
    void* heap = MMemMgrCreate(storage.data() + 1, 4096);
    // The largest free block before init; getting the same value back after UnInit shows that
    // everything init took was freed and merged.
    const int free_before = GetMaxAllocMemSize(heap);
    McvColorCvtMT* h = mcvColorCvtInit_MultiThreads(heap);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h) % alignof(McvColorCvtMT), 0u);
    // With counts (2, 2) the handle reports 8 bands, against 16 with (4, 4).
    EXPECT_EQ(h->band_count, 8);
    EXPECT_EQ(mcvColorCvtUnInit_MultiThreads(heap, h), 0);
    EXPECT_EQ(GetMaxAllocMemSize(heap), free_before);
    // Releasing a null handle fails with -1.
    EXPECT_EQ(mcvColorCvtUnInit_MultiThreads(nullptr, nullptr), -1);
    // No room for the handle: null, and the message says so.
    alignas(8) uint8_t tiny[64];
    // A 64-byte heap cannot hold the handle, so init must return null and print its error.
    void* small_heap = MMemMgrCreate(tiny, sizeof(tiny));
    testing::internal::CaptureStdout();
    EXPECT_EQ(mcvColorCvtInit_MultiThreads(small_heap), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[ERROR] mcvColorCvt init failed!!\n");
}

// The CPUs the converter switched on go back off when it is released.
TEST(ConverterLifeCycle, CpusRestoredOnRelease) {
    TempRoot root;
    // CPUs 0 and 1 start on and CPUs 2 and 3 off; init must switch 2 and 3 on.
    for (int i = 0; i < 4; ++i) root.SetCpu(i, i < 2 ? "1" : "0");
    FakeCpuCounts counts(4, 2);
    McvColorCvtMT* h = mcvColorCvtInit_MultiThreads(nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(root.Cpu(2), "1");
    EXPECT_EQ(root.Cpu(3), "1");
    EXPECT_EQ(mcvColorCvtUnInit_MultiThreads(nullptr, h), 0);
    // Release switches off only the CPUs that init switched on; CPU 0 was already on and stays on.
    EXPECT_EQ(root.Cpu(2), "0");
    EXPECT_EQ(root.Cpu(3), "0");
    EXPECT_EQ(root.Cpu(0), "1");
}

}  // namespace
}  // namespace mcv_test
