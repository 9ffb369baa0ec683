/*
 * Implements the cutils atrace calls by writing marker lines to the kernel trace_marker file:
 * begin, end, counter and async begin and end, each tagged with the pid. Each line is also passed
 * to the line observer. The enabled-tag mask lives in the exported globals atrace_enabled_tags and
 * atrace_tags_ready. Store publishes the mask, whether it comes from an environment variable, from
 * a property or from a direct set. The body functions do not check the mask themselves.
 */
#include <cutils/trace.h>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <mutex>
#include <string>

#include <cutils/properties.h>

#include "line_observer.h"
#include "platform/fs.h"
#include "platform/root.h"

uint64_t atrace_enabled_tags = 0;
int atrace_tags_ready = 0;

namespace platform {
namespace trace {
namespace {

const char kMarkerPath[] = "/sys/kernel/debug/tracing/trace_marker";
const char kTagsEnv[] = "VENDOR_TRACE_TAGS";
const char kTagsProperty[] = "debug.atrace.tags.enableflags";

// Base 0 accepts "16" or "0x10". Any trailing text makes the whole mask 0, which means tracing
// off.
uint64_t ParseMask(const char* text) {
    if (text == nullptr || *text == '\0') return 0;
    char* end = nullptr;
    uint64_t mask = strtoull(text, &end, 0);
    return *end == '\0' ? mask : 0;
}

uint64_t ReadSwitches() {
    // A set environment variable wins over the property even when it is empty, and an empty one
    // gives 0.
    if (const char* env = getenv(kTagsEnv)) return ParseMask(env);
    char value[PROPERTY_VALUE_MAX];
    property_get(kTagsProperty, value, "0");
    return ParseMask(value);
}

void Store(uint64_t tags) {
    // Any nonzero mask also gets ATRACE_TAG_ALWAYS. Zero stays zero, so tracing is fully off.
    if (tags != 0) tags |= ATRACE_TAG_ALWAYS;
    __atomic_store_n(&atrace_enabled_tags, tags, __ATOMIC_RELAXED);
    // The release store comes after the mask store, so a reader that sees ready == 1 with an
    // acquire load also sees the mask.
    __atomic_store_n(&atrace_tags_ready, 1, __ATOMIC_RELEASE);
}

// Appends one line to the marker file. Under a test root the file is created (with its
// folders); against the real / it must already exist (tracefs mounted).
void WriteMarker(const std::string& line) {
    // The observer gets the line before the file is opened, so captures record it even when the
    // marker cannot be written.
    ObserveLine(LineSource::kTrace, line);
    std::string path = RootPath(kMarkerPath);
    int flags = O_WRONLY | O_APPEND | O_CLOEXEC;
    // Only under a test root are missing folders and the file created.
    if (RootDir() != "/") {
        MakeDirs(path.substr(0, path.find_last_of('/')), 0755);
        flags |= O_CREAT;
    }
    int fd = open(path.c_str(), flags, 0644);
    // An open failure drops the line silently.
    if (fd < 0) return;
    std::string text = line + "\n";
    ssize_t ignored = write(fd, text.data(), text.size());
    (void)ignored;
    close(fd);
}

std::string Pid() {
    return std::to_string(getpid());
}

}  // namespace

}  // namespace trace
}  // namespace platform

using platform::trace::Pid;
using platform::trace::WriteMarker;

extern "C" {

void atrace_setup(void) {
    static std::once_flag once;
    // Only the first call reads the switches. Later changes need atrace_update_tags.
    std::call_once(once, [] { platform::trace::Store(platform::trace::ReadSwitches()); });
}

void atrace_update_tags(void) {
    platform::trace::Store(platform::trace::ReadSwitches());
}

void atrace_set_enabled_tags(uint64_t tags) {
    platform::trace::Store(tags);
}

void atrace_set_tracing_enabled(int enabled) {
    // Enabling sets every tag bit.
    platform::trace::Store(enabled ? ~0ULL : 0);
}

void atrace_begin_body(const char* name) {
    // name must not be null, because it is appended to a std::string.
    WriteMarker("B|" + Pid() + "|" + name);
}

void atrace_end_body(void) {
    WriteMarker("E|" + Pid());
}

void atrace_int64_body(const char* name, int64_t value) {
    WriteMarker("C|" + Pid() + "|" + name + "|" + std::to_string(value));
}

void atrace_async_begin_body(const char* name, int32_t cookie) {
    WriteMarker("S|" + Pid() + "|" + name + "|" + std::to_string(cookie));
}

void atrace_async_end_body(const char* name, int32_t cookie) {
    WriteMarker("F|" + Pid() + "|" + name + "|" + std::to_string(cookie));
}

}  // extern "C"
