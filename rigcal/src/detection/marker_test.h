// The circular marker: one circle of the other colour in the middle of a chessboard square.
#pragma once

#include <opencv2/core/core_c.h>
#include <opencv2/core/types.hpp>

#include "detection/binary_analysis.h"

enum { kMarkerTableEntries = 1000 };

// Counts the circular blobs in the rectangle (x0, y0)-(x1, y1) (inclusive) of the 8-bit
// smoothed image, using `table` (kMarkerTableEntries entries) for the components; `centre`
// receives the last one's centre in image pixels. A rectangle of fewer than 3 rows or columns,
// or one that leaves the image, holds none.
int countCircularBlobs(const IplImage* smoothed, int x0, int y0, int x1, int y1,
                       ConnectedDomain2* table, cv::Point_<double>& centre);
