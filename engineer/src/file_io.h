// The file helpers on which all of the service's storage work rests.
//
// Paths are system paths ("/dev/block/...", "/mnt/vendor/..."); they are resolved under the
// root directory of the platform layer. All log lines are at debug level.
//
// A write succeeds only when every byte reached the file (and, where the helper syncs, was
// synced): a short write is a failure and gives -1, never a partial count.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation {

// Reads up to `size` bytes at `offset` with one read. Returns the count (may be fewer than
// `size`, 0 at the end of the file) or -1 when the file cannot be opened, seeked or read.
int readInterface(const std::string& path, int32_t offset, void* buffer, size_t size);

// Writes `length` bytes at `offset` of an existing file (never creates it) without flushing.
// Returns `length` or -1.
int writeInterface(const std::string& path, int32_t offset, const void* data, size_t length);

// Writes `length` bytes at `offset`, creating the file with `mode` when missing and setting
// `mode` again on an existing one, then flushes to storage. Sets the process's file-creation
// mask to 0 for good. Returns `length` or -1 (a failed sync is a failure).
int writeInterfaceAutoCreate(const std::string& path, int32_t offset, const void* data,
                             size_t length, mode_t mode = 0664);

// Appends `length` bytes and one line break to the open file `fd` (opened for appending) and
// flushes to storage. Returns 1 when the record, the line break and the sync all succeeded,
// else -1. Does not close `fd`.
int appendLineAndSync(int fd, const void* data, size_t length);

// Writes all `length` bytes to `fd`, retrying short writes. False when a write fails or makes
// no progress.
bool writeFully(int fd, const void* data, size_t length);

}  // namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation
