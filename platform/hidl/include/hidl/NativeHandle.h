// A native handle: a small record of file descriptors followed by plain integers, the
// payload of a hidl_handle. The record is allocated in one piece: numFds descriptors, then
// numInts integers, in data[].
#pragma once

#include <vendor_export.h>

extern "C" {

typedef struct native_handle {
    int version;  // sizeof(native_handle_t)
    int numFds;
    int numInts;
    int data[0];
} native_handle_t;

// Limits of one handle (the runtime refuses larger ones).
#define NATIVE_HANDLE_MAX_FDS 64
#define NATIVE_HANDLE_MAX_INTS 1024

// A new handle with room for numFds descriptors and numInts integers, all -1 / 0; null
// when a count is negative or above its limit.
VENDOR_EXPORT native_handle_t* native_handle_create(int numFds, int numInts);
// A new handle with duplicates of h's descriptors and a copy of its integers; null on failure.
VENDOR_EXPORT native_handle_t* native_handle_clone(const native_handle_t* h);
// Closes the descriptors of h; 0, or -EINVAL for a malformed handle.
VENDOR_EXPORT int native_handle_close(const native_handle_t* h);
// Frees h without closing its descriptors; 0, or -EINVAL for a malformed handle.
VENDOR_EXPORT int native_handle_delete(native_handle_t* h);
}
