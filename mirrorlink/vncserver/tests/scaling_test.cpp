#include <gtest/gtest.h>

#include <ostream>

#include "scaling.h"

namespace vdsrv {
namespace {

TEST(ScalingTest, AspectFit) {
    uint32_t w, h;
    ASSERT_TRUE(FitAspectRatio(800, 480, 1024, 600, &w, &h));
    EXPECT_EQ(w, 1000u);
    EXPECT_EQ(h, 600u);
    ASSERT_TRUE(FitAspectRatio(800, 480, 800, 1000, &w, &h));
    EXPECT_EQ(w, 800u);
    EXPECT_EQ(h, 480u);
    EXPECT_FALSE(FitAspectRatio(800, 0, 800, 480, &w, &h));
}

struct ScalingCase {
    const char* name;
    ScalingInput in;
    ScalingState before;
    uint16_t send_w, send_h;
    int32_t desktop_size;
};

// What ctest lists beside the case's name (the struct's bytes hold padding).
void PrintTo(const ScalingCase& c, std::ostream* out) {
    *out << c.in.width << "x" << c.in.height << " asked, display " << c.in.client_width << "x"
         << c.in.client_height;
}

class ScalingDecision : public ::testing::TestWithParam<ScalingCase> {};

TEST_P(ScalingDecision, GivesTheSizeToSend) {
    const ScalingCase& c = GetParam();
    ScalingState s = c.before;
    EXPECT_EQ(DecideScaling(c.in, &s), 0u);
    EXPECT_EQ(s.send_width, c.send_w);
    EXPECT_EQ(s.send_height, c.send_h);
    EXPECT_EQ(s.previous_width, c.send_w);
    EXPECT_EQ(s.previous_height, c.send_h);
    EXPECT_EQ(s.desktop_size_needed, c.desktop_size);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ScalingDecision,
    ::testing::Values(
        // A first request of 1280 x 720 from a 1280 x 720 display on an 800 x 480 server.
        ScalingCase{
            "client_display_first", {1280, 720, 1280, 720, 800, 480, true, 0}, {}, 1280, 720, 1},
        // No display configuration: the request is served as it is.
        ScalingCase{"unknown_display", {800, 480, 0, 0, 800, 480, true, 0}, {}, 800, 480, 0},
        // The same request again, display equal to it: nothing to change.
        ScalingCase{"repeat_matching",
                    {1280, 720, 1280, 720, 800, 480, true, 0},
                    {1280, 720, 1280, 720, 1},
                    1280,
                    720,
                    0},
        // The same request again on a 1024 x 600 display: fitted to 1000 x 600.
        ScalingCase{"repeat_fitted",
                    {800, 480, 1024, 600, 800, 480, true, 0},
                    {800, 480, 800, 480, 0},
                    1000,
                    600,
                    1},
        // Server-sized request, display of another size: fitted.
        ScalingCase{
            "server_sized_fitted", {800, 480, 1280, 720, 800, 480, true, 0}, {}, 1200, 720, 1},
        // The same request again, only its width matching the 1280 x 720 display: still
        // fitted, as is one where only the height matches.
        ScalingCase{"repeat_width_matching",
                    {1280, 600, 1280, 720, 800, 480, true, 0},
                    {1280, 600, 1280, 600, 0},
                    1200,
                    720,
                    1},
        ScalingCase{"repeat_height_matching",
                    {1000, 720, 1280, 720, 800, 480, true, 0},
                    {1000, 720, 1000, 720, 0},
                    1200,
                    720,
                    1},
        // Growing request without a known display.
        ScalingCase{
            "growing", {640, 400, 0, 0, 800, 480, true, 0}, {320, 200, 320, 200, 0}, 640, 400, 1}),
    [](const ::testing::TestParamInfo<ScalingCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vdsrv
