// Per-pixel reference of the conversions, written from the formulas and the
// format layouts, apart from the library's own code. Every reference writes
// only the bytes of the pixels and chroma blocks it converts.
#pragma once

#include <stdint.h>

#include <functional>

#include "mcv_image.h"

namespace ref {

struct Rgb {
    int r, g, b;
};

// ---- pixel access by format -------------------------------------------------
Rgb ReadRgb(const McvImage& im, int x, int y);
void WriteRgb(const McvImage& im, int x, int y, Rgb c, int alpha);
int LumaAt(const McvImage& im, int x, int y);
// Chroma of the block holding pixel (x, y).
void ChromaAt(const McvImage& im, int x, int y, int* u, int* v);
void SetLuma(const McvImage& im, int x, int y, int value);
void SetChroma(const McvImage& im, int x, int y, int u, int v);
// Chroma block size of a YUV format.
void BlockSize(uint32_t format, int* bw, int* bh);
bool IsPacked422(uint32_t format);

// ---- colour arithmetic --------------------------------------------------------
int Clamp(int v);
enum class ChromaConsts { kStandard, kLpiOfRgba, kLpiOfBgra };
void RgbToYuv(Rgb c, ChromaConsts k, int* y, int* u, int* v);
Rgb YuvToRgb(int y, int u, int v);         // coefficient steps of 1/32
Rgb YuvToRgbRounded(int y, int u, int v);  // (32Y + ... + 16) >> 5
Rgb YuvToRgb14(int y, int u, int v);       // the I420 to HSL step
void RgbToHsl(Rgb c, uint8_t* hsl);

// ---- whole conversions --------------------------------------------------------
// Which destination pixels a conversion covers.
using Covered = std::function<bool(int x, int y)>;
Covered Every();
Covered WholeBlocks(int w, int h);  // complete 2 x 2 blocks
Covered WholePairsAllRows(int w);   // complete pixel pairs of every row

void RgbToYuvImage(const McvImage& src, const McvImage& dst, ChromaConsts k);
void YuvToRgbImage(const McvImage& src, const McvImage& dst, bool rounded, const Covered& covered,
                   int alpha);
// Luma copied and chroma picked for every covered destination pixel and
// block; `chroma_from` maps a destination block's top-left pixel to the
// source pixel whose chroma it takes.
void RepackImage(const McvImage& src, const McvImage& dst, const Covered& covered,
                 const std::function<void(int* x, int* y)>& chroma_from);

}  // namespace ref
