// Purge of disabled rows whose file has gone.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "app_paths.h"
#include "preload/preload.h"

namespace {

// Uses the same filter as kSelectDisabled, so this count sizes the buffer for that select.
constexpr char kCountDisabled[] = "SELECT COUNT(*) FROM io_pkg_file_tbl WHERE disabled > 2;";
constexpr char kSelectDisabled[] =
    "SELECT pkg_name, file_name, file_use_counter, file_time_stamp, file_size, "
    "mark_for_delete, file_modify_time, file_iop_size, study_finish, mincore_array, "
    "cache_dropped, disabled, iindex, last_modify FROM io_pkg_file_tbl WHERE disabled > 2;";

}  // namespace

// Reads the rows under rw_lock and releases it while it opens each file, then takes it again for
// the delete. The lock is therefore not held during the file opens. Returns 0 on every path.
extern "C" int clean_db(void) {
    sem_wait(&rw_lock);
    int total = get_total_media_file(nullptr, kCountDisabled);
    if (total <= 0) {
        sem_post(&rw_lock);
        return 0;
    }
    auto* rows =
        static_cast<_file_details*>(calloc(static_cast<size_t>(total), sizeof(_file_details)));
    if (rows == nullptr) {
        sem_post(&rw_lock);
        return 0;
    }
    // n can be lower than total because the reader skips rows with a null name. Only the first n
    // entries are used and freed.
    int n = get_media_file_list(nullptr, rows, total, kSelectDisabled);
    sem_post(&rw_lock);

    for (int i = 0; i < n; ++i) {
        // A file that fails to open for any reason gets marked, not only one that is absent.
        int fd = preload::OpenAppPath(rows[i].file_name, O_RDONLY);
        if (fd < 0) {
            // The mark goes to the database, where delete_mark_files finds it.
            mark_for_delete(rows[i].pkg_name, rows[i].file_name);
        } else {
            close(fd);
        }
    }

    sem_wait(&rw_lock);
    delete_mark_files();
    sem_post(&rw_lock);
    // Each filled row's mincore_array was malloc'd by the reader or left null. calloc zeroed the
    // entries that were never filled.
    for (int i = 0; i < n; ++i) free(rows[i].mincore_array);
    free(rows);
    return 0;
}
