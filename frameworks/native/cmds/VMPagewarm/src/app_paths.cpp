#define LOG_TAG "ANDR-PAGEWARM_SERVER"

#include "app_paths.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>

#include <memory>
#include <mutex>
#include <vector>

#include <log/log.h>
#include <platform/beneath.h>
#include <platform/root.h>

#include "messages.h"
#include "settings.h"

namespace preload {
namespace {

// The app folder bases under one root, each in both forms rows may hold: as the root names
// it, and with the root's links resolved.
struct AppFolders {
    std::string root;
    std::vector<std::string> dirs;  // per base: the named form, then the resolved one
};

AppFolders Resolve(const std::string& root) {
    AppFolders folders{root, {}};
    for (const char* base : settings::kAppFolderBases) {
        folders.dirs.push_back(platform::RootPath(base));
        folders.dirs.push_back(AppBase(base));
    }
    return folders;
}

// The folders of the current root, resolved once per root (tests move the root; a device
// keeps one), so that opening a file walks no base again.
std::shared_ptr<const AppFolders> FoldersOfRoot() {
    // Never destroyed: service threads may still open files while the process exits.
    static std::mutex* lock = new std::mutex;
    static auto* cached = new std::shared_ptr<const AppFolders>;
    std::string root = platform::RootDir();
    std::lock_guard<std::mutex> hold(*lock);
    if (*cached == nullptr || (*cached)->root != root) {
        *cached = std::make_shared<const AppFolders>(Resolve(root));
    }
    return *cached;
}

}  // namespace

std::string AppBase(const char* abs_path) {
    std::string lexical = platform::RootPath(abs_path);
    char real[PATH_MAX];
    return realpath(lexical.c_str(), real) != nullptr ? std::string(real) : lexical;
}

int OpenAppPath(const std::string& path, int flags) {
    std::shared_ptr<const AppFolders> folders = FoldersOfRoot();
    for (const std::string& dir : folders->dirs) {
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
    return open(path.c_str(), flags | O_CLOEXEC);
}

}  // namespace preload
