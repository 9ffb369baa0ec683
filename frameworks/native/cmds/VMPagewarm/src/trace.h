// Formatted trace sections. The name is only formatted while tracing is on.
#pragma once

#include <stdarg.h>
#include <stdio.h>

#include <cutils/trace.h>

namespace preload {

class ScopedTrace {
  public:
    explicit ScopedTrace(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        if (!ATRACE_ENABLED()) return;
        char name[512];
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(name, sizeof(name), fmt, ap);
        va_end(ap);
        ATRACE_BEGIN(name);
        open_ = true;
    }
    ~ScopedTrace() {
        if (open_) ATRACE_END();
    }
    ScopedTrace(const ScopedTrace&) = delete;
    ScopedTrace& operator=(const ScopedTrace&) = delete;

  private:
    bool open_ = false;
};

}  // namespace preload
