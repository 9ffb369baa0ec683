/*
 * Loads one handset's CSV tables for a package and answers lookups keyed by cluster, CPU kHz and
 * DDR MHz. A package-mapping table picks which weight table to read. The weight table gives linear
 * runtime coefficients per operating point. The power table gives milliwatts per point, and its
 * keys also supply the sorted level lists of each cluster and of DDR. Load must succeed before any
 * lookup. Point lookups return NaN for a point that is not in a table.
 */
#include "brain_sim/HandsetTables.h"

#include "brain_sim/Governor.h"

#include <SelectorTableFiles.h>
#include <platform/root.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace brain_sim {

namespace {

using android::durazozavid::kPackageMappingPath;
using android::durazozavid::kPowerTablePath;
using android::durazozavid::WeightTablePath;

// The CSV rows after the header, split at commas.
bool ReadRows(const std::string& systemPath, std::vector<std::vector<std::string>>* rows) {
    std::ifstream in(platform::RootPath(systemPath));
    if (!in) return false;
    std::string line;
    // The first line is read and dropped as the header; an empty file yields no rows but still
    // counts as read.
    std::getline(in, line);
    while (std::getline(in, line)) {
        // A trailing comma produces no empty last field, and a blank line gives an empty row,
        // which the field-count checks in Load then skip.
        std::vector<std::string> fields;
        std::istringstream split(line);
        std::string field;
        while (std::getline(split, field, ',')) fields.push_back(field);
        rows->push_back(fields);
    }
    return true;
}

}  // namespace

bool HandsetTables::Load(const std::string& package, std::string* error) {
    std::vector<std::vector<std::string>> rows;
    // The mapping table is optional: when it is absent, has no row for the package, or maps it to
    // -1, weightFile_ keeps the value it already had. The first matching row wins, and a
    // non-numeric number parses as 0 and is used.
    if (ReadRows(kPackageMappingPath, &rows)) {
        for (const auto& row : rows) {
            if (row.size() == 2 && row[0] == package) {
                const int number = std::atoi(row[1].c_str());
                if (number != -1) weightFile_ = number;
                break;
            }
        }
    }
    // ReadRows appends, so the vector is cleared before each table is read.
    rows.clear();
    const std::string weightPath = WeightTablePath(weightFile_);
    if (!ReadRows(weightPath, &rows)) {
        *error = "cannot read " + platform::RootPath(weightPath);
        return false;
    }
    for (const auto& row : rows) {
        // Rows with any other field count are skipped without error, and a repeated key overwrites
        // the earlier row.
        if (row.size() != 7) continue;
        weights_[Key{std::atoi(row[0].c_str()), std::atoi(row[1].c_str()),
                     std::atoi(row[2].c_str())}] = Coefficients{
            std::strtod(row[3].c_str(), nullptr), std::strtod(row[4].c_str(), nullptr),
            std::strtod(row[5].c_str(), nullptr), std::strtod(row[6].c_str(), nullptr)};
    }
    rows.clear();
    if (!ReadRows(kPowerTablePath, &rows)) {
        *error = "cannot read " + platform::RootPath(kPowerTablePath);
        return false;
    }
    // The sets drop duplicate levels and keep them ascending, which the level lists built below
    // rely on.
    std::map<int, std::set<int>> cpu;
    std::set<int> ddr;
    for (const auto& row : rows) {
        if (row.size() != 4) continue;
        const Key key{std::atoi(row[0].c_str()), std::atoi(row[1].c_str()),
                      std::atoi(row[2].c_str())};
        power_[key] = std::strtod(row[3].c_str(), nullptr);
        cpu[std::get<0>(key)].insert(std::get<1>(key));
        ddr.insert(std::get<2>(key));
    }
    // Clusters must be numbered 0..N-1 with no gap: keys {0,1,2} give 2+1 == 3 entries and pass,
    // while {0,2} give 3 != 2 and fail. Weights are not checked point by point against power.
    if (weights_.empty() || power_.empty() || cpu.begin()->first != 0 ||
        cpu.rbegin()->first + 1 != static_cast<int>(cpu.size())) {
        *error = "the tables need clusters 0..N-1 with weights and power";
        return false;
    }
    // The map iterates in cluster order and the check above ruled out gaps, so cpuLevels_[c] holds
    // cluster c's ascending levels.
    for (const auto& [cluster, levels] : cpu) cpuLevels_.emplace_back(levels.begin(), levels.end());
    ddrLevels_.assign(ddr.begin(), ddr.end());
    return true;
}

double HandsetTables::Power_mw(int cluster, int cpu_khz, int ddr_mhz) const {
    const auto it = power_.find(Key{cluster, cpu_khz, ddr_mhz});
    return it == power_.end() ? std::nan("") : it->second;
}

double HandsetTables::TableRuntime_us(int cluster, int cpu_khz, int ddr_mhz,
                                      const Work& work) const {
    const auto it = weights_.find(Key{cluster, cpu_khz, ddr_mhz});
    if (it == weights_.end()) return std::nan("");
    const Coefficients& w = it->second;
    // The runtime is linear in the frame's counts. For example, constant 100, perInst 0.001 and
    // 200000 instructions with no misses give 300 us.
    return w.constant + w.perInst * work.inst + w.perL3 * work.l3 + w.perL2 * work.l2;
}

int HandsetTables::CpuLevelAtLeast(int cluster, double khz) const {
    // at() throws std::out_of_range for a cluster outside 0..N-1.
    return LevelAtLeast(cpuLevels_.at(cluster), khz);
}

int HandsetTables::DdrLevelAtLeast(double mhz) const {
    return LevelAtLeast(ddrLevels_, mhz);
}

}  // namespace brain_sim
