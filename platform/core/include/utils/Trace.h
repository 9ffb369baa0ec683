// Scoped atrace sections for C++: ATRACE_NAME(name) and ATRACE_CALL() open a section under
// ATRACE_TAG that ends when the enclosing scope ends. See <cutils/trace.h>.
#pragma once

#include <cutils/trace.h>

#define ATRACE_NAME(name) ::android::ScopedTrace ___tracer(ATRACE_TAG, name)
#define ATRACE_CALL() ATRACE_NAME(__FUNCTION__)

namespace android {

class ScopedTrace {
  public:
    ScopedTrace(uint64_t tag, const char* name) : tag_(tag) { atrace_begin(tag_, name); }
    ~ScopedTrace() { atrace_end(tag_); }
    ScopedTrace(const ScopedTrace&) = delete;
    ScopedTrace& operator=(const ScopedTrace&) = delete;

  private:
    uint64_t tag_;
};

}  // namespace android
