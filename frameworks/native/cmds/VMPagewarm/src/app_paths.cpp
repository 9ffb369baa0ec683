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

std::string AppBase(const char* abs_path) {
    std::string lexical = platform::RootPath(abs_path);
    char real[PATH_MAX];
    return realpath(lexical.c_str(), real) != nullptr ? std::string(real) : lexical;
}

int OpenAppPath(const std::string& path, int flags) {
    for (const char* base : settings::kAppFolderBases) {
        // Rows hold either form: as the root names it, or with the root's links resolved.
        // Resolved on every open, so that a base which becomes a link later is still seen.
        for (const std::string& dir : {platform::RootPath(base), AppBase(base)}) {
            std::string relative = platform::PathBelow(path, dir);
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
