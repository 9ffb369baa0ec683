// SELinux labelling. There is no policy on this system: restorecon succeeds and changes
// nothing, so callers keep their platform code path.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Returns 0 and does nothing.
int selinux_android_restorecon(const char* path, unsigned int flags);

#ifdef __cplusplus
}
#endif
