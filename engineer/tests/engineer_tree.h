// A private root tree laid out like a device of one storage layout: sparse reserved partitions
// just large enough for their highest item, the radio files, the persist directories.
#pragma once

#include <platform/temp_root.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "storage_layout.h"

namespace engineer_test {

enum class Layout { kLegacy, kIntegratedEmmc, kIntegratedUfs };

inline const char* LayoutName(Layout layout) {
    switch (layout) {
        case Layout::kLegacy:
            return "legacy";
        case Layout::kIntegratedEmmc:
            return "emmc";
        case Layout::kIntegratedUfs:
            return "ufs";
    }
    return "?";
}

inline void PrintTo(Layout layout, std::ostream* os) {
    *os << LayoutName(layout);
}

inline constexpr char kReserve4[] = "/dev/block/bootdevice/by-name/reserve4";
inline constexpr char kReserveExp1[] = "/dev/block/bootdevice/by-name/reserve_exp1";
inline constexpr char kVurnReserve1[] = "/dev/block/bootdevice/by-name/vurnreserve1";
inline constexpr char kRadioDir[] = "/mnt/vendor/vurnreserve/radio/";

class EngineerTree {
  public:
    explicit EngineerTree(Layout layout);

    // The layout the service chooses for this tree.
    vendor::velmora::zezodazoz::engineer::V1_0::implementation::StorageLayout storage() const;

    const platform::TempRoot& root() const { return root_; }
    std::string Path(const std::string& abs) const { return root_.Path(abs); }

    // The partitions (and radio files) of this layout, as system paths.
    const std::vector<std::string>& StorageFiles() const { return storage_files_; }

    // Raw bytes of a file under the root (whole file, or `size` bytes at `offset`).
    std::vector<uint8_t> Read(const std::string& abs) const;
    std::vector<uint8_t> Read(const std::string& abs, int64_t offset, size_t size) const;
    void Write(const std::string& abs, int64_t offset, const std::vector<uint8_t>& bytes) const;
    // A sparse file of `size` bytes (parents created).
    void MakeSparse(const std::string& abs, int64_t size) const;
    // A file holding `text` (parents created).
    void MakeFile(const std::string& abs, const std::string& text) const;
    int64_t Size(const std::string& abs) const;
    bool Exists(const std::string& abs) const;

  private:
    platform::TempRoot root_;
    Layout layout_;
    std::vector<std::string> storage_files_;
};

// Sets a file-size limit for the test process while it lives, with SIGXFSZ ignored, so that
// writes past the limit come back short or fail with EFBIG instead of killing the process.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(uint64_t bytes);
    ~FileSizeLimit();

  private:
    uint64_t saved_soft_;
    void (*saved_handler_)(int);
};

// The property's value ("" when unset).
std::string Property(const char* key);

}  // namespace engineer_test
