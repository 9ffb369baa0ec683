// Admission of capture candidates into a job's list.
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "capture_job.h"
#include "db_statement.h"
#include "media_study.h"
#include "settings.h"

namespace preload {
namespace {

bool Listed(const CaptureJob& job, const char* path) {
    for (int i = 0; i < *job.count; ++i) {
        if (strcmp(job.list[i]->file_name, path) == 0) return true;
    }
    return false;
}

// A known file is captured again only while it is not disabled and either was
// never studied or has had its cache dropped since.
bool DatabaseAdmits(const std::string& pkg_name, const char* path) {
    _file_details row;
    if (get_file(pkg_name.c_str(), path, &row) != 1) return true;
    if (row.disabled > 2) return false;
    return row.study_finish == 0 || row.cache_dropped == 1;
}

void Append(CaptureJob& job, const char* path, long long size, int64_t time_stamp) {
    auto* rec = static_cast<_file_details*>(calloc(1, sizeof(_file_details)));
    if (rec == nullptr) return;
    CopyText(rec->file_name, sizeof(rec->file_name), path);
    rec->file_size = static_cast<int>(size);
    rec->file_time_stamp = time_stamp;
    job.list[(*job.count)++] = rec;
}

}  // namespace

void AdmitCandidate(CaptureJob& job, const char* path, long long size, int64_t time_stamp) {
    if (path == nullptr || *job.count >= settings::kMaxCandidates) return;
    // Sizes travel as int: larger files are not captured at all.
    if (size < 0 || size > INT_MAX) return;
    if (strlen(path) >= sizeof(_file_details::file_name)) return;
    if (Listed(job, path)) return;
    if (!DatabaseAdmits(job.pkg_name, path)) return;
    Append(job, path, size, time_stamp);
}

void CollectMediaFiles(CaptureJob& job) {
    int available = MediaListCount();
    for (int i = 0; i < available && *job.count < settings::kMaxCandidates; ++i) {
        const _file_details& media = file_media_list[i];
        if (Listed(job, media.file_name)) continue;
        if (!DatabaseAdmits(job.pkg_name, media.file_name)) continue;
        Append(job, media.file_name, media.file_size, media.file_time_stamp);
    }
}

void ReleaseCandidates(CaptureJob& job) {
    for (int i = 0; i < *job.count; ++i) {
        free(job.list[i]->mincore_array);
        free(job.list[i]);
        job.list[i] = nullptr;
    }
    *job.count = 0;
}

}  // namespace preload
