#include "FileThread.h"

#include <platform/root.h>

#include <cstdio>

namespace android {
namespace durazozavid {

const char* const kDumpFilePath = "/data/ais_dump.csv";

FileThread::FileThread() : Thread(false) {}

FileThread::~FileThread() = default;

status_t FileThread::Start() {
    return run("FlushThread", 10);
}

void FileThread::Flush(std::vector<PERF_SAVE_RECORD>& batch) {
    Mutex::Autolock lock(mutex_);
    batches_.emplace_back();
    batches_.back().swap(batch);
    busy_.store(true, std::memory_order_release);
    condition_.signal();
}

void FileThread::Exit() {
    // Not requestExit(): a thread whose exit is pending before it first runs would never run its
    // loop, and the batches already handed over would be lost. The loop ends itself.
    Mutex::Autolock lock(mutex_);
    exitRequested_ = true;
    condition_.signal();
}

bool FileThread::threadLoop() {
    std::remove(platform::RootPath(kDumpFilePath).c_str());
    for (;;) {
        std::vector<PERF_SAVE_RECORD> batch;
        {
            Mutex::Autolock lock(mutex_);
            while (batches_.empty() && !exitRequested_) condition_.wait(mutex_);
            if (batches_.empty()) {  // exit requested, nothing left to write
                requestExit();
                return false;
            }
            batch.swap(batches_.front());
            batches_.pop_front();
        }
        WriteFile(batch);
        Mutex::Autolock lock(mutex_);
        if (batches_.empty()) busy_.store(false, std::memory_order_release);
    }
}

void FileThread::WriteFile(const std::vector<PERF_SAVE_RECORD>& batch) {
    FILE* file = std::fopen(platform::RootPath(kDumpFilePath).c_str(), "a");
    if (!headerWritten_) {
        if (file) {
            std::fputs(DumpHeaderLine().c_str(), file);
            std::fputs("\n", file);
            std::fflush(file);
        }
        headerWritten_ = true;
    }
    if (!file) return;
    for (const PERF_SAVE_RECORD& record : batch) std::fputs(DumpLine(record).c_str(), file);
    std::fclose(file);
}

}  // namespace durazozavid
}  // namespace android
