/*
 * Holds the launch capture's admission rules as pure functions over path strings and stat data.
 * They keep no state of their own beyond the filter_list table and static constants, so the
 * capture sources can call them in any order.
 */
#include "capture_filter.h"

#include <string.h>

#include "preload/preload.h"

extern "C" {
char filter_list[27][1024] = {
    "/dev/",
    "/core-libart.jar",
    "/selinux_version",
    "debug",
    "/seapp_contexts",
    "boot.art",
    "mp4",
    "m4v",
    "/proc/",
    "fuse",
    "mmcblk0p",
    "media",
    "resource-cache",
    "shared_relro",
    "wallpaper",
    "keychain",
    "cache/http",
    "event-log-tags",
    "/system/framework/",
    "libvoH264Dec_v7_OSMP",
    "libvossl_OSMP",
    "libTango.so",
    "GmsCore",
    "/cache/",
    "log/",
    "report",
    "monitor",
};
}

namespace preload {

bool PassesFilterList(const char* path) {
    // Each entry is matched as a substring anywhere in the path: "mp4" or "media" drops any path
    // that merely contains those letters. An empty row would match every path through strstr, so
    // it is skipped.
    for (const auto& word : filter_list) {
        if (word[0] != '\0' && strstr(path, word) != nullptr) return false;
    }
    return true;
}

bool PassesApkRule(const char* path, const std::string& pattern, const std::string& code_path) {
    if (strstr(path, ".apk") == nullptr) return true;
    // An empty pattern or code path counts as no match, because strstr with an empty needle would
    // accept every path.
    if (!pattern.empty() && strstr(path, pattern.c_str()) != nullptr) return true;
    return !code_path.empty() && strstr(path, code_path.c_str()) != nullptr;
}

std::string RewriteEmulatedStorage(const std::string& path) {
    static const std::string kUserZero = "/storage/emulated/0/";
    // Only the exact prefix with its trailing slash is rewritten: "/storage/emulated/0" alone, or
    // a shorter path, fails the compare and comes back unchanged.
    if (path.compare(0, kUserZero.size(), kUserZero) != 0) return path;
    return "/storage/emulated/legacy/" + path.substr(kUserZero.size());
}

int64_t WalkTimeStamp(const char* path, const struct stat& st) {
    static const char* const kBaseFiles[] = {"base.odex", "base.vdex", "base.art", "base.apk"};
    for (const char* base : kBaseFiles) {
        if (strstr(path, base) != nullptr) return -1;
    }
    // Example: tv_sec 25000042 gives 5000042 after the modulo, and tv_nsec 7900000 gives 7 ms, so
    // the key is 5000042007.
    return static_cast<int64_t>(st.st_atim.tv_sec % 10000000) * 1000 + st.st_atim.tv_nsec / 1000000;
}

}  // namespace preload
