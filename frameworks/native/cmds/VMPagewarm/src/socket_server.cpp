// Runs the pagewarm control socket server. pagewarm_main takes the listening socket that init
// handed over, or makes one, and listens on it. It then writes to its own page_hot_count and
// accepts connections forever. Each accepted connection goes to a detached thread running
// cmd_excute, which receives the descriptor inside its pointer argument. Connections are closed
// unread until boot completes. The first connection after boot starts the inotify thread and
// creates the database once, and a database failure ends the service.
#define LOG_TAG "ANDR-PAGEWARM_SERVER"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include <cutils/properties.h>
#include <cutils/sockets.h>
#include <log/log.h>
#include <platform/root.h>
#include <selinux/android.h>

#include "command_reader.h"
#include "media_study.h"
#include "messages.h"
#include "preload/preload.h"
#include "settings.h"

namespace {

// The accept backoff doubles from 10 ms: 10, 20, 40, 80, 160, 320 and 640 ms, then it stays at the
// 1 s cap.
constexpr useconds_t kFirstBackoffUs = 10000;
constexpr useconds_t kMaxBackoffUs = 1000000;

void LogErrno(int prio, const char* text) {
    __android_log_print(prio, LOG_TAG, "%s(%s)\n", text, strerror(errno));
}

// Returns nullptr so pagewarm_main can end with "return Fail(...)".
void* Fail(int fd) {
    if (fd >= 0) close(fd);
    LogErrno(ANDROID_LOG_ERROR, "pagewarm create socket server error");
    return nullptr;
}

// The socket init handed over, or one made here under /dev/socket.
int OpenListeningSocket() {
    int fd = android_get_control_socket(preload::settings::kSocketName);
    if (fd >= 0) return fd;
    LogErrno(ANDROID_LOG_DEBUG, "Failed to get socket from environment");
    fd = socket_local_server(preload::settings::kSocketName, ANDROID_SOCKET_NAMESPACE_RESERVED,
                             SOCK_STREAM);
    // The fallback socket also gets mode 0660 and a restored SELinux label, and a chmod failure
    // gives up on it.
    if (fd < 0) return -1;
    std::string path = platform::RootPath(preload::settings::kSocketPath);
    (void)chown(path.c_str(), 1000, 1015);
    if (chmod(path.c_str(), 0660) != 0) {
        close(fd);
        return -1;
    }
    selinux_android_restorecon(path.c_str(), 0);
    return fd;
}

void KeepPageCacheInMemory() {
    char proc_path[64];
    snprintf(proc_path, sizeof(proc_path), preload::settings::kPageHotCountFormat, getpid());
    std::string path = platform::RootPath(proc_path);
    ALOGE("hot count path: %s\n", path.c_str());
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        LogErrno(ANDROID_LOG_ERROR, "open page_hot_count failed");
        return;
    }
    // Writes "9999" to /proc/<pid>/page_hot_count under the root directory. A short write is only
    // logged.
    if (write(fd, "9999", 4) != 4) LogErrno(ANDROID_LOG_ERROR, "keep_pagecache_in_memory fail");
    close(fd);
}

bool StartCommandThread(const pthread_attr_t* attr, int conn) {
    pthread_t thread;
    // The descriptor travels by value inside the pointer. The new thread owns it, and the caller
    // closes it when the thread cannot start.
    void* arg = reinterpret_cast<void*>(static_cast<intptr_t>(conn));
    return pthread_create(&thread, attr, preload::cmd_excute, arg) == 0;
}

}  // namespace

extern "C" {

// Uses the same float truncation as ReadTruncated: "0.5" counts as not booted.
int is_boot_complete(void) {
    char value[PROPERTY_VALUE_MAX];
    property_get(preload::settings::kBootCompleted, value,
                 preload::settings::kBootCompletedDefault);
    return static_cast<int>(atof(value)) != 0 ? 1 : 0;
}

void* pagewarm_main(void* arg) {
    // Any non-null argument returns at once without serving.
    if (arg != nullptr) return nullptr;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Detached threads are never joined, so their resources are freed on exit.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    ALOGI("%s\n", "pagewarm service start!");
    ALOGI("%s\n", "Get socket from Android env!");

    int fd = OpenListeningSocket();
    if (fd < 0) return Fail(-1);
    if (listen(fd, 5) != 0) {
        LogErrno(ANDROID_LOG_DEBUG, "Listen on socket failed");
        return Fail(fd);
    }
    if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return Fail(fd);
    ALOGI("pagewarm Server socket create successfully!");
    prctl(PR_SET_NAME, "pagewarm_main", 0, 0, 0);
    KeepPageCacheInMemory();

    bool started = false;
    useconds_t backoff = kFirstBackoffUs;
    for (;;) {
        int conn = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0) {
            // Interrupted and aborted connections are retried at once. Only other failures back
            // off.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            LogErrno(ANDROID_LOG_DEBUG, "pagewarm socket accept failed, please try again!");
            // Out of descriptors or memory: wait for other threads to free some.
            usleep(backoff);
            backoff = std::min(backoff * 2, kMaxBackoffUs);
            continue;
        }
        // Each successful accept resets the backoff.
        backoff = kFirstBackoffUs;
        if (!is_boot_complete()) {
            close(conn);
            LogErrno(ANDROID_LOG_ERROR, preload::msg::kWaitingForBoot);
            continue;
        }
        // The first connection after boot does the one-time setup.
        if (!started) {
            preload::inotify_listen_thread_init();
            // A database failure closes both sockets and ends the service for good.
            if (create_database() != 0) {
                close(conn);
                LogErrno(ANDROID_LOG_ERROR, preload::msg::kCreateDbFailed);
                close(fd);
                ALOGI("%s\n", "pagewarm service end!");
                pthread_attr_destroy(&attr);
                return nullptr;
            }
            started = true;
        }
        if (!StartCommandThread(&attr, conn)) close(conn);
    }
}

}  // extern "C"
