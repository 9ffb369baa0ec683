// Stereo parameter arrays: export from the record, the text file and the printed form.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rigcal/lmtc.h"

namespace {

// The directory with the golden files comes from the build macro RIGCAL_TEST_DATA_DIR.
const std::string kData = RIGCAL_TEST_DATA_DIR;

// The array the golden files were written from.
std::vector<double> goldenArray() {
    // Thirty-two values in array order. Later tests check entries by index, e.g. [8] = 128000.0
    // and [31] = 108032710.0.
    return {1234.567891, 1230.5,       639.5,     359.25,     0,           -0.123456789012, 0.05,
            -0.001,      128000.0,     96000.0,   1000.0,     1001.123456, 640.0,           360.0,
            0.0,         0.01,         -0.002,    0.0003,     128000.0,    72000.0,         0.001,
            -0.002,      0.0031415926, 0.0573,    -0.11459,   0.18,        -25.0,           -0.02,
            0.01,        0.35,         0.9876543, 108032710.0};
}

// Reads the whole file in binary, so line endings are compared byte for byte. A file that cannot
// be opened yields an empty string, so the comparison fails instead of crashing.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets a fresh directory, which TearDown removes with everything written in it.
class TempDir : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp rewrites the X's in place, so after the call the array holds the created
        // directory's path.
        char pattern[] = "/tmp/rigcal-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
    std::string path(const char* name) const { return dir_ + "/" + name; }
    std::string dir_;
};

using ParamFile = TempDir;

// Saving must reproduce the golden file byte for byte, so any change in number format or spacing
// shows here.
TEST_F(ParamFile, SaveWritesTheGoldenText) {
    std::vector<double> p = goldenArray();
    const std::string file = path("pair0.txt");
    EXPECT_EQ(LMTC_SaveStereoParamsFromArray(p.data(), file.c_str()), 0);
    EXPECT_EQ(readFile(file), readFile(kData + "/stereo_params_golden.txt"));
}

TEST_F(ParamFile, LoadReturnsTheValuesRoundedToTheWrittenDecimals) {
    // Every slot starts at -1.0, so an entry the loader skipped would show up.
    std::vector<double> p(32, -1.0);
    const std::string golden = kData + "/stereo_params_golden.txt";
    EXPECT_EQ(LMTC_LoadStereoParamsToArray(p.data(), golden.c_str()), 0);
    // The file keeps fewer decimals than the array it was saved from. For example, 1234.567891 is
    // read back as 1234.56789, -0.123456789012 as -0.123456789, and 0.0031415926 as 0.00314. Exact
    // equality holds because the literal and the parsed text denote the same double.
    EXPECT_EQ(p[0], 1234.56789);
    EXPECT_EQ(p[8], 128000.0);
    EXPECT_EQ(p[9], 96000.0);
    EXPECT_EQ(p[5], -0.123456789);
    EXPECT_EQ(p[12], 640.0);
    EXPECT_EQ(p[22], 0.00314);
    EXPECT_EQ(p[26], -25.0);
    EXPECT_EQ(p[30], 0.98765);
    EXPECT_EQ(p[31], 108032710.0);

    // Saving what was loaded writes the same text again.
    const std::string again = path("again.txt");
    // The rounded values need no further rounding, so writing them with the same decimals gives
    // identical text.
    EXPECT_EQ(LMTC_SaveStereoParamsFromArray(p.data(), again.c_str()), 0);
    EXPECT_EQ(readFile(again), readFile(golden));
}

TEST_F(ParamFile, ReaderIgnoresLineBreaksAndKindsOfBlank) {
    const std::string file = path("flat.txt");
    // Values are split on any whitespace: a newline, tabs and spaces all separate entries, and the
    // text has no final newline.
    std::ofstream(file) << "1 2 3 4 5 6 7 8 9 10\n11\t12\t13 14 15 16 17 18 19 20 21 22 23 24 "
                           "25 26 27 28 29 30 31 32";
    std::vector<double> p(32, 0.0);
    EXPECT_EQ(LMTC_LoadStereoParamsToArray(p.data(), file.c_str()), 0);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(p[i], i + 1.0);
}

// A file cut after its fourth line still loads without error. Only the entries it contains are
// overwritten.
TEST_F(ParamFile, FileEndingAfterLineFourKeepsTheRest) {
    const std::string golden = readFile(kData + "/stereo_params_golden.txt");
    size_t end = 0;
    // Each find starts where the previous line ended, so end stops just past the fourth newline.
    for (int line = 0; line < 4; ++line) end = golden.find('\n', end) + 1;
    const std::string file = path("short.txt");
    std::ofstream(file) << golden.substr(0, end);
    std::vector<double> p(32, 7.0);
    EXPECT_EQ(LMTC_LoadStereoParamsToArray(p.data(), file.c_str()), 0);
    EXPECT_EQ(p[0], 1234.56789);
    EXPECT_EQ(p[19], 72000.0);
    // Entries 20 to 31 keep their earlier 7.0, so the first four golden lines carry exactly
    // entries 0 to 19.
    for (int i = 20; i < 32; ++i) EXPECT_EQ(p[i], 7.0) << i;
}

// The path's directories do not exist, so neither the reader nor the writer can open it.
TEST_F(ParamFile, FilesThatCannotBeOpenedAreRefused) {
    std::vector<double> p(32, 3.0);
    const std::string missing = path("no/such/dir/params.txt");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(LMTC_LoadStereoParamsToArray(p.data(), missing.c_str()),
              static_cast<int>(0xB0000006u));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "invalid file name!\n");
    // A refused load leaves the caller's array untouched.
    for (double v : p) EXPECT_EQ(v, 3.0);

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(LMTC_SaveStereoParamsFromArray(p.data(), missing.c_str()),
              static_cast<int>(0xB0000006u));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "invalid file name!\n");
    // The writer does not create the missing directories: path "no" still does not exist.
    EXPECT_NE(access(path("no").c_str(), F_OK), 0);
}

// The print function returns 1, and its whole standard output must match the golden print file.
TEST(ParamPrint, PrintsTheGoldenOutput) {
    std::vector<double> p = goldenArray();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(LMTC_PrintTriParamsFromArray(p.data()), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              readFile(kData + "/stereo_params_print_golden.txt"));
}

// A record holding the results of both stereo steps, with distinct values everywhere.
struct FilledRecord {
    // The record is created in the constructor and released in the destructor, so each test gets a
    // record with the same filled values.
    _tagParameters* record = nullptr;
    FilledRecord() {
        // Only the corner grid and board count are set. They decide how much the record allocates.
        _allConfigureParameters config{};
        config.cornerCols = 9;
        config.cornerRows = 6;
        config.boardNum = 4;
        LMTC_TriLocateMemory(config, &record);
        _tagParameters& r = *record;
        // Ten five-double blocks. Entry i of block b is 100*(b+1)+i, e.g. intrinsicMid0[2] = 302
        // and distortion2[0] = 1000, so a value copied from the wrong block is easy to spot.
        double* blocks[] = {r.intrinsic0,     r.intrinsic1,  r.intrinsicMid0, r.intrinsicMid1,
                            r.intrinsic2,     r.distortion0, r.distortion1,   r.distortionMid0,
                            r.distortionMid1, r.distortion2};
        for (int b = 0; b < 10; ++b)
            for (int i = 0; i < 5; ++i) blocks[b][i] = 100.0 * (b + 1) + i;
        for (double* d :
             {r.distortion0, r.distortion1, r.distortionMid0, r.distortionMid1, r.distortion2}) {
            // Entries 3 and 4 of every distortion block are zeroed, leaving only the first three
            // non-zero. Those are the three the parameter array holds, at [5..7] and [15..17].
            d[3] = 0.0;
            d[4] = 0.0;
        }
        r.width0 = 1280, r.height0 = 960;
        r.width1 = 4000, r.height1 = 3000;
        r.width2 = 640, r.height2 = 480;
        for (int i = 0; i < 3; ++i) {
            r.rotation0[i] = 0.01 * (i + 1);
            r.rotation1[i] = 0.02 * (i + 1);
            r.rotationDeg0[i] = 1.0 * (i + 1);
            r.rotationDeg1[i] = 2.0 * (i + 1);
        }
        r.avgReProj0 = 0.25, r.avgReProj1 = 0.5;
        r.difXlXr0 = 1.5, r.difXlXr1 = 2.5;
    }
    ~FilledRecord() { LMTC_TriReleaseMemory(record); }
};

TEST(GetParams, PairZeroComesFromSlotZeroAndTheMidCameraAsRefinedByPairZero) {
    FilledRecord filled;
    _tagParameters& r = *filled.record;
    r.baselineAlongX0 = 1;
    const double t[3] = {-25.0, 0.3, 0.1};
    std::copy(t, t + 3, r.translation0);
    r.distortion0[1] = 0.5;   // k2 of slot 0 positive
    r.distortion1[1] = -0.5;  // k2 of slot 1 negative
    std::vector<double> p(32, -9.0);
    // A null second array asks for pair zero only.
    LMTC_getParams(&r, p.data(), nullptr);

    for (int i = 0; i < 5; ++i) EXPECT_EQ(p[i], r.intrinsic0[i]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p[5 + i], r.distortion0[i]);
    // Image sizes are stored times 100: 1280 x 960 becomes 128000 and 96000, and the mid camera's
    // 4000 x 3000 becomes 400000 and 300000 at [18] and [19].
    EXPECT_EQ(p[8], 128000.0);
    EXPECT_EQ(p[9], 96000.0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(p[10 + i], r.intrinsicMid0[i]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p[15 + i], r.distortionMid0[i]);
    EXPECT_EQ(p[18], 400000.0);
    EXPECT_EQ(p[19], 300000.0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p[20 + i], r.rotation0[i]);
        EXPECT_EQ(p[23 + i], r.rotationDeg0[i]);
    }
    // Entry [26] is the baseline component t[0] = -25 itself. The other two entries are derived
    // from it: -25/1000 = -0.025, times 0.8 gives -0.02, and times -0.4 gives 0.01.
    EXPECT_EQ(p[26], -25.0);
    EXPECT_DOUBLE_EQ(p[27], -0.02);
    EXPECT_DOUBLE_EQ(p[28], 0.01);
    EXPECT_EQ(p[29], 0.25);
    EXPECT_EQ(p[30], 1.5);
    // The last entry is the same constant for either pair; it does not come from the record.
    EXPECT_EQ(p[31], 108032710.0);
}

TEST(GetParams, PairOneWithAVerticalBaseline) {
    FilledRecord filled;
    _tagParameters& r = *filled.record;
    r.baselineAlongX1 = 0;
    const double t[3] = {0.7, 40.0, -3.0};
    std::copy(t, t + 3, r.translation1);
    r.distortion1[1] = 0.0;  // zero counts as negative
    r.distortion2[1] = 0.1;
    std::vector<double> pair0(32, -9.0), pair1(32, -9.0);
    // Only pair one is filled here. The pair-zero vector is never passed, so it keeps its -9.0
    // fill.
    LMTC_getParams(&r, nullptr, pair1.data());
    for (double v : pair0) EXPECT_EQ(v, -9.0);

    // Pair one starts from the mid camera refined by pair one, then slot 2's camera at [10..14].
    for (int i = 0; i < 5; ++i) EXPECT_EQ(pair1[i], r.intrinsicMid1[i]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pair1[5 + i], r.distortionMid1[i]);
    EXPECT_EQ(pair1[8], 400000.0);
    EXPECT_EQ(pair1[9], 300000.0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(pair1[10 + i], r.intrinsic2[i]);
    // Slot 2's 640 x 480 image gives 64000 and 48000.
    EXPECT_EQ(pair1[18], 64000.0);
    EXPECT_EQ(pair1[19], 48000.0);
    EXPECT_EQ(pair1[20], r.rotation1[0]);
    EXPECT_EQ(pair1[25], r.rotationDeg1[2]);
    // With a vertical baseline the main component is t[1] = 40. Entry [26] is -(40/1000)*0.8 =
    // -0.032, entry [28] is (40/1000)*0.4 = 0.016, and [27] holds 40 itself.
    EXPECT_DOUBLE_EQ(pair1[26], ((40.0 * -1.0) / 1000) * 0.8);
    EXPECT_EQ(pair1[27], 40.0);
    EXPECT_DOUBLE_EQ(pair1[28], ((40.0 * 1.0) / 1000) * 0.4);
    EXPECT_EQ(pair1[29], 0.5);
    EXPECT_EQ(pair1[30], 2.5);
    EXPECT_EQ(pair1[31], 108032710.0);
}

}  // namespace
