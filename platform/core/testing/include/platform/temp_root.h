// A private root tree for one test: creates a fresh short directory under /tmp, points
// VENDOR_ROOT at it for the object's lifetime and removes it afterwards.
//
// The directory name is short on purpose: AF_UNIX socket paths under it must stay within
// 107 bytes. Not for use while another thread reads VENDOR_ROOT concurrently.
#pragma once

#include <string>

namespace platform {

class TempRoot {
  public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    // The root directory (what VENDOR_ROOT holds).
    const std::string& dir() const { return dir_; }
    // RootPath(abs_path) under this root.
    std::string Path(const std::string& abs_path) const;
    // Creates abs_path's parent directories under the root and writes data to it (mode 0644).
    // Returns false on failure.
    bool WriteFile(const std::string& abs_path, const std::string& data) const;
    // Contents of abs_path under the root ("" when missing).
    std::string ReadFile(const std::string& abs_path) const;

  private:
    std::string dir_;
    std::string saved_root_;
    bool had_root_ = false;
};

}  // namespace platform
