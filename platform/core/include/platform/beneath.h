// Opening a path that a less trusted party laid out (an app's folders, a client's file
// name) below a trusted directory: the path is resolved below that directory only, and no
// symbolic link is followed anywhere on the way, so neither ".." nor a planted link can
// lead outside.
#pragma once

#include <sys/types.h>
#include <string>

namespace platform {

// Opens `relative` below the open directory `dirfd` with `flags` (O_CLOEXEC is added) and
// `mode`. Returns the descriptor, or -1 with errno: ELOOP when a component is a symbolic
// link, EXDEV when the path leaves the directory ("..", an absolute path), or the open's
// own error.
int OpenBeneath(int dirfd, const std::string& relative, int flags, mode_t mode = 0);

// The same below the directory `base`, which is opened as given (it is trusted, links in
// it included).
int OpenBeneath(const std::string& base, const std::string& relative, int flags, mode_t mode = 0);

// The part of `path` below the directory `dir` (without the slash between them), to hand to
// OpenBeneath; empty when path is not strictly below dir. Purely textual: dir may end in one
// slash, "/data/app2" is not below "/data/app", and nothing is resolved, so ".." components
// and links are left to the caller (OpenBeneath refuses them).
std::string PathBelow(const std::string& path, const std::string& dir);

}  // namespace platform
