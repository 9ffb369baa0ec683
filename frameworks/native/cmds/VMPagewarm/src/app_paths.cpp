#define LOG_TAG "ANDR-PAGEWARM_SERVER"

#include "app_paths.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>

#include <log/log.h>
#include <platform/beneath.h>
#include <platform/root.h>

#include "messages.h"
#include "settings.h"

namespace preload {
namespace {

// The part of path below dir, or empty when path is not below it.
std::string Below(const std::string& path, const std::string& dir) {
    if (path.size() <= dir.size() + 1 || path.compare(0, dir.size(), dir) != 0 ||
        path[dir.size()] != '/') {
        return std::string();
    }
    return path.substr(dir.size() + 1);
}

}  // namespace

std::string AppBase(const char* abs_path) {
    std::string lexical = platform::RootPath(abs_path);
    char real[PATH_MAX];
    return realpath(lexical.c_str(), real) != nullptr ? std::string(real) : lexical;
}

int OpenAppPath(const std::string& path, int flags) {
    for (const char* base : settings::kAppFolderBases) {
        // Rows hold either form: as the root names it, or with the root's links resolved.
        for (const std::string& dir : {platform::RootPath(base), AppBase(base)}) {
            std::string relative = Below(path, dir);
            if (relative.empty()) continue;
            int fd = platform::OpenBeneath(dir, relative, flags);
            if (fd < 0 && (errno == ELOOP || errno == EXDEV)) {
                int saved = errno;
                ALOGW(msg::kLinkSkipped, path.c_str());
                errno = saved;
            }
            return fd;
        }
    }
    return open(path.c_str(), flags | O_CLOEXEC);
}

}  // namespace preload
