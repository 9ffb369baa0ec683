/*
 * Stubs restorecon: always reports success without touching the path.
 */
#include <selinux/android.h>

extern "C" int selinux_android_restorecon(const char* /*path*/, unsigned int /*flags*/) {
    return 0;
}
