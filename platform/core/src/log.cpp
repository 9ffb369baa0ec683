/*
 * Implements the liblog C entry points. Each message becomes one "<letter> <tag>: <text>" line, is
 * gated by a process-wide minimum priority, is handed to the line observer and is written to
 * stderr. The print variants format through VFormat, and every path then meets in Emit. The assert
 * call emits at fatal priority and aborts. The minimum priority is an atomic shared by all
 * threads, read and set through the extern "C" functions.
 */
#include <log/log.h>
#include <log/log_line.h>

#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "line_observer.h"

namespace platform {
namespace log {
namespace {

// Starts at verbose, so every priority passes until a caller raises the minimum.
std::atomic<int> g_min_priority{ANDROID_LOG_VERBOSE};

char LevelLetter(int prio) {
    switch (prio) {
        case ANDROID_LOG_VERBOSE:
            return 'V';
        case ANDROID_LOG_DEBUG:
            return 'D';
        case ANDROID_LOG_INFO:
            return 'I';
        case ANDROID_LOG_WARN:
            return 'W';
        case ANDROID_LOG_ERROR:
            return 'E';
        case ANDROID_LOG_FATAL:
            return 'F';
        default:
            return '?';
    }
}

// Tries a 512-byte stack buffer first, so only longer text costs a second pass. The first pass
// works on a copy, because a va_list can be consumed only once. For example, n = 600 allocates 601
// bytes, formats into them and trims back to 600, so the terminator is not part of the string.
std::string VFormat(const char* fmt, va_list ap) {
    va_list copy;
    va_copy(copy, ap);
    char small[512];
    int n = vsnprintf(small, sizeof(small), fmt, copy);
    va_end(copy);
    // A formatting error gives empty text, which is still emitted as a line rather than reported
    // as a failure.
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < sizeof(small)) return std::string(small, n);
    std::string text(static_cast<size_t>(n) + 1, '\0');
    vsnprintf(&text[0], text.size(), fmt, ap);
    text.resize(n);
    return text;
}

int Emit(int prio, const char* tag, const std::string& text) {
    std::string line = FormatLine(prio, tag, text);
    ObserveLine(LineSource::kLog, line);
    line += '\n';
    // One write per line keeps lines of concurrent threads and processes whole.
    ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
    // Returns the length of the text, not of the line written, and returns it even when the write
    // fails.
    return static_cast<int>(text.size());
}

bool Loggable(int prio) {
    // Fatal lines pass whatever the minimum is, so even a minimum set above fatal does not silence
    // them.
    return prio >= ANDROID_LOG_FATAL || prio >= g_min_priority.load();
}

}  // namespace

std::string FormatLine(int prio, const char* tag, const std::string& text) {
    std::string line;
    line += LevelLetter(prio);
    line += ' ';
    // A null tag gives an empty tag, so the line starts "<letter> : ".
    line += tag ? tag : "";
    line += ": ";
    // Drops exactly one trailing newline, because Emit appends its own. "a\n\n" keeps one newline
    // inside the line.
    if (!text.empty() && text.back() == '\n') {
        line.append(text, 0, text.size() - 1);
    } else {
        line += text;
    }
    return line;
}

}  // namespace log
}  // namespace platform

using platform::log::Emit;
using platform::log::Loggable;
using platform::log::VFormat;

extern "C" {

int __android_log_write(int prio, const char* tag, const char* text) {
    if (!Loggable(prio)) return 0;
    return Emit(prio, tag, text ? text : "");
}

int __android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap) {
    if (!Loggable(prio)) return 0;
    // A null format still emits a line with empty text.
    return Emit(prio, tag, fmt ? VFormat(fmt, ap) : std::string());
}

int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    // Checked before va_start so that a filtered message costs nothing. The second check inside
    // vprint is then redundant but harmless.
    if (!Loggable(prio)) return 0;
    va_list ap;
    va_start(ap, fmt);
    int result = __android_log_vprint(prio, tag, fmt, ap);
    va_end(ap);
    return result;
}

void __android_log_assert(const char* cond, const char* tag, const char* fmt, ...) {
    std::string text;
    if (fmt) {
        va_list ap;
        va_start(ap, fmt);
        text = VFormat(fmt, ap);
        va_end(ap);
    } else if (cond) {
        text = std::string("Assertion failed: ") + cond;
    } else {
        text = "Unspecified assertion failed";
    }
    // Skips Loggable, so the assertion text reaches stderr whatever the minimum priority is.
    Emit(ANDROID_LOG_FATAL, tag, text);
    abort();
}

int __android_log_set_minimum_priority(int priority) {
    // Returns the previous minimum, so a caller can restore it later.
    return platform::log::g_min_priority.exchange(priority);
}

int __android_log_get_minimum_priority(void) {
    return platform::log::g_min_priority.load();
}

// The tag and the default are ignored. Only the global minimum decides.
int __android_log_is_loggable(int prio, const char* /*tag*/, int /*default_prio*/) {
    return Loggable(prio) ? 1 : 0;
}

}  // extern "C"
