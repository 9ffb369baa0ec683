// Handlers of the two socket commands. Return codes: 0 done or nothing to do,
// -1 malformed (wrong token count, or a package name or code path that is
// refused), -2 prefetch disabled by "enable_prefetch", -3 skipped as a repeat.
#pragma once

namespace preload {

// Tokens: pid, package, code path, "true"/other (media study). pid < 0 plays
// the package back, pid > 0 captures its launch, pid 0 does nothing.
int iop_perflock_ioprefetch_start(char** tokens, int count);

// Token: package. Ends the package's media study and starts its media capture.
int iop_perflock_ioprefetch_record(char** tokens, int count);

// 1 when "persist.sys.pagewarm.ioppreload" was "true" at the first call.
int is_pagewarm_enable();

}  // namespace preload
