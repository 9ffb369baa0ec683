// rigcal_render: writes a rendered four-board target as an image (PNG or PGM, by the name's
// ending) and its true corner
// positions as text ("board row column x y" per line), for looking at renders by eye and for
// feeding other tools.
//
// usage: rigcal_render WIDTH HEIGHT COLS ROWS IMAGE.png|IMAGE.pgm TRUTH.txt [ROLL_DEGREES]
// [markers]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <opencv2/imgcodecs.hpp>

#include "target_render.h"

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr,
                     "usage: %s WIDTH HEIGHT COLS ROWS IMAGE.pgm TRUTH.txt [ROLL_DEGREES] "
                     "[markers]\n",
                     argv[0]);
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    rigcal_render::TargetLayout layout;
    layout.cols = std::atoi(argv[3]);
    layout.rows = std::atoi(argv[4]);
    if (argc > 7) layout.rollDegrees = std::atof(argv[7]);
    if (width < 16 || height < 16 || layout.cols < 3 || layout.rows < 3) {
        std::fprintf(stderr, "image at least 16 x 16, boards at least 3 x 3 corners\n");
        return 2;
    }
    const double f = 0.9 * width;
    const rigcal_render::Camera camera{
        f, f, width / 2.0 - 0.5, height / 2.0 - 0.5, -0.12, 0.05, 0.0, width, height};
    rigcal_render::Scene scene = rigcal_render::fourBoardTarget(camera, layout);
    scene.markers = argc > 8 && std::strcmp(argv[8], "markers") == 0;
    const cv::Mat image = rigcal_render::render(camera, scene, rigcal_render::Options());

    if (!cv::imwrite(argv[5], image)) {
        std::fprintf(stderr, "%s: cannot write the image\n", argv[5]);
        return 1;
    }

    FILE* text = std::fopen(argv[6], "w");
    if (text == nullptr) {
        std::perror(argv[6]);
        return 1;
    }
    const rigcal_render::Truth truth = rigcal_render::groundTruth(camera, scene);
    for (size_t b = 0; b < truth.corners.size(); ++b)
        for (size_t k = 0; k < truth.corners[b].size(); ++k)
            std::fprintf(text, "%zu %zu %zu %.4f %.4f\n", b, k / layout.cols, k % layout.cols,
                         truth.corners[b][k].x, truth.corners[b][k].y);
    std::fclose(text);
    return 0;
}
