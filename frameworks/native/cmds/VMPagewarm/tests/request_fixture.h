// A root with the database and an app laid out on disk, and the two socket
// commands called the way the command thread calls them.
#pragma once

#include <string>
#include <vector>

#include "capture_thread.h"
#include "db_fixture.h"
#include "playback.h"
#include "prefetch_requests.h"

namespace preload_test {

inline int IopStart(const std::string& pid, const std::string& pkg, const std::string& code,
                    const std::string& media = "false") {
    std::vector<std::string> args = {pid, pkg, code, media};
    std::vector<char*> ptrs;
    for (auto& a : args) ptrs.push_back(a.data());
    return preload::iop_perflock_ioprefetch_start(ptrs.data(), 4);
}

inline int IopRecord(const std::string& pkg) {
    std::string arg = pkg;
    char* ptr = arg.data();
    return preload::iop_perflock_ioprefetch_record(&ptr, 1);
}

// Waits for the capture and playback threads a request started to finish.
inline void WaitForWork() {
    preload::JoinCapture();
    preload::stop_playback();
}

inline std::vector<_file_details> Rows(const char* pkg) {
    std::vector<_file_details> rows(64);
    int n = get_file_list(pkg, rows.data(), 64);
    rows.resize(static_cast<size_t>(n));
    for (auto& r : rows) {
        free(r.mincore_array);
        r.mincore_array = nullptr;
    }
    return rows;
}

}  // namespace preload_test
