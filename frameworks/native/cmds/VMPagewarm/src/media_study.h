// Media-file study: inotify watches on the package's shared-storage folder,
// a listener that records opened files, and the media capture that studies
// them at iop_record.
#pragma once

namespace preload {

// Creates the inotify instance and the listener thread once. Always 1.
int inotify_listen_thread_init();

// Starts watching "/data/media/0/Android/data/<pkg>" (every folder below it
// that holds files). Only after inotify_listen_thread_init.
void start_sdcard_data_study(const char* pkg_name);

// Removes the package's watches and, when the last recorded open belonged to
// it, waits for the previous media capture and starts a new one over a
// snapshot of the recorded files.
void stop_sdcard_data_study(const char* pkg_name);

// Number of records in file_media_list for the running media capture.
int MediaListCount();

// Number of recorded opens (file_media_temp), read under the media lock.
int RecordedMediaFiles();

// Number of watched folders.
int WatchCount();

}  // namespace preload
