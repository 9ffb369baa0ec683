// Where the system's fixed absolute paths live.
//
// Every fixed path the system uses (/dev/..., /sys/..., /data/..., /vendor/..., /mnt/...,
// /system/..., and the /proc files the system itself defines: /proc/vurnVersion/... and
// /proc/<pid>/page_hot_count) is resolved under the directory named by the environment
// variable VENDOR_ROOT, so tests and demonstrations run against a private tree. With
// VENDOR_ROOT unset or empty every path stays as it is (the real /).
//
// The kernel's own views of processes (/proc/<pid>/fd, /proc/<pid>/maps, the files an fd
// points to, ...) and every other path are never remapped.
#pragma once

#include <string>

namespace platform {

// Returns abs_path resolved under the root when it is one of the fixed system paths above,
// otherwise abs_path unchanged. Relative paths are returned unchanged. The variable is read
// on every call, so a test may set it at any time.
std::string RootPath(const std::string& abs_path);

// The root directory without a trailing slash; "/" when VENDOR_ROOT is unset or empty.
// Build paths with RootPath(), not by appending to this.
std::string RootDir();

// True when abs_path is one of the fixed paths that RootPath() moves under the root.
bool IsRootedPath(const std::string& abs_path);

}  // namespace platform
