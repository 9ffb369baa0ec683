// The table of descriptor converters under test: each with its format pair,
// its minimum size, how to call it and its per-pixel reference.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "mcv_image.h"

namespace mcv_test {

struct ConversionCase {
    std::string name;
    uint32_t src_format;
    uint32_t dst_format;
    int min_w, min_h;
    // Calls the converter; `alpha` goes to converters that take one.
    std::function<int(const McvImage*, McvImage*, int alpha)> call;
    // Writes the expected bytes into dst (alpha already reduced to 8 bits).
    std::function<void(const McvImage& src, const McvImage& dst, int alpha)> reference;
    bool takes_alpha = false;
    // LPI422H images and the BGRA side of the BGRA8888 / LPI422H pair use
    // the pitches the layout mandates (rows one after another).
    bool src_packed_rows = false;
    bool dst_packed_rows = false;
};

// Every descriptor converter of the library.
const std::vector<ConversionCase>& AllConversionCases();

// The case whose converter serves a format pair of the dispatcher.
const ConversionCase* CaseForPair(uint32_t src_format, uint32_t dst_format);

}  // namespace mcv_test
