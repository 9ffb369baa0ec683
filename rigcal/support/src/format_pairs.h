// The format pairs of the conversion front ends: one table of every pair the
// dispatcher converts, with the band index of the pairs the multi-thread
// converter supports.
#pragma once

#include <stdint.h>

#include "mcv_image.h"

namespace mcv {

using PlainConverter = int (*)(const McvImage*, McvImage*);
using AlphaConverter = int (*)(const McvImage*, McvImage*, int);

struct FormatPair {
    uint32_t src_format;
    uint32_t dst_format;
    PlainConverter plain;  // exactly one of plain / with_alpha is set
    AlphaConverter with_alpha;
    int band;  // band callback index, -1 when the pair has none
};

extern const FormatPair kFormatPairs[];
extern const int kFormatPairCount;

// The pair's entry, or null.
const FormatPair* FindFormatPair(uint32_t src_format, uint32_t dst_format);
// The entry whose band index is `band`, or null.
const FormatPair* FindBand(int band);

inline int RunConverter(const FormatPair& p, const McvImage* src, McvImage* dst, int alpha) {
    return p.plain != nullptr ? p.plain(src, dst) : p.with_alpha(src, dst, alpha & 0xFF);
}

}  // namespace mcv
