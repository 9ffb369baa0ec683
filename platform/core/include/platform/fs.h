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

// The mode WriteFileAtomic gives when the caller names none: that of the regular file it
// replaces, or 0644 for a new file.
const mode_t kKeepMode = static_cast<mode_t>(-1);

// Replaces path with data atomically and durably: a temporary file "<path>.tmp.XXXXXX" in the
// same directory is written, given its mode, synced and renamed over path, and the directory
// is synced after the rename. So a reader sees the old or the new contents, never a mix, and
// after a power cut the file holds the old or the new contents, never nothing. The parent
// directory must exist. Returns 0 once the new contents are in place, or -1 with errno set and
// path as it was. A directory that cannot be synced after the rename (some file systems refuse)
// is logged as a warning, and the write still returns 0: the file holds the new contents. A
// crash can leave the temporary file behind; RemoveWriteLeftovers clears them.
int WriteFileAtomic(const std::string& path, const std::string& data, mode_t mode = kKeepMode);

// Removes the temporary files that WriteFileAtomic left in dir when a crash cut it short
// ("*.tmp.XXXXXX"), and nothing else: a temporary file whose write is still going on, in this
// process or another, is locked by its writer and kept. Returns the number removed, or -1 when
// dir cannot be read.
// The sweep relies on flock: it removes only a file whose lock it could take. On a file system
// without flock (a network file system, for one) it takes none, so it removes nothing there and
// the leftovers stay.
int RemoveWriteLeftovers(const std::string& dir);

// Reads at most max_bytes of path into out. Returns the byte count read, or -1 with errno.
ssize_t ReadFileBytes(const std::string& path, std::string* out, size_t max_bytes);

// Removes path and, for a directory, everything below it (symbolic links are removed, not
// followed). Returns 0, or -1 when something could not be removed.
int RemoveTree(const std::string& path);

}  // namespace platform
