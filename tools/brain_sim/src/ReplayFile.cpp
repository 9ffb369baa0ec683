/*
 * Stores PERF_SAMPLE records as raw fixed-size images written back to back with no header, so
 * reading depends on the same struct layout. ReadReplay reads records until end of file.
 * ReplayRecorder holds one open output file, and WriteReplay writes a whole vector through it.
 */
#include "brain_sim/ReplayFile.h"

namespace brain_sim {

using android::durazozavid::PERF_SAMPLE;

bool ReadReplay(const std::string& path, std::vector<PERF_SAMPLE>* out) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    PERF_SAMPLE sample;
    size_t n;
    while ((n = std::fread(&sample, 1, sizeof(sample), file)) == sizeof(sample)) {
        out->push_back(sample);
    }
    // A trailing partial record or a read error returns false, even though the complete samples
    // before it were already appended to out.
    const bool clean = n == 0 && !std::ferror(file);
    std::fclose(file);
    return clean;
}

bool WriteReplay(const std::string& path, const std::vector<PERF_SAMPLE>& samples) {
    ReplayRecorder recorder;
    if (!recorder.Open(path)) return false;
    for (const PERF_SAMPLE& sample : samples) {
        if (!recorder.Append(sample)) return false;
    }
    recorder.Close();
    return true;
}

bool ReplayRecorder::Open(const std::string& path) {
    // Opening closes any file already open, so one recorder can be reopened.
    Close();
    file_ = std::fopen(path.c_str(), "wb");
    return file_ != nullptr;
}

bool ReplayRecorder::Append(const PERF_SAMPLE& sample) {
    // When no file is open, Append writes nothing and returns false.
    return file_ != nullptr && std::fwrite(&sample, sizeof(sample), 1, file_) == 1;
}

void ReplayRecorder::Close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

}  // namespace brain_sim
