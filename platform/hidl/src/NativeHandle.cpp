// native_handle_t allocation, cloning and closing.
#include <hidl/NativeHandle.h>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace {
// A handle counts as well formed when it is non-null, its version equals the struct size that
// native_handle_create stores, and both counts lie within zero and their maximum. Clone, close and
// delete check this before touching data.
bool wellFormed(const native_handle_t* h) {
    return h != nullptr && h->version == static_cast<int>(sizeof(native_handle_t)) &&
           h->numFds >= 0 && h->numFds <= NATIVE_HANDLE_MAX_FDS && h->numInts >= 0 &&
           h->numInts <= NATIVE_HANDLE_MAX_INTS;
}
}  // namespace

extern "C" {

native_handle_t* native_handle_create(int numFds, int numInts) {
    if (numFds < 0 || numInts < 0 || numFds > NATIVE_HANDLE_MAX_FDS ||
        numInts > NATIVE_HANDLE_MAX_INTS) {
        return nullptr;
    }
    // The fds come first in data, then the ints: for example, 2 fds and 3 ints need the header
    // plus 5 ints. The size_t cast keeps the sum from overflowing int.
    size_t size = sizeof(native_handle_t) + sizeof(int) * (static_cast<size_t>(numFds) + numInts);
    auto* h = static_cast<native_handle_t*>(calloc(1, size));
    if (h == nullptr) return nullptr;
    h->version = sizeof(native_handle_t);
    h->numFds = numFds;
    h->numInts = numInts;
    // Fd slots start at -1, so native_handle_close skips any slot never filled. calloc has already
    // zeroed the ints.
    for (int i = 0; i < numFds; ++i) h->data[i] = -1;
    return h;
}

native_handle_t* native_handle_clone(const native_handle_t* h) {
    if (!wellFormed(h)) return nullptr;
    native_handle_t* clone = native_handle_create(h->numFds, h->numInts);
    if (clone == nullptr) return nullptr;
    for (int i = 0; i < h->numFds; ++i) {
        // Each descriptor is duplicated with close-on-exec, so the clone owns fds of its own. If
        // one dup fails, the ones already made are closed and the clone is freed.
        clone->data[i] = fcntl(h->data[i], F_DUPFD_CLOEXEC, 0);
        if (clone->data[i] < 0) {
            native_handle_close(clone);
            native_handle_delete(clone);
            return nullptr;
        }
    }
    for (int i = 0; i < h->numInts; ++i) clone->data[h->numFds + i] = h->data[h->numFds + i];
    return clone;
}

// Only closes the descriptors and does not free the handle; native_handle_delete must still be
// called.
int native_handle_close(const native_handle_t* h) {
    if (!wellFormed(h)) return -EINVAL;
    for (int i = 0; i < h->numFds; ++i) {
        if (h->data[i] >= 0) close(h->data[i]);
    }
    return 0;
}

int native_handle_delete(native_handle_t* h) {
    // Deleting null succeeds. A malformed handle is refused with -EINVAL and is not freed.
    if (h == nullptr) return 0;
    if (!wellFormed(h)) return -EINVAL;
    free(h);
    return 0;
}
}
