#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <platform/fs.h>

#include <algorithm>

#include "Preprocessor.h"
#include "brain_test_env.h"

namespace android {
namespace durazozavid {
namespace {

// Builds samples of a render thread whose counters grow by fixed steps per frame.
struct SampleMaker {
    uint64_t timestamp_us = 5000000;
    PERF_SAMPLE Make(uint32_t tid, uint64_t instruction, uint64_t l2 = 1000, uint64_t l3 = 100,
                     uint32_t threadCount = 1) {
        PERF_SAMPLE s{};
        s.pid = 4242;
        s.ofps = 60;
        s.thread_count = threadCount;
        s.timestamp_us = timestamp_us;
        timestamp_us += 16667;
        s.threads[0].tid = tid;
        s.threads[0].instruction = instruction;
        s.threads[0].cycle = instruction * 2;
        s.threads[0].cachemiss = l2 * 3;
        s.threads[0].cachemiss_L2 = l2;
        s.threads[0].cachemiss_L3 = l3;
        s.threads[0].schedstat = 9000000;
        return s;
    }
};

class PreprocessorTest : public BrainTest {
  protected:
    int Feed(Preprocessor& p, const PERF_SAMPLE& s) {
        measured_ = PREDICTION_DATA{};
        return p.Update(&s, measured_);
    }
    SampleMaker maker_;
    PREDICTION_DATA measured_{};
};

TEST_F(PreprocessorTest, DeltasFromTheSecondSampleOfAThread) {
    Preprocessor p;
    EXPECT_EQ(Feed(p, maker_.Make(100, 1000000, 500, 50)), -1);
    EXPECT_EQ(Feed(p, maker_.Make(100, 3500000, 800, 70)), 0);
    EXPECT_EQ(measured_.inst, 2500000);
    EXPECT_EQ(measured_.cachemiss, 900);
    EXPECT_EQ(measured_.cachemiss_L2, 300);
    EXPECT_EQ(measured_.cachemiss_L3, 20);
    EXPECT_FLOAT_EQ(p.GetFrameTime(), 0.016667f);
    EXPECT_TRUE(p.HasEvaluated());

    // A thread change gives nothing and a warning; the next sample of that thread counts.
    EXPECT_EQ(Feed(p, maker_.Make(200, 9000000)), -1);
    EXPECT_TRUE(Logged('W', "tid changed orig: 100 curr: 200"));
    EXPECT_EQ(Feed(p, maker_.Make(200, 9100000)), 0);
    EXPECT_EQ(measured_.inst, 100000);

    // Counters that went backwards: an error and no delta; the next delta uses the smaller base.
    EXPECT_EQ(Feed(p, maker_.Make(200, 8000000, 900, 80)), -1);
    EXPECT_TRUE(Logged('E',
                       "Detect abnormal smaller value prev inst: 9100000 miss 3000, curr inst "
                       "8000000 L2 miss 900 L3 miss 80"));
    EXPECT_EQ(Feed(p, maker_.Make(200, 8000500, 950, 90)), 0);
    EXPECT_EQ(measured_.inst, 500);

    // After a reset (the app paused) the next sample is a first sample again.
    p.Reset();
    EXPECT_EQ(Feed(p, maker_.Make(200, 8100000, 990, 95)), -1);
    EXPECT_EQ(Feed(p, maker_.Make(200, 8200000, 999, 99)), 0);
}

TEST_F(PreprocessorTest, ProfileModeFollowsTheBusiestThread) {
    Utils::profile_ = true;
    Preprocessor p;
    uint64_t a = 1000000, b = 1000000;
    for (int i = 0; i < 301; ++i) {  // 301 profiling samples: no deltas
        const bool useA = i % 3 == 0;
        if (useA)
            a += 5000000;
        else
            b += 1000000;  // A: 100 x 5M, B: 200 x 1M
        EXPECT_EQ(Feed(p, maker_.Make(useA ? 11 : 22, useA ? a : b)), -1);
        EXPECT_FALSE(p.HasEvaluated());
    }
    // The choice happens on the 302nd sample, which is then the followed thread's first sample.
    a += 5000000;
    EXPECT_EQ(Feed(p, maker_.Make(11, a)), -1);
    EXPECT_TRUE(p.HasEvaluated());
    EXPECT_EQ(p.GetFollowedTid(), 11u);
    a += 5000000;
    EXPECT_EQ(Feed(p, maker_.Make(11, a)), 0);
    EXPECT_EQ(measured_.inst, 5000000);

    // A sample of the other thread yields nothing and is not the base of the next delta: the
    // followed thread's next sample counts as a first sample.
    b += 1000000;
    EXPECT_EQ(Feed(p, maker_.Make(22, b)), -1);
    a += 5000000;
    EXPECT_EQ(Feed(p, maker_.Make(11, a)), -1);
    a += 5000000;
    EXPECT_EQ(Feed(p, maker_.Make(11, a)), 0);
    EXPECT_EQ(measured_.inst, 5000000);
}

TEST_F(PreprocessorTest, ProfileWithObserveOnlyIsNormalMode) {
    Utils::profile_ = true;
    Utils::observeonly_ = true;
    Preprocessor p;
    EXPECT_TRUE(p.HasEvaluated());
    EXPECT_EQ(Feed(p, maker_.Make(5, 100)), -1);
    EXPECT_EQ(Feed(p, maker_.Make(5, 300)), 0);
    EXPECT_EQ(measured_.inst, 200);
}

// Runs Python's csv module over the dump and returns one line per row: its number of fields.
std::vector<std::string> CsvShape(const std::string& path, std::string* firstColumns = nullptr) {
    const std::string script =
        "import csv,sys\n"
        "rows=list(csv.reader(open(sys.argv[1],newline='')))\n"
        "print('\\n'.join(str(len(r)) for r in rows))\n"
        "print('|'.join(r[0] for r in rows[:3]))\n"
        "print('|'.join(rows[0][:10]))\n"
        "print('|'.join(r[36] for r in rows[:6]))\n";
    FILE* pipe = popen(("python3 -c \"$(cat <<'EOF'\n" + script + "EOF\n)\" " + path).c_str(), "r");
    std::vector<std::string> lines;
    if (!pipe) return lines;
    char buf[4096];
    while (fgets(buf, sizeof(buf), pipe)) {
        std::string line(buf);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    pclose(pipe);
    if (lines.size() < 3) return {};
    if (firstColumns) {
        *firstColumns = lines[lines.size() - 3] + "\n" + lines[lines.size() - 2] + "\n" +
                        lines[lines.size() - 1];
    }
    lines.resize(lines.size() - 3);
    return lines;
}

TEST_F(PreprocessorTest, DumpRowsReadBackAsCsv) {
    Utils::dumpfile_ = true;
    ASSERT_TRUE(root_.WriteFile(kDumpFilePath, "stale file of an earlier writer\n"));
    sp<FileThread> writer;
    {
        Preprocessor p;
        writer = p.GetWriter();
        ASSERT_NE(writer, nullptr);
        uint64_t inst = 1000;
        Feed(p, maker_.Make(300, inst));
        for (int frame = 1; frame <= 650; ++frame) {
            platform::clock::Advance(16667000);
            inst += 1000 + frame;
            // Thread counts 1, 10 and more than the array holds.
            const uint32_t threads = frame % 3 == 0 ? 1 : frame % 3 == 1 ? 10 : 200;
            PERF_SAMPLE s = maker_.Make(300, inst, 1000 + frame, 100 + frame, threads);
            for (uint32_t i = 1; i < kMaxPerfThreads; ++i) s.threads[i].tid = 300 + i;
            ASSERT_EQ(Feed(p, s), 0);
            PREDICTION_DATA predicted{};
            predicted.inst = 1000 + frame;
            predicted.allow_time = 16.5f;
            predicted.sel_cpu_freq = 1804800;
            p.SavePredict(predicted);
        }
        // 650 rows: two batches handed over, 50 rows never handed over.
    }
    writer->join();
    std::string columns;
    const std::vector<std::string> widths = CsvShape(root_.Path(kDumpFilePath), &columns);
    ASSERT_EQ(widths.size(), 601u);
    EXPECT_EQ(widths[0], "108");
    for (size_t row = 1; row < widths.size(); ++row) {
        const uint32_t threads = row % 3 == 0 ? 1 : 10;
        EXPECT_EQ(widths[row], std::to_string(90 + 2 * (threads - 1))) << row;
    }
    EXPECT_EQ(columns,
              "timediff|16.667|16.667\n"
              "timediff|instruction|cycle|cachemiss_L2|cachemiss_L3|schedstat|fps_align_ns|cpu| "
              "clus| CLUS0 freq\n"
              // frames/sec: empty but in the row that closes a second (row 60 of 16.667 ms).
              "frames/sec|||||");
    const std::string text = root_.ReadFile(kDumpFilePath);
    EXPECT_EQ(text.find("stale"), std::string::npos);
    EXPECT_NE(text.find(",60,60,"), std::string::npos);  // OFPS then the frame count
}

TEST_F(PreprocessorTest, BusyWriterLosesNoRow) {
    ASSERT_EQ(platform::MakeDirs(root_.Path("/data")), 0);
    sp<FileThread> writer = new FileThread();
    ASSERT_EQ(writer->Start(), OK);
    size_t handed = 0;
    for (int batch = 0; batch < 20; ++batch) {
        std::vector<PERF_SAVE_RECORD> rows(300);
        for (size_t i = 0; i < rows.size(); ++i) {
            rows[i].timediff = static_cast<uint64_t>(batch * 1000 + static_cast<int>(i)) * 1000;
            rows[i].thread_count = 1;
        }
        handed += rows.size();
        writer->Flush(rows);
        EXPECT_TRUE(rows.empty());
    }
    writer->Exit();
    writer->join();
    EXPECT_FALSE(writer->IsBusy());
    const std::vector<std::string> widths = CsvShape(root_.Path(kDumpFilePath));
    EXPECT_EQ(widths.size(), handed + 1);
    // The rows keep their order: the last one written is the last one handed over.
    const std::string text = root_.ReadFile(kDumpFilePath);
    EXPECT_NE(text.rfind("\n19299,"), std::string::npos);
}

TEST_F(PreprocessorTest, BatchesHandedOverBeforeTheWriterRunsAreWritten) {
    ASSERT_EQ(platform::MakeDirs(root_.Path("/data")), 0);
    sp<FileThread> writer = new FileThread();
    std::vector<PERF_SAVE_RECORD> rows(300);
    writer->Flush(rows);
    writer->Exit();  // the owner went away before the thread ever ran
    ASSERT_EQ(writer->Start(), OK);
    writer->join();
    EXPECT_EQ(CsvShape(root_.Path(kDumpFilePath)).size(), 301u);
}

TEST_F(PreprocessorTest, DumpLineFormats) {
    const std::string header = DumpHeaderLine();
    EXPECT_EQ(std::count(header.begin(), header.end(), ','), 107);
    PERF_SAVE_RECORD r{};
    r.timediff = 2000000;
    r.thread_count = 0;  // no extra threads, and no wrap
    r.inst = -1;         // printed as unsigned
    r.allow_time = 1234567.0f;
    r.frames_per_sec = 0;
    r.ofps = 60;
    r.fps_align_ns = -5;
    const std::string line = FileThread::GetString(r);
    EXPECT_EQ(line.rfind("2000,0,0,0,0,0,-5,", 0), 0u);
    EXPECT_NE(line.find(",18446744073709551615,"), std::string::npos);
    EXPECT_NE(line.find(",1.23457e+06,"), std::string::npos);
    EXPECT_NE(line.find(",60,,0,"), std::string::npos);
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 89);
    EXPECT_EQ(line.back(), '\n');
}

}  // namespace
}  // namespace durazozavid
}  // namespace android
