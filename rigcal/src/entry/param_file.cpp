// The stereo parameter text file and the labelled print-out of a parameter array.
#include <cstdio>

#include "engine_messages.h"
#include "rigcal/lmtc.h"

namespace {

// Lines 1 and 3 (intrinsics) keep 5 decimals, lines 2 and 4 (distortion with the encoded image
// sizes) 9 decimals, the rest 5, and the tag 1.
constexpr const char kIntrinsicLine[] = "%.5lf   %.5lf   %.5lf\t%.5lf\t%.5lf \n";
constexpr const char kDistortionLine[] = "%.9lf   %.9lf   %.9lf   %.9lf   %.9lf\n";
constexpr const char kTripleLine[] = "%.5lf   %.5lf   %.5lf\n";
constexpr const char kErrorLine[] = "%.5lf   %.5lf   %.1lf\n";
constexpr const char kPrintedValue[] = "%6.6f \t";

void printValues(const double* values, int count) {
    for (int i = 0; i < count; ++i) std::printf(kPrintedValue, values[i]);
}

}  // namespace

extern "C" int LMTC_SaveStereoParamsFromArray(double* p, const char* path) {
    std::FILE* file = path != nullptr ? std::fopen(path, "w") : nullptr;
    if (file == nullptr) {
        std::fputs(rigcal::msg::kInvalidFileName, stdout);
        return RIGCAL_ERR_FILE;
    }
    std::fprintf(file, kIntrinsicLine, p[0], p[1], p[2], p[3], p[4]);
    std::fprintf(file, kDistortionLine, p[5], p[6], p[7], p[8], p[9]);
    std::fprintf(file, kIntrinsicLine, p[10], p[11], p[12], p[13], p[14]);
    std::fprintf(file, kDistortionLine, p[15], p[16], p[17], p[18], p[19]);
    std::fprintf(file, kTripleLine, p[20], p[21], p[22]);
    std::fprintf(file, kTripleLine, p[23], p[24], p[25]);
    std::fprintf(file, kTripleLine, p[26], p[27], p[28]);
    std::fprintf(file, kErrorLine, p[29], p[30], p[31]);
    return std::fclose(file);
}

extern "C" int LMTC_LoadStereoParamsToArray(double* p, const char* path) {
    std::FILE* file = path != nullptr ? std::fopen(path, "r") : nullptr;
    if (file == nullptr) {
        std::fputs(rigcal::msg::kInvalidFileName, stdout);
        return RIGCAL_ERR_FILE;
    }
    // The counts are not checked: whatever the file does not supply keeps its value.
    for (int first : {0, 5, 10, 15}) {
        (void)std::fscanf(file, "%lf %lf %lf %lf %lf", &p[first], &p[first + 1], &p[first + 2],
                          &p[first + 3], &p[first + 4]);
    }
    for (int first : {20, 23, 26}) {
        (void)std::fscanf(file, "%lf %lf %lf", &p[first], &p[first + 1], &p[first + 2]);
    }
    (void)std::fscanf(file, "%lf %lf", &p[29], &p[30]);
    (void)std::fscanf(file, "%lf", &p[31]);
    std::fclose(file);
    return 0;
}

extern "C" int LMTC_PrintTriParamsFromArray(double* p) {
    // One printed line per group of values; a group with a label starts a section.
    struct Group {
        const char* label;
        int first;
        int count;
    };
    const Group groups[] = {
        {rigcal::msg::kLeftIntrinsicLabel, 0, 5},   {nullptr, 5, 5},
        {rigcal::msg::kRightIntrinsicLabel, 10, 5}, {nullptr, 15, 5},
        {rigcal::msg::kRotationRadLabel, 20, 3},    {rigcal::msg::kRotationDegLabel, 23, 3},
        {rigcal::msg::kTranslationLabel, 26, 3},    {rigcal::msg::kErrorsLabel, 29, 2},
    };
    int result = 0;
    for (const Group& group : groups) {
        if (group.label != nullptr) std::printf("%s\n", group.label);
        printValues(p + group.first, group.count);
        result = std::printf("\n");
    }
    return result;
}
