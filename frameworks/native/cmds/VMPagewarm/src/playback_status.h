// Codes that playback writes into a record before commit_filelist_info:
// statuses in `mark_for_delete`, cache requests in `cache_dropped`.
#pragma once

namespace preload::playback_status {

inline constexpr int kUnchangedAgain = -5;  // unchanged file that was marked modified before
inline constexpr int kDisable = -4;         // changed or useless file: disabled count raised
inline constexpr int kRestudy = -3;         // changed code or unstudied media file
inline constexpr int kUpgraded = -2;        // an app file changed: drop the whole package
inline constexpr int kDelete = -1;          // file to delete

inline constexpr int kCacheDropped = -2;     // cache was dropped: cache_dropped = 1
inline constexpr int kCachePrefetched = -1;  // prefetched after a drop: cache_dropped = 0

}  // namespace preload::playback_status
