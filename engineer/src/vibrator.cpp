// Drives the vibrator through text nodes under kVibratorDir. WriteNode opens an existing node,
// truncates it and writes one line. ReadNode reads a node to its end. The public calls map each
// test to node names. StartVibrate writes the duration and the index before activate, so both are
// set when the vibration starts. Unsigned arguments are written as signed decimal text.
#define LOG_TAG "VurnEngineerService"

#include "vibrator.h"

#include <fcntl.h>
#include <log/log.h>
#include <platform/root.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engineer_settings.h"
#include "file_io.h"
#include "scoped_fd.h"

namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation {

namespace {

std::string NodePath(const char* node) {
    return platform::RootPath(std::string(kVibratorDir) + node);
}

// Writes `text` and a line break to an existing node, truncating it. On failure logs
// `failureFormat` with the error number and its text and gives false.
bool WriteNode(const char* node, const std::string& text, const char* failureFormat) {
    // Without O_CREAT, a missing node makes the open fail instead of creating a plain file.
    int fd = ::open(NodePath(node).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    // errno is saved at once, because the work that follows may change it before it is logged.
    int error = errno;
    if (fd >= 0) {
        ScopedFd closer(fd);
        std::string line = text + "\n";
        // writeFully reports true only when every byte was written; otherwise its errno is kept
        // for the log.
        if (writeFully(fd, line.data(), line.size())) return true;
        error = errno;
    }
    ALOGE(failureFormat, error, strerror(error));
    return false;
}

NodeText ReadNode(const char* node) {
    int fd = ::open(NodePath(node).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {-1, {}};
    ScopedFd closer(fd);
    std::string text;
    char buffer[256];
    // Reads until end of file and retries interrupted reads; any other error discards what was
    // already read.
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {-1, {}};
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return {0, text};
}

std::string SignedText(uint32_t value) {
    // Example: 4294967295 is written as "-1", and 3000 as "3000".
    return std::to_string(static_cast<int32_t>(value));
}

}  // namespace

int32_t StartF0Calibrate() {
    return WriteNode("cali", "1", "Failed to start vibrator calibrate (%d): %s") ? 0 : -1;
}

NodeText GetF0CalibrateResult() {
    return ReadNode("f0");
}

NodeText GetImpedance() {
    return ReadNode("lra_resistance");
}

// The third argument is not used.
int32_t StartVibrate(uint32_t duration, uint32_t effectIndex, uint32_t /*third*/) {
    if (!WriteNode("duration", SignedText(duration), "Failed to set duration (%d): %s")) return -1;
    if (!WriteNode("index", SignedText(effectIndex), "Failed to set index (%d): %s")) return -1;
    if (!WriteNode("activate", "1", "Failed to start vibrate (%d): %s")) return -1;
    return 0;
}

int32_t StartAgeVibrate(uint32_t /*first*/, uint32_t value) {
    return WriteNode("motor_old", SignedText(value), "Failed to start age vibrator (%d): %s") ? 0
                                                                                              : -1;
}

}  // namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation
