#include "platform/root.h"

#include <cctype>
#include <cstdlib>

namespace platform {
namespace {

const char* const kRootedTrees[] = {
    "/dev", "/sys", "/data", "/vendor", "/mnt", "/system", "/proc/vurnVersion"};

// True when path is tree itself or lies below it ("/dev" matches "/dev/x", not "/devx").
bool IsUnder(const std::string& path, const std::string& tree) {
    if (path.compare(0, tree.size(), tree) != 0) return false;
    return path.size() == tree.size() || path[tree.size()] == '/';
}

// /proc/<pid>/page_hot_count and /proc/self/page_hot_count: a file the system's own kernel
// module adds; the rest of /proc/<pid>/ is the real kernel's.
bool IsPageHotCount(const std::string& path) {
    static const std::string kProc = "/proc/";
    static const std::string kLeaf = "/page_hot_count";
    if (path.compare(0, kProc.size(), kProc) != 0) return false;
    size_t end = path.find('/', kProc.size());
    if (end == std::string::npos || path.compare(end, std::string::npos, kLeaf) != 0) return false;
    std::string pid = path.substr(kProc.size(), end - kProc.size());
    if (pid == "self") return true;
    if (pid.empty()) return false;
    for (char c : pid) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

std::string RootFromEnv() {
    const char* root = std::getenv("VENDOR_ROOT");
    std::string dir = root ? root : "";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir == "/") dir.clear();
    return dir;
}

}  // namespace

bool IsRootedPath(const std::string& abs_path) {
    if (abs_path.empty() || abs_path[0] != '/') return false;
    for (const char* tree : kRootedTrees) {
        if (IsUnder(abs_path, tree)) return true;
    }
    return IsPageHotCount(abs_path);
}

std::string RootPath(const std::string& abs_path) {
    if (!IsRootedPath(abs_path)) return abs_path;
    return RootFromEnv() + abs_path;
}

std::string RootDir() {
    std::string dir = RootFromEnv();
    return dir.empty() ? "/" : dir;
}

}  // namespace platform
