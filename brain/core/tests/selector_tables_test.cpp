/*
 * Checks how the Selector loads its power table, package mapping and weight files from the
 * fixture's temporary root, and what it derives from them: tables, CPU and DDR levels, log lines
 * and the weight-table property. Each test writes its files with the Write* helpers and then calls
 * Make, so the files must be in place before the selector is made. Logged, CountLines and capture_
 * inspect what was logged. Utils::loglevel_ enables the 'D' lines, Utils::dumpfile_ enables the
 * published property, and Utils::debug_ enables the per-step diagnostics. The last tests cover the
 * runtime model, the nearest-level lookup and whether the shipped data files agree with one
 * another.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "selector_fixture.h"

namespace android {
namespace durazozavid {
namespace {

class SelectorTablesTest : public SelectorTest {
  protected:
    // "<unset>" is returned when the key has no value, so a test can tell that a property was
    // never published.
    static std::string Property(const char* key) {
        char value[PROPERTY_VALUE_MAX] = {};
        property_get(key, value, "<unset>");
        return value;
    }
};

TEST_F(SelectorTablesTest, ReadsTheThreeFilesAndDerivesLevelsFromTheHighestCluster) {
    // Fields are cluster, CPU, DDR and power. The key (1, 600, 900) appears twice, and the later
    // 3.5 is the value checked below.
    WritePower("0,300,300,1.5\n1,600,900,2.5\n1,600,900,3.5\n");  // a later line replaces
    // Because the first match wins, com.a maps to weight file 2, which is why the weights are
    // written with index 2.
    WriteMapping("com.a,2\ncom.b,3\ncom.a,4\n");                  // the first match wins
    // Clusters 0 and 1 give a table size of 2. Cluster 1 has CPUs 300, 600 and 900, and its
    // highest CPU, 900, has DDR 600 and 1200, which are the two DDR levels expected.
    WriteWeights(
        "0,100,300,1,1,1,1\n1,300,300,1,1,1,1\n1,900,600,1,1,1,1\n"
        "1,900,1200,1,1,1,1\n1,600,300,1,1,1,1\n",
        2);
    // Level 3 lets the 'D' lines checked below be logged.
    Utils::loglevel_ = 3;
    sp<Selector> selector = Make("com.a");
    EXPECT_EQ(selector->GetPowerTable().at(1).at(600).at(900), 3.5);
    EXPECT_EQ(selector->GetWeightTable().size(), 2u);
    // Levels: the CPU frequencies of cluster 1 and the DDR frequencies of its highest CPU.
    EXPECT_EQ(selector->GetCpuLevels(), (std::vector<int>{300, 600, 900}));
    EXPECT_EQ(selector->GetDdrLevels(), (std::vector<int>{600, 1200}));
    EXPECT_TRUE(Logged('D', "[Selector] package name  com.a mapping to 2."));
    EXPECT_TRUE(Logged('D', "[Selector] Successfully reading /vendor/etc/ais/power_data.csv!"));
    // dumpfile_ is not set in this test, so nothing is published.
    EXPECT_EQ(Property(kWeightTableProperty), "<unset>");  // only published while dumping
}

TEST_F(SelectorTablesTest, MalformedLinesAreLoggedWithTheirNumbersAndSkipped) {
    WritePower(
        "0,300,300\n"            // line 2: three fields
        "0,300,300,1.5\n"        // line 3: good
        "\n"                     // line 4: empty
        "x,300,300,1.5\n"        // line 5: not a number
        "0,300,300,1.5,7\n"      // line 6: five fields
        "0,600,300,abc\n"        // line 7: power not a number
        "0,900, 300 ,2e1\n"      // line 8: blanks and an exponent are numbers
        "0,99999999999,300,1\n"  // line 9: out of int range
        "0;300;300;1\n");        // line 10: no comma at all
    // A mapping line without a comma is refused. With no usable mapping, the default weight file 1
    // is loaded, as the kWeightFile1 message below shows.
    WriteMapping("com.example.app\n");
    // The six-field weight line is refused and the seven-field one is kept, which leaves one DDR
    // entry under (0, 300).
    WriteWeights("0,300,300,0.001,0.01,0.002\n0,300,300,1,1,1,1\n");
    sp<Selector> selector = Make();
    for (unsigned line : {2u, 4u, 5u, 6u, 7u, 9u, 10u}) {
        EXPECT_TRUE(Logged('E', "[Selector] /vendor/etc/ais/power_data.csv ->  line " +
                                    std::to_string(line) + " : Error data!"))
            << line;
    }
    EXPECT_FALSE(Logged('E', "[Selector] /vendor/etc/ais/power_data.csv ->  line 3 : Error data!"));
    EXPECT_EQ(selector->GetPowerTable().at(0).at(900).at(300), 20.0);
    EXPECT_EQ(selector->GetPowerTable().at(0).size(), 2u);
    EXPECT_TRUE(Logged('E',
                       "[Selector] /vendor/etc/ais/package_name_mapping.txt ->  line 2 : "
                       "Error data!"));
    EXPECT_TRUE(
        Logged('E', std::string("[Selector] ") + kWeightFile1 + " ->  line 2 : Error data!"));
    EXPECT_EQ(selector->GetWeightTable().at(0).at(300).size(), 1u);
}

// The property text starts with "DEFAULT : " exactly when the selector fell back to file 1. This
// happens for an unknown package, for index -1 and for a missing mapping file, but not for an
// explicit 1.
TEST_F(SelectorTablesTest, MappingFallsBackToWeightFileOne) {
    Utils::dumpfile_ = true;
    WriteWeights("1,300,300,1,1,1,1\n", 1);
    const struct {
        const char* mapping;  // nullptr: no mapping file
        const char* property;
    } cases[] = {
        {"com.other,2\n", "DEFAULT : weight_file_1.csv"},
        {"com.example.app,-1\n", "DEFAULT : weight_file_1.csv"},
        {nullptr, "DEFAULT : weight_file_1.csv"},
        {"com.example.app,1\n", "weight_file_1.csv"},
    };
    for (const auto& c : cases) {
        // The mapping is removed before each case so an earlier case's file cannot leak into the
        // nullptr case.
        unlink(root_.Path(kPackageMappingPath).c_str());
        if (c.mapping) WriteMapping(c.mapping);
        capture_.Clear();
        sp<Selector> selector = Make();
        // A CPU level of 300 shows that weight file 1 was loaded in every case.
        EXPECT_EQ(selector->GetCpuLevels(), std::vector<int>{300}) << c.property;
        EXPECT_EQ(Property(kWeightTableProperty), c.property);
        // rfind("DEFAULT", 0) == 0 is a starts-with test. The error about the package is expected
        // only in the fallback cases.
        EXPECT_EQ(Logged('E',
                         "[Selector] package name  com.example.app mapping for nothing. Use "
                         "default file."),
                  std::string(c.property).rfind("DEFAULT", 0) == 0);
    }
}

// The mapping names weight file 7, which is never written, and no power file exists either.
TEST_F(SelectorTablesTest, MissingFilesLeaveEmptyTables) {
    Utils::dumpfile_ = true;
    WriteMapping("com.example.app,7\n");
    sp<Selector> selector = Make();
    EXPECT_TRUE(Logged('E', "[Selector] Unable to open  /vendor/etc/ais/power_data.csv!"));
    EXPECT_TRUE(Logged('E',
                       "[Selector] Unable to open/vendor/etc/ais/weight_table/"
                       "weight_file_7.csv!"));
    EXPECT_EQ(Property(kWeightTableProperty),
              "Unable to open/vendor/etc/ais/weight_table/weight_file_7.csv");
    EXPECT_TRUE(selector->GetCpuLevels().empty());
    EXPECT_TRUE(selector->GetDdrLevels().empty());
    // Without levels nothing is found: the scale-back keeps the frequency.
    EXPECT_EQ(selector->GetNearestFrequency(selector->GetCpuLevels(), 500.0f), 0);
    EXPECT_EQ(selector->ScaleBackCpuFreq(1234u), 1234u);
}

TEST_F(SelectorTablesTest, RuntimeModelAndPointText) {
    WriteWeights("1,300,300,0.001,0.01,0.002,100\n");
    sp<Selector> selector = Make();
    SelectorInput input;
    input.inst = 1000000;
    input.cachemiss_L2 = 10000;
    input.cachemiss_L3 = 1000;
    // Worked example: 100 + 0.001·1000000 + 0.01·1000 (L3) + 0.002·10000 (L2) = 100 + 1000 + 10 +
    // 20 = 1130.
    EXPECT_EQ(selector->CalculateRuntime_us(CpuDdrInfo(1, 300, 300), input), 1130.0f);
    Utils::loglevel_ = 3;
    // (1, 300, 600) is not in the weight table. The runtime is NaN, and the debug line prints the
    // point with runtime and power at their inf defaults.
    EXPECT_TRUE(std::isnan(selector->CalculateRuntime_us(CpuDdrInfo(1, 300, 600), input)));
    EXPECT_TRUE(Logged('D',
                       "[Selector] weight table does not contains: CpuDdrInfo(cluster = 1, "
                       "cpu = 300, ddr = 600, runtime = inf, power = inf)"));
    EXPECT_EQ(CpuDdrInfo(1, 2, 3).ToString(),
              "CpuDdrInfo(cluster = 1, cpu = 2, ddr = 3, runtime = inf, power = inf)");
    // 3000000000 converted to int wraps modulo 2^32 to -1294967296. Floats print with six
    // significant digits, so 1234567 becomes 1.23457e+06.
    CpuDdrInfo big(0, -5, static_cast<int>(3000000000u));
    big.runtime = 16.667f;
    big.power = 1234567.0f;
    EXPECT_EQ(big.ToString(),
              "CpuDdrInfo(cluster = 0, cpu = -5, ddr = -1294967296, runtime = 16.667, power = "
              "1.23457e+06)");
}

// The result is the smallest level strictly above the target, or the highest level when none is
// above. For example, 300 gives 600 rather than 300, and 1000 gives 900.
TEST_F(SelectorTablesTest, NearestFrequencyIsStrictlyAbove) {
    WriteWeights("1,300,300,1,1,1,1\n");
    sp<Selector> selector = Make();
    const std::vector<int> levels = {300, 600, 900};
    const struct {
        float target;
        int level;
    } cases[] = {{450, 600}, {600, 900}, {1000, 900}, {100, 300}, {299.9f, 300}, {300, 600}};
    for (const auto& c : cases) {
        EXPECT_EQ(selector->GetNearestFrequency(levels, c.target), c.level) << c.target;
    }
    // A single level is returned whatever the target.
    EXPECT_EQ(selector->GetNearestFrequency({700}, 5000.0f), 700);
    Utils::loglevel_ = 3;
    Utils::debug_ = true;
    selector->GetNearestFrequency(levels, 450.0f);
    EXPECT_TRUE(Logged('D', "[Selector][GetNearestFrequency] targetFreq = 450.000000"));
    // Both 300 and 600 lie 150 away from 450, and exactly two diff lines with that value are
    // expected.
    EXPECT_EQ(CountLines('D', "[Selector][GetNearestFrequency] \t diff = 150.000000"), 2u);
}

// The shipped demonstration tables: cluster 1 carries every CPU level (the highest cluster's
// frequencies) at every DDR level, so the calibrator's estimates at (1, ScaleBackCpuFreq(f), ddr)
// are numbers; and every point of the weight files has a power.
TEST_F(SelectorTablesTest, ShippedTablesSatisfyTheCalibratorCoupling) {
    // The shipped files are copied from BRAIN_DATA_DIR into the temporary root so that Make reads
    // them as it would on a device.
    for (const char* file : {"power_data.csv", "package_name_mapping.txt",
                             "weight_table/weight_file_1.csv", "weight_table/weight_file_2.csv"}) {
        std::ifstream in(std::string(BRAIN_DATA_DIR) + "/vendor/etc/ais/" + file);
        ASSERT_TRUE(in.is_open()) << file;
        std::stringstream text;
        text << in.rdbuf();
        ASSERT_TRUE(root_.WriteFile(std::string("/vendor/etc/ais/") + file, text.str()));
    }
    for (const char* package : {"com.velmora.launcher", "com.example.racer"}) {
        capture_.Clear();
        sp<Selector> selector = Make(package);
        // No 'E' line may appear while either package's tables load.
        for (const std::string& line : capture_.Lines()) EXPECT_NE(line[0], 'E') << line;
        ASSERT_GE(selector->GetCpuLevels().size(), 4u);
        ASSERT_GE(selector->GetDdrLevels().size(), 4u);
        SelectorInput input;
        input.inst = 4000000;
        input.cachemiss_L2 = 20000;
        input.cachemiss_L3 = 3000;
        // Each requested frequency is scaled back to a CPU level. Its runtime at cluster 1 must be
        // a positive number at every DDR level.
        for (unsigned request : {300000u, 710400u, 1401600u, 1766400u, 2419200u, 2900000u}) {
            const unsigned cpu = selector->ScaleBackCpuFreq(request);
            for (int ddr : selector->GetDdrLevels()) {
                const float runtime =
                    selector->CalculateRuntime_us(CpuDdrInfo(1, static_cast<int>(cpu), ddr), input);
                EXPECT_FALSE(std::isnan(runtime)) << request << " " << ddr;
                EXPECT_GT(runtime, 0.0f);
            }
        }
        // at() throws for a missing point, so a weight point without power fails the test, just as
        // a non-positive power does.
        for (const auto& cluster : selector->GetWeightTable()) {
            for (const auto& cpu : cluster.second) {
                for (const auto& ddr : cpu.second) {
                    EXPECT_GT(
                        selector->GetPowerTable().at(cluster.first).at(cpu.first).at(ddr.first),
                        0.0);
                }
            }
        }
    }
}

}  // namespace
}  // namespace durazozavid
}  // namespace android
