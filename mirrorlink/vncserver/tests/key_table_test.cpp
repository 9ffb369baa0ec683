/*
 * Tests the hard-key table and key routing. SetUp fills a fresh table of kKeyRows rows for each
 * fixture test. FindKeyRow returns a key's row or -1, MapKey stores a target in a key's row and
 * reports an outcome, and RouteKey sends a key to the application, to the table, or nowhere.
 */
#include <gtest/gtest.h>

#include "key_table.h"

namespace vdsrv {
namespace {

class KeyTableTest : public ::testing::Test {
  protected:
    void SetUp() override { FillKeyTable(rows_); }
    KeySymbolEntry rows_[kKeyRows];
};

// Checks the first and last row of each range: for example, rows 64 to 76 hold 0x30000100 to
// 0x3000010C. A key between ranges, such as 0x30000040, has no row.
TEST_F(KeyTableTest, RowsFollowTheFiveRanges) {
    struct Row {
        int index;
        uint32_t key;
    } expected[] = {{0, 0x30000000},   {63, 0x3000003F},  {64, 0x30000100},  {76, 0x3000010C},
                    {77, 0x30000200},  {331, 0x300002FE}, {332, 0x30000300}, {343, 0x3000030B},
                    {344, 0x30000400}, {353, 0x30000409}};
    for (const Row& r : expected) {
        EXPECT_EQ(rows_[r.index].key, r.key) << r.index;
        EXPECT_EQ(rows_[r.index].mapped, 0u);
    }
    EXPECT_EQ(FindKeyRow(rows_, 0x30000040), -1);
}

TEST_F(KeyTableTest, MappingRule) {
    struct Case {
        uint32_t key, target;
        MapOutcome outcome;
        uint32_t result;
    } cases[] = {
        {0x30000205, 0x30000210, MapOutcome::Mapped, 0x30000210},
        {0x30000205, 0x30000401, MapOutcome::OutsideContext, 0x30000210},
        {0x30000206, 0x30000401, MapOutcome::OutsideContext, 0},
        {0x30000401, 0x30000205, MapOutcome::OutsideContext, 0},
        {0x30000401, 0x30000409, MapOutcome::Mapped, 0x30000409},
        {0x30000001, 0x30000405, MapOutcome::Mapped, 0x30000405},
        {0x30000500, 0x30000001, MapOutcome::NotInTable, 0},
        {0x30000001, 0x30000040, MapOutcome::InvalidTarget, 0x30000405},
        {0x30000001, 0, MapOutcome::TargetZero, 0x30000405},
    };
    // Cases run in order on one table, so a refused mapping reports the row's earlier one:
    // 0x30000205 still shows 0x30000210 from the first case.
    for (const Case& c : cases) {
        MapResult r = MapKey(rows_, c.key, c.target);
        EXPECT_EQ(r.outcome, c.outcome) << std::hex << c.key << " -> " << c.target;
        EXPECT_EQ(r.mapping, c.result) << std::hex << c.key << " -> " << c.target;
    }
    // The later OutsideContext attempt left the first case's stored mapping in place.
    EXPECT_EQ(rows_[FindKeyRow(rows_, 0x30000205)].mapped, 0x30000210u);
}

TEST(KeyRouteTest, KeysGoToTheApplicationTheTableOrNowhere) {
    EXPECT_EQ(RouteKey(0xFF0D), KeyRoute::Application);
    EXPECT_EQ(RouteKey(0x20), KeyRoute::Application);
    EXPECT_EQ(RouteKey(0x01000100), KeyRoute::Application);
    EXPECT_EQ(RouteKey(0x0110FFFF), KeyRoute::Application);
    EXPECT_EQ(RouteKey(0xFF0E), KeyRoute::Dropped);
    EXPECT_EQ(RouteKey(0x1F), KeyRoute::Dropped);
    EXPECT_EQ(RouteKey(0x30000205), KeyRoute::HardKey);
    EXPECT_EQ(RouteKey(0x30000040), KeyRoute::HardKey);  // the table then drops it
}

}  // namespace
}  // namespace vdsrv
