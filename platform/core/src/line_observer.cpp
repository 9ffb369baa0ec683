/*
 * Keeps one process-wide observer function that ObserveLine hands each line to. With none
 * installed, lines are dropped, and a newly installed observer replaces the old one.
 */
#include "line_observer.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<LineObserver> g_observer{nullptr};

}  // namespace

void SetLineObserver(LineObserver observer) {
    g_observer.store(observer, std::memory_order_release);
}

void ObserveLine(LineSource source, const std::string& line) {
    if (LineObserver observer = g_observer.load(std::memory_order_acquire)) {
        observer(source, line);
    }
}

}  // namespace platform
