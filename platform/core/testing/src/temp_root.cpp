/*
 * Gives a test a fresh scratch folder under /tmp and points VENDOR_ROOT at it for the object's
 * lifetime. On destruction it restores the earlier value, or unsets the variable if there was
 * none, and removes the tree. Path prefixes the folder to an absolute path, as WriteFile and
 * ReadFile do.
 */
#include "platform/temp_root.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/fs.h"

namespace platform {

TempRoot::TempRoot() {
    if (const char* old = std::getenv("VENDOR_ROOT")) {
        had_root_ = true;
        saved_root_ = old;
    }
    char name[] = "/tmp/vr.XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = name;
    setenv("VENDOR_ROOT", dir_.c_str(), 1);
}

TempRoot::~TempRoot() {
    if (had_root_) {
        setenv("VENDOR_ROOT", saved_root_.c_str(), 1);
    } else {
        unsetenv("VENDOR_ROOT");
    }
    RemoveTree(dir_);
}

std::string TempRoot::Path(const std::string& abs_path) const {
    return dir_ + abs_path;
}

bool TempRoot::WriteFile(const std::string& abs_path, const std::string& data) const {
    std::string path = Path(abs_path);
    size_t slash = path.find_last_of('/');
    if (MakeDirs(path.substr(0, slash)) != 0) return false;
    return WriteFileAtomic(path, data, 0644) == 0;
}

std::string TempRoot::ReadFile(const std::string& abs_path) const {
    std::string data;
    // A failed read gives an empty string, the same as an empty file.
    if (ReadFileBytes(Path(abs_path), &data, 1 << 24) < 0) data.clear();
    return data;
}

}  // namespace platform
