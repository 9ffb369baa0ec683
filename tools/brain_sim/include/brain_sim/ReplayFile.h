// Replay files: raw 1032-byte PERF_SAMPLE records, back to back, as the module delivers them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <kestrel/kt_interface.h>

namespace brain_sim {

// Reads every whole record of the file. False when it cannot be read or holds a partial record.
bool ReadReplay(const std::string& path, std::vector<android::durazozavid::PERF_SAMPLE>* out);
// Writes the records to a new file. False on failure.
bool WriteReplay(const std::string& path,
                 const std::vector<android::durazozavid::PERF_SAMPLE>& samples);

// Appends records to a file as they are made.
class ReplayRecorder {
  public:
    ReplayRecorder() = default;
    ~ReplayRecorder() { Close(); }
    ReplayRecorder(const ReplayRecorder&) = delete;
    ReplayRecorder& operator=(const ReplayRecorder&) = delete;

    bool Open(const std::string& path);
    bool Append(const android::durazozavid::PERF_SAMPLE& sample);
    void Close();

  private:
    FILE* file_ = nullptr;
};

}  // namespace brain_sim
