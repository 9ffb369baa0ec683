// Exact log lines of the engineering service, as the log capture records them.
#pragma once

#include <log/log.h>
#include <log/log_capture.h>

#include <string>

namespace engineer_test {

inline std::string ErrorLine(const std::string& text) {
    return platform::log::FormatLine(ANDROID_LOG_ERROR, "VurnEngineerService", text);
}
inline std::string DebugLine(const std::string& text) {
    return platform::log::FormatLine(ANDROID_LOG_DEBUG, "VurnEngineerService", text);
}
inline std::string InfoLine(const std::string& text) {
    return platform::log::FormatLine(ANDROID_LOG_INFO, "VurnEngineerService", text);
}

}  // namespace engineer_test
