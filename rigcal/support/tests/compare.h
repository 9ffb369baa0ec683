// Exact comparison of test images, reporting the first differing byte.
#pragma once

#include <gtest/gtest.h>

#include "image_buffer.h"

namespace mcv_test {

// Walks every buffer of actual byte by byte against the same index in expected, so both images
// need the same buffer count and sizes. Bytes outside the plane data are compared too: the message
// reports the plane offset because data need not start at byte 0. It stops at the first mismatch.
inline ::testing::AssertionResult SameBytes(const TestImage& actual, const TestImage& expected) {
    const auto& a = actual.buffers();
    const auto& e = expected.buffers();
    for (size_t k = 0; k < a.size(); ++k) {
        for (size_t i = 0; i < a[k].size(); ++i) {
            if (a[k][i] != e[k][i]) {
                return ::testing::AssertionFailure()
                       << "plane " << k << " byte " << i << " (pitch " << actual.desc()->pitch[k]
                       << ", data starts at byte " << (actual.desc()->plane[k] - a[k].data())
                       << "): got " << int(a[k][i]) << ", expected " << int(e[k][i]);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace mcv_test
