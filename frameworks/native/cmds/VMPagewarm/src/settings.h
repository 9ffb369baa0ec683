// Every property libpreload reads or writes, with its default, and the fixed
// paths and limits the service works with.
#pragma once

namespace preload::settings {

// Control socket server.
inline constexpr const char kBootCompleted[] = "sys.boot_completed";
inline constexpr const char kBootCompletedDefault[] = "0";

// A connection must deliver its whole command within this many milliseconds (read at
// each connection), or it is closed unread.
inline constexpr const char kCommandTimeoutMs[] = "persist.sys.pagewarm.cmd_timeout_ms";
inline constexpr int kCommandTimeoutMsDefault = 3000;

// Prefetch requests.
inline constexpr const char kEnablePrefetch[] = "enable_prefetch";
inline constexpr const char kEnablePrefetchDefault[] = "1";
inline constexpr const char kEnablePrefetchOfr[] = "iop.enable_prefetch_ofr";
inline constexpr const char kEnablePrefetchOfrDefault[] = "1";
// Media rows reach the database only when this is "true" at the first iop_record.
inline constexpr const char kIopPreload[] = "persist.sys.pagewarm.ioppreload";
inline constexpr const char kIopPreloadDefault[] = "0";

// Launch capture.
inline constexpr const char kReadFdIntervalMs[] = "read_fd_interval_ms";
inline constexpr const char kReadFdIntervalMsDefault[] = "50";
inline constexpr int kReadFdIntervalMsFallback = 50;
inline constexpr const char kPollingEnable[] = "polling_enable";
inline constexpr const char kPollingEnableDefault[] = "0";
inline constexpr int kPollingWindowMs = 3000;

// Database maintainer: minutes, read every pass.
inline constexpr const char kCleanupInterval[] = "prefetcher.pkg_cleanup_intrvl";
inline constexpr const char kCleanupIntervalDefault[] = "2880";
inline constexpr const char kRetention[] = "prefetcher.pkg_retention_mins";
inline constexpr const char kRetentionDefault[] = "28800";
inline constexpr const char kLastLaunchThreshold[] = "iop.uxe.last_launch_threshold";
inline constexpr const char kLastLaunchThresholdDefault[] = "21600";

// Fixed paths, resolved under the root directory.
inline constexpr const char kSocketName[] = "pagewarm";
inline constexpr const char kSocketPath[] = "/dev/socket/pagewarm";
inline constexpr const char kPrivateDataDir[] = "/data/data";
inline constexpr const char kMediaDirFormat[] = "/data/media/0/Android/data/%s";
inline constexpr const char kPageHotCountFormat[] = "/proc/%d/page_hot_count";

// Code paths received on the socket must lie below one of these directories.
inline constexpr const char* kAppDirectories[] = {"/data/app", "/system/app", "/system/priv-app"};
// Every folder an app's files come from lies below one of these; below them no link is
// followed (see app_paths.h).
inline constexpr const char* kAppFolderBases[] = {"/data/app", "/system/app", "/system/priv-app",
                                                  "/data/data", "/data/media"};

// Limits.
inline constexpr int kMaxCandidates = 1024;
inline constexpr int kMaxMediaFiles = 1024;
inline constexpr int kPageSize = 4096;
inline constexpr long long kPlaybackByteLimit = 524288000;  // 500 MiB
inline constexpr long long kAdviceChunk = 524288;           // 512 KiB
inline constexpr int kMaxCommandLength = 2048;
inline constexpr int kMaxTokens = 256;
inline constexpr int kMaxPackageLength = 99;

}  // namespace preload::settings
