// Starting and stopping the capture threads. At most one general capture and
// one media capture run at a time; each start waits for its predecessor.
#pragma once

#include <string>

namespace preload {

// Starts a general capture of the package launched as `pid`. `code_path` is
// the package's code directory as a resolved real path (see
// ResolveCodePath). 0, or -1 for a null or empty package or when the thread
// cannot be created.
int start_capture(int pid, const char* pkg_name, const std::string& code_path, bool study);

// Asks the general capture to stop after its current polling round and waits
// for it. Always 0.
int stop_capture();

// Waits for the general capture to finish on its own. The join result, or 0.
int JoinCapture();

// Starts a media capture of `pkg_name` over file_media_list. The caller has
// already waited for the previous one (stop_media).
int StartMediaCapture(const char* pkg_name);

// Waits for the media capture if one runs. The join result, or 0.
int stop_media();

}  // namespace preload
