#define LOG_TAG "ANDR-PAGEWARM_SERVER"

#include "command_reader.h"

#include <errno.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <chrono>

#include <cutils/properties.h>
#include <log/log.h>
#include <platform/read_fully.h>

#include "command_parser.h"
#include "messages.h"
#include "settings.h"

namespace preload {
namespace {

void LogErrno(int prio, const char* text) {
    __android_log_print(prio, LOG_TAG, "%s(%s)\n", text, strerror(errno));
}

// Reads exactly n bytes, each wait for input bounded by `deadline` (no bound when null):
// 1 when all arrived, 0 when the deadline passed, -1 on error or end of file.
int ReadBefore(int fd, void* buf, int n, const platform::Deadline* deadline) {
    if (n < 1) return -1;
    switch (platform::ReadFully(fd, buf, static_cast<size_t>(n), deadline)) {
        case platform::ReadResult::kDone:
            return 1;
        case platform::ReadResult::kTimedOut:
            return 0;
        case platform::ReadResult::kEnd:
            LogErrno(ANDROID_LOG_DEBUG, "read the end of file");
            return -1;
        case platform::ReadResult::kError:
            break;
    }
    LogErrno(ANDROID_LOG_DEBUG, "read error");
    return -1;
}

// A limit that is no number, too large or not positive falls back to the default.
int CommandTimeoutMs() {
    int32_t ms =
        property_get_int32(settings::kCommandTimeoutMs, settings::kCommandTimeoutMsDefault);
    return ms > 0 ? ms : settings::kCommandTimeoutMsDefault;
}

}  // namespace

int readx(int fd, void* buf, int n) {
    return ReadBefore(fd, buf, n, nullptr);
}

void* cmd_excute(void* arg) {
    int fd = static_cast<int>(reinterpret_cast<intptr_t>(arg));
    char text[settings::kMaxCommandLength + 1];
    memset(text, 0, sizeof(text));
    // The whole command within one limit: a client that sends nothing, or a byte now and
    // then, cannot hold this thread and its descriptor.
    const int timeout_ms = CommandTimeoutMs();
    const platform::Deadline deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int16_t length = 0;
    int got = ReadBefore(fd, &length, sizeof(length), &deadline);
    if (got == 0) {
        ALOGE(msg::kCmdTimedOut, timeout_ms);
        close(fd);
        return nullptr;
    }
    if (got != 1) {
        LogErrno(ANDROID_LOG_DEBUG, "pagewarm cmd length read fail");
        close(fd);
        return nullptr;
    }
    if (length < 1 || length > settings::kMaxCommandLength) {
        ALOGE(msg::kLengthNotRight, length);
        close(fd);
        return nullptr;
    }
    got = ReadBefore(fd, text, length, &deadline);
    if (got == 0) {
        ALOGE(msg::kCmdTimedOut, timeout_ms);
        close(fd);
        return nullptr;
    }
    if (got != 1) {
        ALOGE(msg::kReadCmdFail, text);
        close(fd);
        return nullptr;
    }
    ALOGE(msg::kCmdRead, length, text);
    close(fd);
    text[length] = '\0';

    char* tokens[settings::kMaxTokens];
    int count = Tokenise(text, tokens, settings::kMaxTokens);
    if (count < 0) {
        LogErrno(ANDROID_LOG_DEBUG, msg::kArgCountError);
        return nullptr;
    }
    int rows = 0;
    const CommandRow* table = ServiceCommands(&rows);
    if (Dispatch(tokens, count, table, rows) == DispatchResult::kCountMismatch) {
        LogErrno(ANDROID_LOG_DEBUG, msg::kArgsNotMap);
    }
    return nullptr;
}

}  // namespace preload
