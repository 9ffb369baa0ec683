// Pure admission rules of the launch capture.
#pragma once

#include <stdint.h>
#include <sys/stat.h>

#include <string>

namespace preload {

// False when the path holds any filter_list substring.
bool PassesFilterList(const char* path);

// A path holding ".apk" is kept only when it also holds the package pattern
// or the package's code path; other paths always pass.
bool PassesApkRule(const char* path, const std::string& pattern, const std::string& code_path);

// "/storage/emulated/0/..." becomes "/storage/emulated/legacy/..."; other paths stay.
std::string RewriteEmulatedStorage(const std::string& path);

// Order key of a walked file: -1 for the four base files, otherwise the
// access time in milliseconds within a 10,000,000-second window.
int64_t WalkTimeStamp(const char* path, const struct stat& st);

}  // namespace preload
