// Synchronous check of a package's rows on the caller's thread.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app_paths.h"
#include "playback.h"
#include "preload/preload.h"
#include "trace.h"

// Checks each row without advising: missing or empty files are marked for delete and the others
// are traced, but nothing is committed.
extern "C" void playback_pkg(const char* pkg_name) {
    total_data = 0;
    preload::ScopedTrace trace("start_playback_thread: Enter");
    _file_details* rows = nullptr;
    int n = preload::LoadPackageRows(pkg_name, &rows);
    for (int i = 0; i < n; ++i) {
        // Opened through OpenAppPath, so a link or a path out of the app's folders counts as
        // missing.
        int fd = preload::OpenAppPath(rows[i].file_name, O_RDONLY);
        struct stat st;
        // A failed open, a failed fstat and a zero size all mark the row for delete.
        if (fd < 0 || fstat(fd, &st) != 0 || st.st_size == 0) {
            mark_for_delete(pkg_name, rows[i].file_name);
        } else {
            preload::ScopedTrace open_trace("Opening file %s size = %d", rows[i].file_name,
                                            rows[i].file_size);
        }
        // Closes only an fd that was opened, including one that was opened for an empty file.
        if (fd >= 0) close(fd);
    }
    // Frees each row's mincore_array as well as the array.
    preload::FreeRows(rows, n);
}
