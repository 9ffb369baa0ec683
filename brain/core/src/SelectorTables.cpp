// The selector's model: the power table, the package-to-weight-file mapping and the weight table,
// read once from /vendor/etc/ais/, and the runtime model over them.
#include <cutils/properties.h>
#include <platform/root.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>

#include "Selector.h"
#include "SelectorProperties.h"
#include "StringHelpers.h"
#include "Utils.h"

namespace android {
namespace durazozavid {

namespace {

// Decimal int as the tables write it: leading blanks and a sign, digits up to the first other
// character. A field without digits, or one out of int range, is not a number.
bool ParseIntField(const std::string& field, int& value) {
    const char* begin = field.c_str();
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return false;
    value = static_cast<int>(parsed);
    return true;
}

template <typename Real>
bool ParseRealField(const std::string& field, Real& value) {
    const char* begin = field.c_str();
    char* end = nullptr;
    const Real parsed = std::is_same<Real, float>::value
                            ? static_cast<Real>(std::strtof(begin, &end))
                            : static_cast<Real>(std::strtod(begin, &end));
    if (end == begin) return false;
    value = parsed;
    return true;
}

enum class LineVerdict { kTaken, kErrorData, kStop };

// Walks the data lines of a table file: skips the header, splits every further line at ","
// and hands lines of `fieldCount` fields to `take`. Lines of another width, and lines whose
// numbers do not parse (kErrorData), are logged as error data and skipped; kStop ends the
// reading. Returns false when the file cannot be opened (nothing is logged then).
bool ReadTableFile(const std::string& path, size_t fieldCount,
                   const std::function<LineVerdict(const std::vector<std::string>&)>& take) {
    std::ifstream in(platform::RootPath(path));
    if (!in.is_open()) return false;
    std::string line;
    if (!std::getline(in, line)) return true;
    AIS_LOGD("[Selector] Successfully reading %s!", path.c_str());
    unsigned lineNumber = 1;
    std::vector<std::string> fields;
    while (std::getline(in, line)) {
        ++lineNumber;
        fields.clear();
        Split(line, ',', fields);
        const LineVerdict verdict =
            fields.size() == fieldCount ? take(fields) : LineVerdict::kErrorData;
        if (verdict == LineVerdict::kStop) break;
        if (verdict == LineVerdict::kErrorData) {
            AIS_LOGE("[Selector] %s ->  line %u : Error data!", path.c_str(), lineNumber);
        }
    }
    return true;
}

}  // namespace

void Selector::ReadPowerTable() {
    const bool opened = ReadTableFile(kPowerTablePath, 4, [this](const auto& f) {
        int cluster, cpu, ddr;
        double power;
        if (!ParseIntField(f[0], cluster) || !ParseIntField(f[1], cpu) ||
            !ParseIntField(f[2], ddr) || !ParseRealField(f[3], power)) {
            return LineVerdict::kErrorData;
        }
        powerTable_[cluster][cpu][ddr] = power;
        return LineVerdict::kTaken;
    });
    if (!opened) AIS_LOGE("[Selector] Unable to open  %s!", kPowerTablePath);
}

void Selector::GetPkgnameMapping(const std::string& package, int& number) {
    bool matched = false;
    const bool opened = ReadTableFile(kPackageMappingPath, 2, [&](const auto& f) {
        int mapped;
        if (!ParseIntField(f[1], mapped)) return LineVerdict::kErrorData;
        if (f[0] != package) return LineVerdict::kTaken;
        matched = true;
        number = mapped;
        AIS_LOGD("[Selector] package name  %s mapping to %d.", package.c_str(), number);
        if (dumpfile_) {
            property_set(kWeightTableProperty, WeightFileName(number).c_str());
        }
        return LineVerdict::kStop;
    });
    if (!opened) AIS_LOGE("[Selector] Unable to open  %s!", kPackageMappingPath);
    if (!matched || number == -1) {
        number = 1;
        AIS_LOGE("[Selector] package name  %s mapping for nothing. Use default file.",
                 package.c_str());
        if (dumpfile_) {
            property_set(kWeightTableProperty, ("DEFAULT : " + WeightFileName(number)).c_str());
        }
    }
}

void Selector::ReadWeightTable(const int& number) {
    const std::string path = WeightTablePath(number);
    const bool opened = ReadTableFile(path, 7, [this](const auto& f) {
        int cluster, cpu, ddr;
        WeightValue w;
        if (!ParseIntField(f[0], cluster) || !ParseIntField(f[1], cpu) ||
            !ParseIntField(f[2], ddr) || !ParseRealField(f[3], w.w0) ||
            !ParseRealField(f[4], w.w1) || !ParseRealField(f[5], w.w2) ||
            !ParseRealField(f[6], w.w3)) {
            return LineVerdict::kErrorData;
        }
        weight_table_[cluster][cpu][ddr] = w;
        return LineVerdict::kTaken;
    });
    if (!opened) {
        const std::string text = "Unable to open" + path;
        AIS_LOGE("[Selector] %s!", text.c_str());
        if (dumpfile_) property_set(kWeightTableProperty, text.c_str());
    }
}

void Selector::initCpuDdrLevel() {
    cpuLevels_.clear();
    ddrLevels_.clear();
    if (weight_table_.empty()) return;
    const auto& topCluster = weight_table_.rbegin()->second;
    for (const auto& cpu : topCluster) cpuLevels_.push_back(cpu.first);
    if (topCluster.empty()) return;
    for (const auto& ddr : topCluster.rbegin()->second) ddrLevels_.push_back(ddr.first);
}

float Selector::CalculateRuntime_us(const CpuDdrInfo& point, const SelectorInput& input) const {
    const auto cluster = weight_table_.find(point.cluster);
    if (cluster != weight_table_.end()) {
        const auto cpu = cluster->second.find(static_cast<int>(point.cpu));
        if (cpu != cluster->second.end()) {
            const auto ddr = cpu->second.find(static_cast<int>(point.ddr));
            if (ddr != cpu->second.end()) return ModelRuntime_us(ddr->second, input);
        }
    }
    AIS_LOGD("[Selector] weight table does not contains: %s", point.ToString().c_str());
    return std::numeric_limits<float>::quiet_NaN();
}

}  // namespace durazozavid
}  // namespace android
