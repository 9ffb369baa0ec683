// Where the selector's model lives on the handset (under VENDOR_ROOT, see platform::RootPath):
// the power table, the package-to-weight-file mapping and the weight files, one per group of
// packages. The handset simulator reads the same files by these names.
#pragma once

#include <string>

namespace android {
namespace durazozavid {

constexpr const char* kPowerTablePath = "/vendor/etc/ais/power_data.csv";
constexpr const char* kPackageMappingPath = "/vendor/etc/ais/package_name_mapping.txt";
constexpr const char* kWeightTableDir = "/vendor/etc/ais/weight_table/";

// The name of weight file `number` within kWeightTableDir: "weight_file_<number>.csv".
inline std::string WeightFileName(int number) {
    return "weight_file_" + std::to_string(number) + ".csv";
}

inline std::string WeightTablePath(int number) {
    return kWeightTableDir + WeightFileName(number);
}

}  // namespace durazozavid
}  // namespace android
