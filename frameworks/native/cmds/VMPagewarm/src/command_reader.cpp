#define LOG_TAG "ANDR-PAGEWARM_SERVER"

#include "command_reader.h"

#include <errno.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <log/log.h>

#include "command_parser.h"
#include "messages.h"
#include "settings.h"

namespace preload {
namespace {

void LogErrno(int prio, const char* text) {
    __android_log_print(prio, LOG_TAG, "%s(%s)\n", text, strerror(errno));
}

}  // namespace

int readx(int fd, void* buf, int n) {
    if (n < 1) return -1;
    auto* bytes = static_cast<char*>(buf);
    int got = 0;
    while (got < n) {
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

void* cmd_excute(void* arg) {
    int fd = static_cast<int>(reinterpret_cast<intptr_t>(arg));
    char text[settings::kMaxCommandLength + 1];
    memset(text, 0, sizeof(text));
    int16_t length = 0;
    if (readx(fd, &length, sizeof(length)) != 1) {
        LogErrno(ANDROID_LOG_DEBUG, "pagewarm cmd length read fail");
        close(fd);
        return nullptr;
    }
    if (length < 1 || length > settings::kMaxCommandLength) {
        ALOGE(msg::kLengthNotRight, length);
        close(fd);
        return nullptr;
    }
    if (readx(fd, text, length) != 1) {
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
