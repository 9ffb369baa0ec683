// Small file helpers for the stand-ins and for tests that lay out a root tree.
//
// Everything created here gets its mode set explicitly (not left to the umask): one
// service runs with umask 0, and nothing may end up world-writable because of it.
#pragma once

#include <sys/types.h>
#include <string>

namespace platform {

// Creates dir and any missing parents. Directories this call creates get exactly `mode`;
// existing ones are left alone. Returns 0, or -1 with errno set.
int MakeDirs(const std::string& dir, mode_t mode = 0755);

// Replaces path with data atomically: a temporary file in the same directory is written,
// given `mode` and renamed over path, so a reader sees the old or the new contents, never a
// mix. The parent directory must exist. Returns 0, or -1 with errno set.
int WriteFileAtomic(const std::string& path, const std::string& data, mode_t mode = 0644);

// Reads at most max_bytes of path into out. Returns the byte count read, or -1 with errno.
ssize_t ReadFileBytes(const std::string& path, std::string* out, size_t max_bytes);

// Removes path and, for a directory, everything below it (symbolic links are removed, not
// followed). Returns 0, or -1 when something could not be removed.
int RemoveTree(const std::string& path);

}  // namespace platform
