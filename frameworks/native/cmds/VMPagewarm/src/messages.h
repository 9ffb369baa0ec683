// Log texts that callers and tests rely on, exactly as the service writes them.
#pragma once

namespace preload::msg {

// Control socket server.
inline constexpr const char kWaitingForBoot[] = "pagewarm is disabled waiting for boot_completed";
// One int argument, the length received; the trailing newline is part of the text.
inline constexpr const char kLengthNotRight[] = "pagewarm cmd length is not right len = %d\n";
// Takes the length, then the command text.
inline constexpr const char kCmdRead[] = "pagewarm cmd_len = %d cmd: %s\n";
// Takes the command text that could not be read.
inline constexpr const char kReadCmdFail[] = "pagewarm read cmd fail cmd:%s\n";
inline constexpr const char kArgCountError[] = "argr count error!";
// No format arguments; logged as written.
inline constexpr const char kArgsNotMap[] = "cmds args is not map";
inline constexpr const char kCreateDbFailed[] = "pagewarm create database failed!";
// Takes the timeout in milliseconds.
inline constexpr const char kCmdTimedOut[] = "pagewarm cmd not complete within %d ms, closed\n";

// Requests.
inline constexpr const char kPrefetchDisabled[] = "io prefetch is disabled";
inline constexpr const char kInRecentList[] = "is_in_recent_list is TRUE";
inline constexpr const char kDeactivate[] = "io prefetch is deactivate";
inline constexpr const char kCaptureDeactivated[] = "io prefetch Capture is deactivated ";
inline constexpr const char kInMediaRecentList[] = "is_in_media_recent_list is TRUE";
// Takes a package name and an int, in that order.
inline constexpr const char kIopRecord[] = "iop_record %s %d";
// The refused name is printed between double quotes.
inline constexpr const char kRefusedPackage[] = "refused package name \"%s\"";
// The refused path is printed between double quotes.
inline constexpr const char kRefusedCodePath[] = "refused code path \"%s\"";

// App folders.
inline constexpr const char kLinkSkipped[] =
    "skipped %s: a symbolic link or a way out of the app's folders";

// Media study.
inline constexpr const char kShortEvent[] =
    "***** ERROR! inotify_listen_thread() got a short event!";

}  // namespace preload::msg
