/*
 * Checks text from the control socket. Package names go through a small scanner over letter-led
 * segments. A code path is first checked as text against the app directories, then resolved with
 * realpath and compared again, so a link cannot lead out of its directory.
 */
#include "request_validation.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <platform/beneath.h>
#include <platform/root.h>

#include "settings.h"

namespace preload {
namespace {

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsSegmentChar(char c) {
    return IsLetter(c) || (c >= '0' && c <= '9') || c == '_';
}

// Consumes one segment at *p; false when none starts there.
bool Segment(const char** p) {
    // A segment must start with a letter: "1abc" fails, and so does an empty segment as in
    // "com..a".
    if (!IsLetter(**p)) return false;
    ++*p;
    while (IsSegmentChar(**p)) ++*p;
    return true;
}

std::string Canonical(const std::string& path) {
    char real[PATH_MAX];
    // Gives an empty string when realpath fails, for example on a path that does not exist.
    return realpath(path.c_str(), real) != nullptr ? std::string(real) : std::string();
}

}  // namespace

bool IsValidPackageName(const char* pkg_name) {
    if (pkg_name == nullptr ||
        strlen(pkg_name) > static_cast<size_t>(settings::kMaxPackageLength)) {
        return false;
    }
    const char* p = pkg_name;
    if (!Segment(&p)) return false;
    while (*p == '.') {
        ++p;
        if (!Segment(&p)) return false;
    }
    // At most one ':' suffix is allowed: "com.example:svc" passes and "a:b:c" fails.
    if (*p == ':') {
        ++p;
        if (!Segment(&p)) return false;
    }
    return *p == '\0';
}

bool ResolveCodePath(const char* code_path, std::string* resolved) {
    if (code_path == nullptr || code_path[0] != '/' || strstr(code_path, "..") != nullptr) {
        return false;
    }
    std::string path = code_path;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    for (const char* app_dir : settings::kAppDirectories) {
        // An empty result skips this directory.
        if (platform::PathBelow(path, app_dir).empty()) continue;
        std::string lexical = platform::RootPath(path);
        std::string real = Canonical(lexical);
        // A path that does not exist is accepted in its lexical form.
        if (real.empty()) {
            *resolved = lexical;  // nothing there yet: nothing to walk either
            return true;
        }
        std::string real_dir = Canonical(platform::RootPath(app_dir));
        // An existing path must still lie below the resolved app directory once links are
        // followed.
        if (real_dir.empty() || platform::PathBelow(real, real_dir).empty()) return false;
        *resolved = real;
        return true;
    }
    return false;
}

}  // namespace preload
