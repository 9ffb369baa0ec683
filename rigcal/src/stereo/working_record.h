// Calibration records the verifications make for themselves.
#pragma once

#include <memory>

#include "rigcal/lmtc.h"

namespace rigcal {

struct RecordRelease {
    void operator()(_tagParameters* record) const { LMTC_TriReleaseMemory(record); }
};
using RecordPtr = std::unique_ptr<_tagParameters, RecordRelease>;

// A zeroed record for detecting the four boards of cols x rows corners of the target, made
// like a client's (so detection knows its capacity): its corner arrays hold twice the boards'
// corners, room for the square centres a marker target adds. Throws std::bad_alloc when it
// cannot be made.
RecordPtr verificationRecord(int cols, int rows);

}  // namespace rigcal
