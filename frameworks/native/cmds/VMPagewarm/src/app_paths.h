// Files and folders that come from an app's folders (the app code directories, the private
// data folder /data/data/<pkg>, the shared-storage folder below /data/media) are opened
// below the fixed folder they live in, with no symbolic link followed on the way: an app
// that plants a link cannot make the service list, map, measure, watch or drop the cache of
// anything outside its folders. Paths elsewhere (system files an app had open, found by the
// descriptor poll) are opened as they are.
#pragma once

#include <string>

namespace preload {

// The fixed folder `abs_path` (an Android path such as "/data/data") under the root, with
// the links of the root itself resolved: paths built on it match what the kernel reports.
std::string AppBase(const char* abs_path);

// Opens `path` (a full path under the root, as rows store it) with `flags`; O_CLOEXEC is
// added. Below an app folder's base no component may be a link: such a path is refused with
// a log line (-1, errno ELOOP or EXDEV). -1 with errno on any other failure.
int OpenAppPath(const std::string& path, int flags);

}  // namespace preload
