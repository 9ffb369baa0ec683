// Page-cache playback of a package's recorded pages.
#pragma once

#include "preload/preload.h"

namespace preload {

// Starts the playback thread over a copy of `pkg_name` (waiting first for a
// playback that still runs). 0 for a null package, 0 (its length) for an
// empty one, else the thread-creation result (0 on success).
int start_playback(const char* pkg_name);

// Waits for the playback thread if there is one. The join result, or 0.
int stop_playback();

// Counts and reads the package's rows under rw_lock into a new array
// (*rows, release with FreeRows). A package without rows is removed.
// Returns the number of rows read.
int LoadPackageRows(const char* pkg_name, _file_details** rows);
void FreeRows(_file_details* rows, int count);

// The playback itself, on the calling thread.
void PlaybackPackage(const char* pkg_name);

}  // namespace preload
