// The CSV dump writer: writes batches of PERF_SAVE_RECORD rows to /data/ais_dump.csv on its own
// background thread "FlushThread", so the frame path never touches the file.
//
// Start() runs the thread, which first deletes the file. Flush() takes ownership of a batch and
// returns at once; batches handed over while the writer is still busy wait in a queue, so no row
// is lost or read while it is refilled. Each writer writes the header line once, before its first
// batch (even when that open fails). Exit() ends the thread after the batches already handed
// over; rows never handed over are lost. A file that cannot be opened loses that batch silently.
#pragma once

#include <utils/Condition.h>
#include <utils/Mutex.h>
#include <utils/Thread.h>

#include <atomic>
#include <deque>
#include <vector>

#include "PerfSaveRecord.h"

namespace android {
namespace durazozavid {

extern const char* const kDumpFilePath;  // "/data/ais_dump.csv"

class FileThread : public Thread {
  public:
    FileThread();
    ~FileThread() override;

    // Runs "FlushThread" at priority 10.
    status_t Start();
    // Hands `batch` to the writer; `batch` is left empty.
    void Flush(std::vector<PERF_SAVE_RECORD>& batch);
    // Ends the thread once the batches handed over so far are written.
    void Exit();
    // True from a Flush until every batch handed over is written.
    bool IsBusy() const { return busy_.load(std::memory_order_acquire); }

    // One record's CSV line, line end included.
    static std::string GetString(PERF_SAVE_RECORD record) { return DumpLine(record); }

  private:
    bool threadLoop() override;
    void WriteFile(const std::vector<PERF_SAVE_RECORD>& batch);

    Mutex mutex_;
    Condition condition_;
    std::deque<std::vector<PERF_SAVE_RECORD>> batches_;
    bool exitRequested_ = false;
    bool headerWritten_ = false;
    std::atomic<bool> busy_{false};
};

}  // namespace durazozavid
}  // namespace android
