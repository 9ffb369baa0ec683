// Otsu threshold, connected components and region shape of small grey regions.
//
// Binary buffers are dense rows x cols byte arrays, 255 for foreground and 0 for background.
// None of these tools keeps state; all are re-entrant.
#pragma once

#include <opencv2/core/core_c.h>
#include <opencv2/core/types.hpp>

#include <cstdint>

// One connected component.
struct ConnectedDomain2 {
    int32_t* points;  // 2 count ints, (x, y) per pixel in raster order; MMemAlloc'd, the caller
                      // frees it with MMemFree
    int32_t count;    // pixels of the component
    int32_t filled;   // pairs written; equals count when labeling returns
};

// Otsu threshold (0-255) of the rows x cols region of the 8-bit image at (x0, y0), computed in
// single precision; 0 for a region of one grey value.
int getThreshVal(const IplImage* image, int x0, int y0, int rows, int cols);

// out (rows x cols) = maxValue where the region's pixel v satisfies v > t - ceil(delta), t the
// region's Otsu threshold, else 0.
void adaptiveThresholdOtsu(const IplImage* image, unsigned char* out, int x0, int y0, int rows,
                           int cols, unsigned char maxValue, double delta);

// Labels the 8- or 4-connected components of the foreground (255) of the buffer in raster order
// of their first pixel and fills table[1..count] (entry 0 unused). The table holds tableSize
// entries: labelling stops once labels 1 .. tableSize - 1 are given, and components beyond
// them are left out. Memory comes from `memHandle` (null: the heap).
void labeling(void* memHandle, const unsigned char* binary, int width, int height, int connectivity,
              int& count, ConnectedDomain2* table, int tableSize);

// Grows the component of the seed (already labelled `label` in labelMap) over non-zero pixels
// with the given connectivity (4 or 8; any other prints "mode is error" and grows nothing).
// Returns initialCount plus the pixels added.
int RegionGrow(void* memHandle, int seedRow, int seedCol, const unsigned char* binary,
               int connectivity, int width, int height, int* labelMap, int initialCount, int label);

// Shape of the foreground (255) of the buffer: centroid (mean column, mean row) and
// measures = {major axis, minor axis, area, boundary pixels}. Returns 0, or 1 with nothing
// written when the foreground touches the buffer's border.
int regionprops(const unsigned char* binary, int rows, int cols, cv::Point_<double>& centroid,
                double* measures);
