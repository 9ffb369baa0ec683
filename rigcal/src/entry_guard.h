// Turns the exceptions the engine can meet (OpenCV errors, no memory) into a result code, so
// that none crosses the library boundary.
#pragma once

#include <opencv2/core/base.hpp>

#include <cstdio>
#include <new>

namespace rigcal {

// Runs body() and returns its result; a cv::Exception or std::bad_alloc thrown by it is
// reported on standard error and gives failureCode instead.
template <class Body>
int guardEntry(int failureCode, Body&& body) noexcept {
    try {
        return body();
    } catch (const cv::Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "out of memory\n");
    }
    return failureCode;
}

}  // namespace rigcal
