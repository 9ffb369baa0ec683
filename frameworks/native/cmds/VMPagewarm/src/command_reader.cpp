#define LOG_TAG "ANDR-PAGEWARM_SERVER"

#include "command_reader.h"

#include <errno.h>
#include <poll.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <chrono>

#include <cutils/properties.h>
#include <log/log.h>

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
int ReadBefore(int fd, void* buf, int n, const std::chrono::steady_clock::time_point* deadline) {
    if (n < 1) return -1;
    auto* bytes = static_cast<char*>(buf);
    int got = 0;
    while (got < n) {
        if (deadline != nullptr) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                *deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return 0;
            pollfd p{fd, POLLIN, 0};
            int ready = poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) return 0;
        }
        ssize_t r = read(fd, bytes + got, static_cast<size_t>(n - got));
        if (r < 0) {
            if (errno == EINTR) continue;
            LogErrno(ANDROID_LOG_DEBUG, "read error");
            return -1;
        }
        if (r == 0) {
            LogErrno(ANDROID_LOG_DEBUG, "read the end of file");
            return -1;
        }
        got += static_cast<int>(r);
    }
    return 1;
}

int CommandTimeoutMs() {
    int64_t ms =
        property_get_int64(settings::kCommandTimeoutMs, settings::kCommandTimeoutMsDefault);
    return ms > 0 && ms <= INT32_MAX ? static_cast<int>(ms) : settings::kCommandTimeoutMsDefault;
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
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
