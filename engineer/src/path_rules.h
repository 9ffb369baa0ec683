// Checks on path names that callers hand in.
#pragma once

#include <string>

namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation {

// True when a "/"-separated component of `path` is exactly "..".
inline bool HasParentComponent(const std::string& path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation
