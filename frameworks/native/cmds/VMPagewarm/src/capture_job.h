// One capture: what it was asked for and the state it owns. Each capture has
// its own job, so a media capture and a general capture never share a
// pattern, a stop flag or a candidate list.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>

#include "preload/preload.h"

namespace preload {

struct CaptureJob {
    int pid = 0;                        // process to poll (general captures only)
    std::string pkg_name;               // package, cut at its first ':'
    bool study = false;                 // measure residency
    bool media = false;                 // capture the media list instead of the package's files
    std::string code_path;              // resolved code directory; empty for media captures
    int64_t start_ms = 0;               // wall clock at start
    int interval_ms = 50;               // polling interval
    std::atomic<bool>* stop = nullptr;  // set by the stopper, read between rounds
    _file_details** list = nullptr;     // file_list or file_list_media
    int* count = nullptr;               // &total_files[0] or &total_files[1]
};

// Admits one candidate into the job's list: not when the list is full, the
// path is listed already, the file is over INT_MAX bytes, or the database
// says the file is disabled or studied without a cache drop since.
void AdmitCandidate(CaptureJob& job, const char* path, long long size, int64_t time_stamp);

// One poll of /proc/<pid>/fd.
void TakeSnapshot(CaptureJob& job);

// Walks `dir_path` recursively and admits its files of at least one page.
// -1 when the directory cannot be opened.
int WalkPackageDir(CaptureJob& job, const std::string& dir_path);

// Fills the job's list from file_media_list.
void CollectMediaFiles(CaptureJob& job);

// Measures the candidate's residency: file_modify_time, file_iop_size and,
// for a partly resident file, mincore_array/mincore_len.
void StudyCandidate(_file_details* candidate);

// The capture thread body: polls, walks, studies and writes the rows.
void RunCapture(CaptureJob& job);

// Releases the job's candidates and empties its list.
void ReleaseCandidates(CaptureJob& job);

}  // namespace preload
